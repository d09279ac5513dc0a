// The test driver's commands against a small window of its own: finding shown items by name and
// text, a click that runs the button's handler, typing into a text field, key chords, property
// reads, screenshots, and the socket itself.
#include <gtest/gtest.h>

#include <utility>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/shell/automation/automation_server.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::automation_server_test {
namespace {

using platform::uitest::QmlView;

// The items feed particular cases: hidden, transparent, out of the window, disabled, or named only
// through a title or accessible name. The count of texts holding an "e" depends on all of them, so
// a new or reworded item can change it.
constexpr char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
Window {
  objectName: "driven"
  width: 400; height: 300; visible: true; title: "Driven"
  property int presses: 0
  property int acceptCount: 0
  property int quits: 0
  Shortcut { sequence: "Ctrl+Q"; onActivated: quits += 1 }
  Column {
    Button { objectName: "go"; text: "Press me"; onClicked: presses += 1 }
    TextField { objectName: "field"; width: 200; onAccepted: acceptCount += 1 }
    Label { objectName: "greeting"; text: "Hello there" }
    Text { text: "Hidden"; visible: false }
    Text { text: "Faded"; opacity: 0 }
    Rectangle { objectName: "badge"; width: 20; height: 20; Accessible.name: "Status badge" }
    Item { objectName: "titled"; width: 20; height: 20; property string title: "Get going" }
    Button { objectName: "off"; text: "Later"; enabled: false }
  }
  Text { text: "Far away"; x: 2000 }
}
)";

// Goes through the same text form as a socket line, but within the process. An answer that is no
// JSON object comes back empty, and its keys then read as false, 0 or "".
QJsonObject ask(const QJsonObject& command) {
  const QByteArray answer = answerAutomationCommand(QJsonDocument(command).toJson(QJsonDocument::Compact));
  return QJsonDocument::fromJson(answer).object();
}

// A new window is loaded for each test, so the counters on its root start at 0.
class AutomationServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kWindow)) << view.errors().toStdString();
    // Keys go to the focused window, so it is activated before a test sends them. A failed
    // assertion here keeps the test body from running.
    ASSERT_TRUE(platform::uitest::activate(view.window()));
  }
  int rootInt(const char* name) const { return view.root()->property(name).toInt(); }

  QmlView view;
};

TEST_F(AutomationServerTest, FindsOnlyShownItemsByNameOrText) {
  // An empty objectName in a found case means the name is not compared, as for "Far away", which
  // has none.
  struct Case {
    QJsonObject selector;
    bool found;
    QString objectName;
  };
  const Case cases[] = {
      {{{"name", "go"}}, true, "go"},
      {{{"text", "Press me"}}, true, "go"},  // the button before its label
      {{{"text", "Hello"}, {"contains", true}}, true, "greeting"},
      {{{"text", "Status badge"}}, true, "badge"},  // its accessible name
      {{{"text", "Get going"}}, true, "titled"},     // a design-kit button's title
      {{{"text", "Hidden"}}, false, ""},
      {{{"text", "Faded"}}, false, ""},
      {{{"text", "Far away"}}, false, ""},
      {{{"text", "Far away"}, {"anywhere", true}}, true, ""},
      {{{"name", "nobody"}}, false, ""},
      {{{"name", "go"}, {"window", 0}}, true, "go"},  // only the first window
      {{{"name", "go"}, {"window", 1}}, false, ""},   // there is no second
  };
  for (const Case& c : cases) {
    QJsonObject command = c.selector;
    command.insert("cmd", "find");
    const QJsonObject answer = ask(command);
    EXPECT_EQ(answer.value("found").toBool(), c.found) << QJsonDocument(command).toJson().toStdString();
    if (c.found && !c.objectName.isEmpty()) {
      EXPECT_EQ(answer.value("objectName").toString(), c.objectName);
    }
  }
  // A disabled item still counts as shown and only reports that it is disabled.
  const QJsonObject off = ask({{"cmd", "find"}, {"name", "off"}, {"props", QJsonArray{"text", "checkable"}}});
  EXPECT_TRUE(off.value("visible").toBool());
  EXPECT_FALSE(off.value("enabled").toBool());
  EXPECT_EQ(off.value("text").toString(), "Later");
  // The value must come back as a JSON boolean, not as the string "false".
  EXPECT_EQ(off.value("props").toObject().value("checkable"), QJsonValue(false));
  EXPECT_GT(off.value("width").toDouble(), 0);
  // Each button counts three times (itself, its icon label and the label inside), parents first;
  // with the greeting, the badge and the titled item: nine.
  EXPECT_EQ(ask({{"cmd", "count"}, {"text", "e"}, {"contains", true}}).value("count").toInt(), 9);
  // Index 0 is the button and 1 its icon label, so 2 has to be the inner label. This pins down
  // that parents come first and children follow in order.
  EXPECT_EQ(ask({{"cmd", "find"}, {"text", "Later"}, {"index", 2}}).value("type").toString(), "QQuickMnemonicLabel");
}

TEST_F(AutomationServerTest, AClickRunsTheButtonsHandlerAndTypingReachesTheField) {
  // The text also matches the labels inside the button; index 0, the default, is the button
  // itself.
  EXPECT_TRUE(ask({{"cmd", "click"}, {"text", "Press me"}}).value("ok").toBool());
  EXPECT_EQ(rootInt("presses"), 1);
  EXPECT_TRUE(ask({{"cmd", "click"}, {"name", "go"}}).value("ok").toBool());
  EXPECT_EQ(rootInt("presses"), 2);

  // Capitals, a space and punctuation, typed as single key clicks. This also leaves the focus in
  // the field, on which the Return and the compositions below depend.
  EXPECT_TRUE(ask({{"cmd", "type"}, {"name", "field"}, {"text", "Hi you@x.test"}}).value("ok").toBool());
  EXPECT_EQ(ask({{"cmd", "property"}, {"name", "field"}, {"property", "text"}}).value("value").toString(),
            "Hi you@x.test");
  // The key command names no item: Return reaches the field because it still has the focus.
  EXPECT_TRUE(ask({{"cmd", "key"}, {"key", "Return"}}).value("ok").toBool());
  EXPECT_EQ(rootInt("acceptCount"), 1);

  // Setting replaces what was typed, where typing would have added to it.
  EXPECT_TRUE(ask({{"cmd", "type"}, {"name", "field"}, {"text", "Set"}, {"set", true}}).value("ok").toBool());
  const QJsonObject field = ask({{"cmd", "find"}, {"name", "field"}, {"props", QJsonArray{"cursorPosition"}}});
  EXPECT_EQ(field.value("text").toString(), "Set");
  EXPECT_EQ(field.value("props").toObject().value("cursorPosition").toInt(), 3);

  // An input method's composition shows in the field without being typed, and ends on "".
  const auto composed = [&] {
    const QJsonObject found = ask({{"cmd", "find"}, {"name", "field"}, {"props", QJsonArray{"preeditText"}}});
    return std::pair{found.value("text").toString(), found.value("props").toObject().value("preeditText").toString()};
  };
  EXPECT_TRUE(ask({{"cmd", "compose"}, {"text", "\u00b4"}}).value("ok").toBool());
  EXPECT_EQ(composed(), (std::pair{QStringLiteral("Set"), QStringLiteral("\u00b4")}));
  // The empty composition clears the accent and must leave "Set" in place.
  EXPECT_TRUE(ask({{"cmd", "compose"}, {"text", ""}}).value("ok").toBool());
  EXPECT_EQ(composed(), (std::pair{QStringLiteral("Set"), QString()}));
}

TEST_F(AutomationServerTest, KeyChordsReachShortcutsWrittenEitherWay) {
  for (const char* chord : {"Ctrl+Q", "ctrl+q"}) {
    EXPECT_TRUE(ask({{"cmd", "key"}, {"key", chord}}).value("ok").toBool()) << chord;
  }
  // One for each spelling: the second works only if the key command capitalises the parts.
  EXPECT_EQ(rootInt("quits"), 2);
}

TEST_F(AutomationServerTest, AScreenshotIsAPngOfTheWindow) {
  QTemporaryDir folder;
  const QString path = folder.filePath("shot.png");
  const QJsonObject answer = ask({{"cmd", "screenshot"}, {"path", path}});
  ASSERT_TRUE(answer.value("ok").toBool()) << QJsonDocument(answer).toJson().toStdString();
  QImage image;
  ASSERT_TRUE(image.load(path, "PNG"));
  // Compared with the answer and not with the 400 of the window, because the picture's size
  // depends on the screen's scale factor.
  EXPECT_EQ(image.width(), answer.value("width").toInt());
  EXPECT_GT(image.width(), 0);
  const QJsonObject window = ask({{"cmd", "windows"}}).value("windows").toArray().at(0).toObject();
  EXPECT_EQ(window.value("title").toString(), "Driven");
  EXPECT_EQ(window.value("name").toString(), "driven");
}

TEST_F(AutomationServerTest, WhatCannotBeDoneIsAnsweredWithAnError) {
  struct Case {
    QByteArray line;
    std::string says;
  };
  // Each case fails at a different stage: parsing, choosing the command, reading the selector,
  // finding the item, reading the chord, and writing the file.
  const Case cases[] = {
      {"not json", "not a JSON object"},
      {R"({"cmd":"jump"})", "unknown command"},
      {R"({"cmd":"find"})", "needs \"name\" or \"text\""},
      {R"({"cmd":"click","text":"Hidden"})", "no shown item with text \"Hidden\""},
      {R"({"cmd":"key","key":"Ctrl+Nothing+"})", "no key chord"},
      {R"({"cmd":"screenshot","path":"/nonexistent/folder/shot.png"})", "could not write"},
  };
  for (const Case& c : cases) {
    // The raw line is passed on directly, since the first case is not JSON and could not be built
    // as an object.
    const QJsonObject answer = QJsonDocument::fromJson(answerAutomationCommand(c.line)).object();
    // Only a part of the message is looked for, so the rest of its wording may change.
    EXPECT_NE(answer.value("error").toString().toStdString().find(c.says), std::string::npos)
        << c.line.toStdString() << " -> " << answer.value("error").toString().toStdString();
  }
  // The refused click must not have reached the button.
  EXPECT_EQ(rootInt("presses"), 0);
}

TEST_F(AutomationServerTest, TheSocketIsTheUsersOnlyAndAnswersOneLinePerCommand) {
  QTemporaryDir folder;
  const std::filesystem::path taken = folder.filePath("taken").toStdString();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server looks at it.
  std::ofstream(taken) << "keep me";
  EXPECT_THROW(startAutomationServer(taken), std::runtime_error);
  // The refusal must also leave the file where it was.
  EXPECT_TRUE(std::filesystem::is_regular_file(taken));

  // The folder "driver" does not exist yet, so this covers its creation as well as the socket's.
  const std::filesystem::path path = folder.filePath("driver/socket").toStdString();
  startAutomationServer(path);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // The mask 077 keeps the permission bits of the group and of others, all of which must be off;
  // 0600 gives 0.
  EXPECT_EQ(status.st_mode & 077, 0u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u);

  QLocalSocket client;
  client.connectToServer(QString::fromStdString(path.string()));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
  // Two commands in one write, so the server has to split them at the line breaks and answer both
  // in order.
  client.write("{\"cmd\":\"click\",\"name\":\"go\"}\n{\"cmd\":\"firstFrame\"}\n");
  // peek leaves the bytes in the buffer for the reads below, and two line breaks mean both answers
  // are complete.
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    return client.bytesAvailable() > 0 && QByteArray(client.peek(4096)).count('\n') >= 2;
  }));
  EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value("ok"), QJsonValue(true));
  const QJsonObject frame = QJsonDocument::fromJson(client.readLine()).object();
  // Only the key is checked: whether a frame has been swapped by now depends on timing and
  // platform.
  EXPECT_TRUE(frame.contains("shown")) << QJsonDocument(frame).toJson().toStdString();
  // Shows that the first command acted on the window and was not merely answered.
  EXPECT_EQ(rootInt("presses"), 1);
}

}  // namespace
}  // namespace vorla::app::automation_server_test
