// The real main window's alerts as a person meets them with the keyboard and a screen reader, each
// opened as a person opens it (through the menu that leads to it) from the first chat's card, in
// the window and in the quick chat's panel:
// - every alert with a text field gives it the keyboard with its text selected each time it
//   opens, also a second time after a click on one of its buttons (which took the keyboard);
// - with a screen reader listening, each alert (a send that failed among them) is heard as a
//   dialog named by its title and described by its message, as it opens and still a moment
//   later, its first focus is a control inside it (the field, or the button a bare Return
//   presses, never one that deletes), its title and message are texts of its accessible tree,
//   each of its buttons shows there once, its field is named by its title, not by its
//   placeholder, and closing it gives the keyboard (and the reader's focus) back to where it was
//   (a sidebar row's, opened by a right-click on the row: to the list, heard by that row), the
//   alert not showing again; a send's failure is said by its alert alone, never also
//   announced by the composer's failure line under it (in the card and in the quick chat);
// - the card's close button (by the keys or a click) and its conversation options (by the keys)
//   are heard on named controls alone, as the keyboard goes on to the home's bar or the menu;
// - a rename whose alert is closed while its Save is on its way shows the new title as saving
//   where it started until the service answers, and a refusal there in its alert again;
// - nothing of an alert or sheet not shown is told to a screen reader: as the window starts with
//   its closed alerts, as a card opens with its own, as each alert and sheet opens and closes;
// - a conversation's card opened from the sidebar's list by keys and closed by Back, with no
//   home bar beneath to take the keyboard (the family host's card stands in its place), gives
//   the keyboard back to the list, not to the window's own item.
// The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QStringList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/mac_announcements.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "shared/chat/chat_records.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"
#include "shared/family/tests/family_host_fakes.hpp"

namespace vorla::app::window_alerts_test {
namespace {

using alerts_and_sheets::In;
using chat_window_fixture::windowChat;
using alerts_and_sheets::ModalLayer;
using platform::uitest::FocusMove;
using platform::uitest::ScreenReader;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;

bool within(const QQuickItem* item, const QQuickItem* holder) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == holder) return true;
  }
  return false;
}

class AlertsTest : public chat_window_fixture::ChatWindowTest {
 protected:
  void TearDown() override {
    chat_window_fixture::shared().chatRepo->onSend = nullptr;
    MacQuickChat::shared().resetForTesting();
    ChatWindowTest::TearDown();
  }
  // The first chat open in its card, the keyboard in its composer; for a layer of the panel, the
  // quick chat's panel open over it with its card's composer holding the keyboard. The window
  // the layer opens in.
  QQuickWindow* startFor(const ModalLayer& layer) {
    QQuickWindow* main = openOnMain();
    if (main == nullptr) return nullptr;
    platform::uitest::click(rows()[0]);
    if (!waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) {
      ADD_FAILURE() << describe();
      return nullptr;
    }
    QQuickWindow* in = main;
    if (layer.in == In::QuickChatPanel) {
      in = alerts_and_sheets::openTheQuickChatOverTheCard();
      if (in == nullptr) return nullptr;
    } else {
      platform::uitest::click(composerField("homeChat"));
      if (!waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) ADD_FAILURE() << focusPath();
    }
    settle();
    return in;
  }
  void openAlert(QQuickWindow* in, const ModalLayer& layer) {
    layer.open(in);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return alerts_and_sheets::isUp(in, layer); })) << layer.popup << " did not open";
    settle();
  }
  // The field's own text field (the one that takes the keys).
  static QQuickItem* textFieldOf(QQuickItem* field) {
    return field == nullptr ? nullptr : shownItem(field, QStringLiteral("inputField"));
  }
};

// Every alert of the window and the panel.
std::vector<ModalLayer> alerts() {
  std::vector<ModalLayer> found;
  for (const ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    if (*layer.cancel != 0) found.push_back(layer);
  }
  return found;
}

// Every alert a screen reader meets: those of the menus, and a send's failure.
std::vector<ModalLayer> heardAlerts() {
  std::vector<ModalLayer> found = alerts();
  found.push_back(alerts_and_sheets::aSendThatFails());
  return found;
}

// The message an alert shows (the application's own alert calls it its text).
QString messageOf(const QObject* popup) {
  const QVariant message = popup->property("message");
  return message.isValid() ? message.toString() : popup->property("text").toString();
}

// An alert with a field, opened a second time after a click on one of its buttons.
struct Reopening {
  ModalLayer layer;
  bool clickConfirm;  // Save, else Cancel
  friend void PrintTo(const Reopening& row, std::ostream* out) {
    *out << row.layer.name << (row.clickConfirm ? "AfterAClickOnSave" : "AfterAClickOnCancel");
  }
};

std::vector<Reopening> reopenings() {
  std::vector<Reopening> rows;
  for (const ModalLayer& layer : alerts()) {
    if (!layer.hasField) continue;
    for (const bool confirm : {false, true}) rows.push_back({layer, confirm});
  }
  return rows;
}

class AlertFieldTest : public AlertsTest, public ::testing::WithParamInterface<Reopening> {};

TEST_P(AlertFieldTest, TheFieldHoldsTheKeyboardWithItsTextSelectedEachTimeTheAlertOpens) {
  using namespace alerts_and_sheets;
  const Reopening& row = GetParam();
  QQuickWindow* in = startFor(row.layer);
  ASSERT_NE(in, nullptr);
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_NO_FATAL_FAILURE(openAlert(in, row.layer));
    QQuickItem* field = textFieldOf(fieldOf(in, row.layer));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }))
        << "the field has no keyboard; it is on " << in->activeFocusItem()->metaObject()->className() << "("
        << in->activeFocusItem()->objectName().toStdString() << ")";
    const QString text = field->property("text").toString();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(field->property("selectedText").toString(), text) << "the field's text is not selected";
    if (opening == 1) {
      // A click on one of its buttons, which takes the keyboard on its way.
      clickIn(in, inPopup(in, row.layer, row.clickConfirm ? row.layer.confirm : row.layer.cancel));
      ASSERT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
      settle();
      continue;
    }
    // Typing replaces the text in the field, and nothing reaches the composer beneath.
    const QString composerBefore = composerText("homeChat");
    typeAsAPerson("New name");
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("New name"); }))
        << "the field holds \"" << field->property("text").toString().toStdString() << "\"";
    EXPECT_EQ(composerText("homeChat"), composerBefore) << "typed into the composer";
    QTest::keyClick(in, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AlertsWithAField, AlertFieldTest, ::testing::ValuesIn(reopenings()),
                         [](const ::testing::TestParamInfo<Reopening>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// What a screen reader hears of each alert.
class AlertHeardTest : public AlertsTest, public ::testing::WithParamInterface<ModalLayer> {};

TEST_P(AlertHeardTest, ItIsADialogNamedByItsTitleWhoseFirstFocusIsAControlAndTheKeyboardComesBack) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  ScreenReader reader;
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  // Where the keyboard comes back to: where it was, the list a right-click on its row gave it, or
  // the control whose menu opened it.
  QQuickItem* before = layer.backToTheList       ? sidebarList()
                       : layer.backTo != nullptr ? shownItem(alerts_and_sheets::rootOf(in), QString::fromLatin1(layer.backTo))
                                                 : in->activeFocusItem();
  ASSERT_NE(before, nullptr);
  reader.clear();
  ASSERT_NO_FATAL_FAILURE(openAlert(in, layer));
  QObject* popup = popupOf(in, layer);
  ASSERT_NE(popup, nullptr);
  auto* popupItem = popup->property("contentItem").value<QQuickItem*>()->parentItem();
  const QString title = popup->property("title").toString();
  const QString message = messageOf(popup);
  ASSERT_FALSE(title.isEmpty());

  // The reader heard the keyboard land on a control inside the alert, which it says within a
  // dialog of the alert's title and message.
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty(); })) << "no focus move was heard";
  const FocusMove& heard = reader.focusMoves().back();
  ASSERT_TRUE(heard.object) << "the heard focus has gone";
  auto* heardItem = qobject_cast<QQuickItem*>(heard.object.data());
  EXPECT_TRUE(heardItem != nullptr && within(heardItem, popupItem)) << "heard outside the alert: " << platform::uitest::describe(heard);
  EXPECT_EQ(heardItem, in->activeFocusItem()) << "heard " << platform::uitest::describe(heard) << ", not the keyboard's item";
  EXPECT_TRUE(heard.focused.role == QAccessible::Button || heard.focused.role == QAccessible::EditableText)
      << "the first focus is no control: " << platform::uitest::describe(heard);
  EXPECT_FALSE(heard.focused.name.isEmpty()) << platform::uitest::describe(heard);
  ASSERT_FALSE(heard.dialogs.empty()) << "heard in no dialog: " << platform::uitest::describe(heard);
  EXPECT_EQ(heard.dialogs.front().role, QAccessible::Dialog);
  EXPECT_EQ(heard.dialogs.front().name, title) << platform::uitest::describe(heard);
  EXPECT_EQ(heard.dialogs.front().description, message) << platform::uitest::describe(heard);
  if (layer.hasField) {
    EXPECT_EQ(heard.focused.role, QAccessible::EditableText) << platform::uitest::describe(heard);
    EXPECT_EQ(heard.focused.name, title) << "the field is not named by its label";
  } else {
    // The button a bare Return presses.
    EXPECT_TRUE(within(heardItem, inPopup(in, layer, layer.firstButton)))
        << "the first focus is not " << layer.firstButton << ": " << platform::uitest::describe(heard);
  }
  // Its title and message are texts of the dialog, and each button a person sees is there once:
  // no button it does not show.
  std::vector<QString> texts;
  std::vector<QString> buttons;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
    if (face == nullptr || !face->isValid()) return;
    if (face->role() == QAccessible::StaticText) texts.push_back(face->text(QAccessible::Name));
    if (face->role() == QAccessible::Button) {
      buttons.push_back(face->text(QAccessible::Name));
      EXPECT_FALSE(face->state().invisible) << "a button not shown: " << face->text(QAccessible::Name).toStdString();
    }
    for (int i = 0; i < face->childCount(); ++i) walk(face->child(i));
  };
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(popupItem);
  walk(dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), title), texts.end()) << "the title is no text of the dialog";
  if (!message.isEmpty())
    EXPECT_NE(std::find(texts.begin(), texts.end(), message), texts.end()) << "the message is no text of the dialog";
  for (const QString& button : buttons) {
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), button), 1) << "\"" << button.toStdString() << "\" is listed more than once";
  }
  // A moment later the dialog is still named by its title and described by its message.
  settle();
  ASSERT_TRUE(dialog != nullptr && dialog->isValid());
  EXPECT_EQ(dialog->text(QAccessible::Name), title);
  EXPECT_EQ(dialog->text(QAccessible::Description), message);

  // Closed by Escape: the keyboard, and the reader, back where they were.
  reader.clear();
  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the alert stayed open";
  EXPECT_TRUE(waitUntil([&] { return in->activeFocusItem() == before; })) << "the keyboard is not back";
  // (The list is heard by its current row.)
  const auto heardBack = [&]() -> QObject* {
    return layer.backToTheList ? static_cast<QObject*>(platform::AccessibleFocus::currentRowIn(before)) : before;
  };
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == heardBack(); }))
      << "the reader did not hear the keyboard come back";
  // It stays closed: nothing in it is heard again.
  settle();
  for (const FocusMove& move : reader.focusMoves()) {
    auto* item = qobject_cast<QQuickItem*>(move.object.data());
    EXPECT_FALSE(item != nullptr && within(item, popupItem)) << "the alert showed again: " << platform::uitest::describe(move);
  }
  EXPECT_EQ(in->activeFocusItem(), before);
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerts, AlertHeardTest, ::testing::ValuesIn(heardAlerts()),
                         [](const ::testing::TestParamInfo<ModalLayer>& info) { return info.param.name; });

// Nothing of an alert or sheet that is not shown is told to a screen reader (its name, its
// description, its parts' names, states or showing): as the window starts on the main content
// with its closed alerts made ("Delete Chat?", "Leave your family?", "Couldn’t send"…), as a
// chat's card opens with its own, and as each alert and sheet opens and closes again. Every
// update a reader is told of is of an object shown in the window's accessible tree (a hide
// tells of what goes, and may be of what has just gone).
struct UnshownPlace {
  std::string name;
  // The layer opened and closed; none: the window starting, or the card opening.
  std::optional<ModalLayer> layer;
  bool cardOpens = false;
  friend void PrintTo(const UnshownPlace& row, std::ostream* out) { *out << row.name; }
};

std::vector<UnshownPlace> unshownPlaces() {
  std::vector<UnshownPlace> rows{{"AsTheWindowStarts", std::nullopt, false}, {"AsACardOpens", std::nullopt, true}};
  std::vector<ModalLayer> layers = alerts_and_sheets::modalLayers();
  layers.push_back(alerts_and_sheets::aSendThatFails());
  for (const ModalLayer& layer : layers) rows.push_back({"As" + layer.name + "OpensAndCloses", layer, false});
  return rows;
}

class UnshownLayerTest : public AlertsTest, public ::testing::WithParamInterface<UnshownPlace> {
 protected:
  void SetUp() override {
    AlertsTest::SetUp();
    // Settings as the root coordinator shows it: a sheet over the main step.
    MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination) {
      flowcoordinator::RootState state;
      state.currentStep = flowcoordinator::RootStep::SETTINGS_FLOW;
      chat_window_fixture::rootStates().set(state);
    }});
  }
  // Every update told since the reader last cleared is of a shown object.
  static void expectAllShown(const ScreenReader& reader) {
    for (const platform::uitest::Told& told : reader.told()) {
      if (told.type == QAccessible::ObjectHide) continue;
      EXPECT_TRUE(told.shown) << "told of what is not shown: " << platform::uitest::describe(told);
    }
  }
};

TEST_P(UnshownLayerTest, NothingOfAnAlertOrSheetNotShownIsTold) {
  using namespace alerts_and_sheets;
  const UnshownPlace& row = GetParam();
  ScreenReader reader;
  if (!row.layer) {
    QQuickWindow* main = openOnMain();
    ASSERT_NE(main, nullptr);
    settle();
    if (row.cardOpens) {
      reader.clear();
      platform::uitest::click(rows()[0]);
      ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
      settle();
    }
    ASSERT_FALSE(reader.told().empty()) << "nothing was told";
    expectAllShown(reader);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    return;
  }
  const ModalLayer& layer = *row.layer;
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  reader.clear();
  ASSERT_NO_FATAL_FAILURE(openAlert(in, layer));
  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the layer stayed open";
  settle();
  ASSERT_FALSE(reader.told().empty()) << "nothing was told";
  expectAllShown(reader);
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, UnshownLayerTest, ::testing::ValuesIn(unshownPlaces()),
                         [](const ::testing::TestParamInfo<UnshownPlace>& info) { return info.param.name; });

// A send's failure is heard once, from the alert that presents it as it opens: the failure line
// the composer shows under it announces nothing, in the window's card and in the quick chat's.
class SendFailureHeardTest : public AlertsTest, public ::testing::WithParamInterface<ModalLayer> {};

TEST_P(SendFailureHeardTest, OnlyItsAlertSaysIt) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  QStringList announced;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { announced << alert.text(); });
  struct Restore {
    ~Restore() { MacAnnouncements::setPosterForTesting(nullptr); }
  } restore;
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  announced.clear();
  ASSERT_NO_FATAL_FAILURE(openAlert(in, layer));
  QObject* popup = popupOf(in, layer);
  ASSERT_NE(popup, nullptr);
  const QString message = messageOf(popup);
  ASSERT_FALSE(message.isEmpty());
  QQuickItem* line = shownItem(in->contentItem(), QStringLiteral("sendFailure"));
  ASSERT_NE(line, nullptr) << "no failure line under the alert";
  EXPECT_EQ(line->property("text").toString(), message);
  settle();
  EXPECT_FALSE(announced.contains(message)) << "announced besides its alert: " << announced.join(" | ").toStdString();

  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the alert stayed open";
  settle();
  EXPECT_FALSE(announced.contains(message)) << announced.join(" | ").toStdString();
}

ModalLayer aSendThatFailsInTheQuickChat() {
  ModalLayer layer = alerts_and_sheets::aSendThatFails();
  layer.name = "InTheQuickChat";
  layer.in = In::QuickChatPanel;
  layer.popup = "quickChatSendAlert";
  return layer;
}

INSTANTIATE_TEST_SUITE_P(Alerts, SendFailureHeardTest,
                         ::testing::Values(alerts_and_sheets::aSendThatFails(), aSendThatFailsInTheQuickChat()),
                         [](const ::testing::TestParamInfo<ModalLayer>& info) { return info.param.name; });

// A send the host refuses as it answers another message did not go out: its message is put back
// in the composer as the alert takes the keyboard, and a reader is told so, as text inserted
// there, after the text sent went (in the window's card and in the quick chat's).
class PutBackHeardTest : public AlertsTest, public ::testing::WithParamInterface<ModalLayer> {};

TEST_P(PutBackHeardTest, TheMessagePutBackInTheComposerIsToldAsInserted) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  ScreenReader reader;
  ASSERT_NO_FATAL_FAILURE(openAlert(in, layer));
  QObject* popup = popupOf(in, layer);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(messageOf(popup), QStringLiteral("Vorla is answering another message. Send yours when it\u2019s done."));
  settle();
  QQuickItem* field = shownItem(in->contentItem(), QStringLiteral("composerTextArea"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Hello"));
  QStringList heard;  // the composer's changes but the keys typed: "+inserted" or "-removed"
  for (const platform::uitest::TextHeard& text : reader.textChanges()) {
    EXPECT_EQ(text.object, field) << platform::uitest::describe(text);
    if (text.removed.isEmpty() && text.inserted.size() == 1) continue;
    heard << (text.removed.isEmpty() ? QStringLiteral("+") + text.inserted : QStringLiteral("-") + text.removed);
  }
  EXPECT_EQ(heard.join(" | ").toStdString(), "-Hello | +Hello") << "sent, then put back";

  // The keyboard back in the composer tells nothing more of its text.
  reader.clear();
  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the alert stayed open";
  settle();
  EXPECT_TRUE(reader.textChanges().empty()) << platform::uitest::describe(reader.textChanges().front());
}

ModalLayer aSendRefusedAsAReplyRuns(In in) {
  ModalLayer layer = alerts_and_sheets::aSendThatFails();
  layer.name = in == In::QuickChatPanel ? "InTheQuickChat" : "InTheWindowsCard";
  layer.in = in;
  if (in == In::QuickChatPanel) layer.popup = "quickChatSendAlert";
  // The host answers once the message has left the composer, as over the network.
  layer.open = [](QQuickWindow* window) {
    auto answer = std::make_shared<std::promise<void>>();
    chat_window_fixture::shared().chatRepo->onSend = [asked = answer->get_future().share()](const std::string&) {
      asked.wait();
      throw vorla::chat::ChatSendException(true, {.replyRunning = true});
    };
    for (const char key : std::string("Hello")) QTest::keyClick(window, key);
    QQuickItem* field = platform::uitest::shownItem(window->contentItem(), QStringLiteral("composerTextArea"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return field->property("text").toString().isEmpty(); })) << "the message stayed";
    answer->set_value();
  };
  return layer;
}

INSTANTIATE_TEST_SUITE_P(Alerts, PutBackHeardTest,
                         ::testing::Values(aSendRefusedAsAReplyRuns(In::MainWindow),
                                           aSendRefusedAsAReplyRuns(In::QuickChatPanel)),
                         [](const ::testing::TestParamInfo<ModalLayer>& info) { return info.param.name; });

// One send still on its way, the next one refused (Return while the first one's reply is
// awaited): the refusal's alert shows. Then the first one fails: its failure is another alert,
// which opens on its own sentence and is heard as it opens, the keyboard on its OK, not the
// refusal's alert with its message replaced unheard (in the window's card and in the quick
// chat's).
class SecondFailureHeardTest : public AlertsTest, public ::testing::WithParamInterface<In> {};

TEST_P(SecondFailureHeardTest, AFailureWhileTheAlertShowsAnotherOpensItAgainOnItsOwnSentence) {
  using namespace alerts_and_sheets;
  ModalLayer layer = aSendThatFails();
  layer.in = GetParam();
  if (layer.in == In::QuickChatPanel) layer.popup = "quickChatSendAlert";
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  auto answer = std::make_shared<std::promise<void>>();
  chat_window_fixture::shared().chatRepo->onSend = [asked = answer->get_future().share()](const std::string&) {
    asked.wait();
    throw vorla::chat::ChatSendException(true, {});
  };
  QQuickItem* field = shownItem(in->contentItem(), QStringLiteral("composerTextArea"));
  ASSERT_NE(field, nullptr);
  for (const char key : std::string("one")) QTest::keyClick(in, key);
  QTest::keyClick(in, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); })) << "the message stayed";
  for (const char key : std::string("two")) QTest::keyClick(in, key);
  QTest::keyClick(in, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return isUp(in, layer); })) << layer.popup << " did not open";
  settle();
  QObject* popup = popupOf(in, layer);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(messageOf(popup), QStringLiteral("Vorla is answering another message. Send yours when it\u2019s done."));

  ScreenReader reader;
  answer->set_value();
  const QString notSent = QStringLiteral("Message was not sent. Please try again.");
  ASSERT_TRUE(waitUntil([&] { return messageOf(popup) == notSent; })) << messageOf(popup).toStdString();
  settle();
  const auto heardOpening = [&](const FocusMove& move) {
    return move.focused.name == QStringLiteral("OK") && !move.dialogs.empty() &&
           move.dialogs.front().name == QStringLiteral("Couldn\u2019t send") &&
           move.dialogs.front().description == notSent;
  };
  std::string heard;
  for (const FocusMove& move : reader.focusMoves()) heard += platform::uitest::describe(move) + " | ";
  EXPECT_TRUE(std::any_of(reader.focusMoves().begin(), reader.focusMoves().end(), heardOpening))
      << "heard: " << heard;
  // Nothing outside the alert is heard on the way (the composer the keyboard came from).
  EXPECT_TRUE(std::all_of(reader.focusMoves().begin(), reader.focusMoves().end(),
                          [](const FocusMove& move) { return !move.dialogs.empty(); }))
      << "heard: " << heard;
  // The keyboard is on the new alert's OK, whatever it passed through.
  QQuickItem* focused = in->activeFocusItem();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(within(focused, qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>())))
      << focusPath();
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("one\ntwo")) << "the failed one is back in front";

  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the alert stayed open";
  settle();
  EXPECT_FALSE(isUp(in, layer)) << "it opened again once closed";
}

INSTANTIATE_TEST_SUITE_P(Alerts, SecondFailureHeardTest, ::testing::Values(In::MainWindow, In::QuickChatPanel),
                         [](const ::testing::TestParamInfo<In>& info) {
                           return std::string(info.param == In::QuickChatPanel ? "InTheQuickChat" : "InTheWindowsCard");
                         });

using CardCloseTest = AlertsTest;
TEST_F(CardCloseTest, ACardOpenedFromTheListGivesItTheKeyboardBackWhenNoBarTakesIt) {
  ASSERT_NE(openOnMain(), nullptr);
  ASSERT_NO_FATAL_FAILURE(showTheHostCard());
  // The keyboard in the sidebar's list, by a click on its brand header.
  platform::uitest::click(item("sidebarBrand"));
  ASSERT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the focus is on " << focusPath();
  settle();
  for (int press = 0; press < 6 && !firstChatIsCurrent(); ++press) {
    this->press(Qt::Key_Down);
    settle();
  }
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  ASSERT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  // Into the card, as a person goes there from the list: Return, then Tab while the card has no
  // composer to take it.
  const auto inTheCard = [&] {
    QQuickItem* card = item("homeChatCard");
    return card != nullptr && focused() != nullptr && within(focused(), card);
  };
  press(Qt::Key_Return);
  waitUntil(inTheCard, std::chrono::milliseconds(500));
  for (int tab = 0; tab < 30 && !inTheCard(); ++tab) press(Qt::Key_Tab);
  ASSERT_TRUE(inTheCard()) << "the keyboard did not reach the card; the focus is on " << focusPath();
  settle();
  // Back (Ctrl+[) closes the card.
  QTest::keyClick(window(), Qt::Key_BracketLeft, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(10))) << "the card stayed";
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the focus is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}


// The card's own controls used as a person uses them, with a screen reader listening: its close
// button by the keys (Tab to it, then Return or Space) or by a click, Escape in its composer, and Return on "Conversation
// options" (opened a second time). Every focus move the reader hears lands on a named control (never the container the
// keyboard passes as the card goes, or the menu's own item as it opens), and the last is where
// the keyboard rests: the home's bar once the card has gone, the menu's first entry.
struct CardControlUse {
  const char* name;
  const char* control;  // the card's control used
  bool byKeys;          // reached by Tab and pressed by `key`, else clicked
  Qt::Key key = Qt::Key_Return;
  bool closes = true;   // the card closes, else a menu opens
  bool inTheCard = false;  // the control is the card's own (the home's bar has one of the name)
  friend void PrintTo(const CardControlUse& use, std::ostream* out) { *out << use.name; }
};

class CardHeardTest : public AlertsTest, public ::testing::WithParamInterface<CardControlUse> {};

TEST_P(CardHeardTest, EveryFocusMoveHeardLandsOnANamedControl) {
  const CardControlUse& use = GetParam();
  ScreenReader reader;
  QQuickWindow* in = startFor(alerts().front());
  ASSERT_NE(in, nullptr);
  QQuickItem* control =
      shownItem(use.inTheCard ? item("homeChatCard") : alerts_and_sheets::rootOf(in), QString::fromLatin1(use.control));
  ASSERT_NE(control, nullptr);
  if (use.byKeys) {
    for (int tab = 0; tab < 40 && !control->hasActiveFocus(); ++tab) press(Qt::Key_Tab);
    ASSERT_TRUE(control->hasActiveFocus()) << "Tab never reached it; the focus is on " << focusPath();
    settle();
  }
  if (!use.closes) {
    // Opened once before: opened again, a menu's popup hands the keyboard to the list that held it.
    press(use.key);
    ASSERT_TRUE(waitUntil([&] { return in->activeFocusItem() != nullptr && in->activeFocusItem()->inherits("QQuickMenuItem"); }));
    QTest::keyClick(in, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return control->hasActiveFocus(); })) << "the focus is on " << focusPath();
    settle();
  }
  reader.clear();
  if (use.byKeys) {
    press(use.key);
  } else {
    alerts_and_sheets::clickIn(in, control);
  }
  // Where the keyboard comes to rest: a control (heard as the last move).
  const auto rests = [&] {
    QQuickItem* focus = in->activeFocusItem();
    if (focus == nullptr || platform::FocusLanding::isContainer(focus) || reader.focusMoves().empty()) return false;
    if (use.closes) return item("homeChatCard") == nullptr && composerHasKeyboard();
    return focus->inherits("QQuickMenuItem");
  };
  ASSERT_TRUE(waitUntil(rests, std::chrono::seconds(10))) << "the keyboard rests on " << focusPath();
  // Longer than a container's focus is held back: had one been told of, it is heard by now.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  ASSERT_FALSE(reader.focusMoves().empty());
  for (const FocusMove& move : reader.focusMoves())
    EXPECT_TRUE(platform::uitest::landsOnANamedControl(move)) << "heard " << platform::uitest::describe(move);
  EXPECT_EQ(reader.focusMoves().back().object, in->activeFocusItem())
      << "the last heard is " << platform::uitest::describe(reader.focusMoves().back());
  if (!use.closes) {
    QTest::keyClick(in, Qt::Key_Escape);
    settle();
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    CardControls, CardHeardTest,
    ::testing::Values(CardControlUse{"CloseByTabAndReturn", "chatHeaderCloseButton", true, Qt::Key_Return},
                      CardControlUse{"CloseByTabAndSpace", "chatHeaderCloseButton", true, Qt::Key_Space},
                      CardControlUse{"CloseByAClick", "chatHeaderCloseButton", false},
                      CardControlUse{"CloseByEscapeInItsComposer", "composerTextArea", true, Qt::Key_Escape, true, true},
                      CardControlUse{"OptionsByTabAndReturn", "chatConversationOptionsButton", true, Qt::Key_Return, false}),
    [](const ::testing::TestParamInfo<CardControlUse>& info) { return std::string(info.param.name); });

// A rename whose alert is closed (Escape) while its Save is on its way, from each place a rename
// starts: until the service answers, the place's title reads the new name marked "Saving…" and
// nothing says "Renamed"; stored, the new title and "Renamed"; refused, the old title back and
// the alert open again where it was, saying so over the name as typed.
struct ClosedEarly {
  ModalLayer layer;
  bool stored;
  friend void PrintTo(const ClosedEarly& row, std::ostream* out) {
    *out << row.layer.name << (row.stored ? "Stored" : "Refused");
  }
};

std::vector<ClosedEarly> closedEarly() {
  std::vector<ClosedEarly> found;
  for (const ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    if (!layer.hasField) continue;
    for (const bool stored : {false, true}) found.push_back({layer, stored});
  }
  return found;
}

class RenameClosedEarlyTest : public AlertsTest, public ::testing::WithParamInterface<ClosedEarly> {
 protected:
  void TearDown() override {
    auto& repos = chat_window_fixture::shared();
    repos.conversationRepo->onRename = nullptr;
    repos.conversationRepo->renameAccepted = true;
    repos.conversationRepo->list.set({chat_window_fixture::listed("c1", "Trip", 30),
                                      chat_window_fixture::listed("c2", "Budget", 20),
                                      chat_window_fixture::listed("c3", "Garden", 10)});
    AlertsTest::TearDown();
  }
  // The title where the rename started (the first sidebar row's, or the card's header in the
  // window the alert opened in), and whether it is marked as saving.
  static QQuickItem* placeOf(QQuickWindow* in, const ModalLayer& layer) {
    if (std::string(layer.popup) == "renameChatAlert") {
      const auto rows = platform::uitest::shownItems(alerts_and_sheets::rootOf(in), QStringLiteral("sidebarChatRow"));
      return rows.empty() ? nullptr : rows[0];
    }
    return shownItem(alerts_and_sheets::rootOf(in), QStringLiteral("macChatHeader"));
  }
  static QString titleAt(QQuickWindow* in, const ModalLayer& layer) {
    QQuickItem* place = placeOf(in, layer);
    QQuickItem* title = place == nullptr ? nullptr
                                         : shownItem(place, std::string(layer.popup) == "renameChatAlert"
                                                                ? QStringLiteral("chatRowTitle")
                                                                : QStringLiteral("macChatHeaderTitle"));
    return title == nullptr ? QString() : title->property("text").toString();
  }
  static bool markedSaving(QQuickWindow* in, const ModalLayer& layer) {
    QQuickItem* place = placeOf(in, layer);
    return place != nullptr && shownItem(place, std::string(layer.popup) == "renameChatAlert"
                                                    ? QStringLiteral("chatRowSaving")
                                                    : QStringLiteral("macChatHeaderSaving")) != nullptr;
  }
  static std::string toastShown() {
    const auto notice = chat_window_fixture::shared().toasts.toastState().value();
    return notice ? notice->content().message : "";
  }
};

TEST_P(RenameClosedEarlyTest, TheNewTitleShowsAsSavingUntilTheServiceAnswersAndARefusalIsShownWhereItWasAsked) {
  using namespace alerts_and_sheets;
  const ClosedEarly& row = GetParam();
  auto& repos = chat_window_fixture::shared();
  QQuickWindow* in = startFor(row.layer);
  ASSERT_NE(in, nullptr);
  ASSERT_NO_FATAL_FAILURE(openAlert(in, row.layer));
  // The service answers when the test lets it (at most 20 s later).
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  struct Answer {
    std::promise<void>& answer;
    bool given = false;
    void now() {
      if (!given) answer.set_value();
      given = true;
    }
    ~Answer() { now(); }
  } letItAnswer{answer};
  repos.conversationRepo->renameAccepted = row.stored;
  repos.conversationRepo->onRename = [answered, stored = row.stored, &repos] {
    answered.wait_for(std::chrono::seconds(20));
    // As the store does, a stored name is the chat's from then on.
    if (stored)
      repos.conversationRepo->list.set({chat_window_fixture::listed("c1", "Lisbon", 30),
                                        chat_window_fixture::listed("c2", "Budget", 20),
                                        chat_window_fixture::listed("c3", "Garden", 10)});
  };
  typeAsAPerson("Lisbon");
  QTest::keyClick(in, Qt::Key_Return);
  const auto asked = [&] {
    const auto calls = repos.conversationRepo->calls();
    return std::find(calls.begin(), calls.end(), "rename c1 [Lisbon]") != calls.end();
  };
  ASSERT_TRUE(waitUntil(asked)) << "no rename asked";
  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
  // On its way: the new name, marked as saving; nothing says it is renamed.
  EXPECT_TRUE(waitUntil([&] { return titleAt(in, row.layer) == QStringLiteral("Lisbon") && markedSaving(in, row.layer); }))
      << "the title reads \"" << titleAt(in, row.layer).toStdString() << "\", saving " << markedSaving(in, row.layer);
  EXPECT_NE(toastShown(), "Renamed");
  letItAnswer.now();
  if (row.stored) {
    EXPECT_TRUE(waitUntil([&] { return titleAt(in, row.layer) == QStringLiteral("Lisbon") && !markedSaving(in, row.layer); }))
        << "the title reads \"" << titleAt(in, row.layer).toStdString() << "\", saving " << markedSaving(in, row.layer);
    EXPECT_TRUE(waitUntil([&] { return toastShown() == "Renamed"; })) << "the toast reads " << toastShown();
    EXPECT_FALSE(isUp(in, row.layer));
  } else {
    ASSERT_TRUE(waitUntil([&] { return isUp(in, row.layer); })) << "the refusal is not shown in the alert";
    EXPECT_TRUE(waitUntil([&] { return titleAt(in, row.layer) == QStringLiteral("Trip") && !markedSaving(in, row.layer); }))
        << "the title reads \"" << titleAt(in, row.layer).toStdString() << "\", saving " << markedSaving(in, row.layer);
    EXPECT_EQ(messageOf(popupOf(in, row.layer)).toStdString(), "Couldn\u2019t rename this chat. Try again.");
    QQuickItem* field = textFieldOf(fieldOf(in, row.layer));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Lisbon"));
    EXPECT_NE(toastShown(), "Renamed");
    QTest::keyClick(in, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return isGone(in, row.layer); }));
  }
  settle();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(WhereARenameStarts, RenameClosedEarlyTest, ::testing::ValuesIn(closedEarly()),
                         [](const ::testing::TestParamInfo<ClosedEarly>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// A rename saved from each place a chat is renamed in place (the card's Rename, a sidebar row's
// Rename Chat…, the quick chat card's Rename), with a screen reader listening: of every place
// that shows the chat's title (its sidebar row, the card's heading in the window and in the
// panel), a reader is told the new name once, and never an empty name nor the old one on the way;
// nor does it meet such a place made anew (the bridge tells a reader of each object made, which
// it reads after the turn that made it: a row or heading made anew is heard as one more, read
// while it is made or thrown away again).
class RenamedInPlaceHeardTest : public AlertsTest, public ::testing::WithParamInterface<ModalLayer> {
 protected:
  void TearDown() override {
    auto& repos = chat_window_fixture::shared();
    repos.conversationRepo->onRename = nullptr;
    repos.conversationRepo->list.set({chat_window_fixture::listed("c1", "Trip", 30),
                                      chat_window_fixture::listed("c2", "Budget", 20),
                                      chat_window_fixture::listed("c3", "Garden", 10)});
    AlertsTest::TearDown();
  }
};

std::vector<ModalLayer> renamesInPlace() {
  std::vector<ModalLayer> found;
  for (const ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    if (layer.hasField) found.push_back(layer);
  }
  return found;
}

TEST_P(RenamedInPlaceHeardTest, AReaderIsToldTheNewNameOnceAndNothingOnTheWay) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  auto& repos = chat_window_fixture::shared();
  QQuickWindow* in = startFor(layer);
  ASSERT_NE(in, nullptr);
  ASSERT_NO_FATAL_FAILURE(openAlert(in, layer));
  // As the store does, a stored name is the chat's from then on.
  repos.conversationRepo->onRename = [&repos] {
    repos.conversationRepo->list.set({chat_window_fixture::listed("c1", "Lisbon", 30),
                                      chat_window_fixture::listed("c2", "Budget", 20),
                                      chat_window_fixture::listed("c3", "Garden", 10)});
  };
  ScreenReader reader;
  typeAsAPerson("Lisbon");
  QTest::keyClick(in, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << "the alert stayed open";
  ASSERT_TRUE(waitUntil([&] {
    const auto notice = chat_window_fixture::shared().toasts.toastState().value();
    return notice && notice->content().message == "Renamed";
  })) << "the rename never ended";
  settle();
  // Every name a reader is told or meets of a place that shows the chat's title (a new name, one
  // that shows, one made), in order, by the kind of place.
  std::vector<std::string> rowNames;
  std::vector<std::string> headingNames;
  std::string told;
  const auto place = [](const std::string& where) {
    if (where.find("(sidebarChatRow)") != std::string::npos) return 1;
    if (where.find("(macChatHeader)") != std::string::npos) return 2;
    return 0;
  };
  const auto hear = [&](int at, const std::string& line, const QString& name) {
    told += "\n  " + line;
    (at == 1 ? rowNames : headingNames).push_back(name.toStdString());
  };
  for (const platform::uitest::Told& each : reader.told()) {
    if (each.type != QAccessible::NameChanged && each.type != QAccessible::ObjectShow) continue;
    if (const int at = place(each.where)) hear(at, platform::uitest::describe(each), each.spoken.name);
  }
  int madeAnew = 0;
  for (const platform::uitest::Met& each : reader.met()) {
    const int at = place(each.where);
    if (at == 0) continue;
    hear(at, platform::uitest::describe(each), each.spoken.name);
    ++madeAnew;
  }
  EXPECT_EQ(madeAnew, 0) << "a place that shows a chat's title was made anew:" << told;
  const auto mentions = [](const std::vector<std::string>& names, const char* part) {
    return std::count_if(names.begin(), names.end(),
                         [&](const std::string& name) { return name.find(part) != std::string::npos; });
  };
  for (const auto* names : {&rowNames, &headingNames}) {
    EXPECT_EQ(std::count(names->begin(), names->end(), std::string()), 0) << "an empty name was told:" << told;
    EXPECT_EQ(mentions(*names, "Trip"), 0) << "the old name was told on the way:" << told;
  }
  EXPECT_EQ(mentions(rowNames, "Lisbon"), 1) << "the sidebar row's new name, told:" << told;
  EXPECT_EQ(mentions(headingNames, "Lisbon"), 1)
      << "the card's heading's new name, told:" << told;
  const auto rowsNow = platform::uitest::shownItems(rootOf(window()), QStringLiteral("sidebarChatRow"));
  ASSERT_FALSE(rowsNow.empty());
  QQuickItem* rowTitle = shownItem(rowsNow[0], QStringLiteral("chatRowTitle"));
  EXPECT_TRUE(rowTitle != nullptr && rowTitle->property("text").toString() == QStringLiteral("Lisbon"))
      << "the sidebar row does not show the new name";
  QQuickItem* heading = shownItem(rootOf(in), QStringLiteral("macChatHeaderTitle"));
  EXPECT_TRUE(heading != nullptr && heading->property("text").toString() == QStringLiteral("Lisbon"))
      << "the card's heading does not show the new name";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(WhereARenameStarts, RenamedInPlaceHeardTest, ::testing::ValuesIn(renamesInPlace()),
                         [](const ::testing::TestParamInfo<ModalLayer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_alerts_test
