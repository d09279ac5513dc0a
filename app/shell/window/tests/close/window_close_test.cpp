// Closing the real main window by each of its ways (Ctrl+W, Window > Close, the close button)
// from the states a person leaves it in: a file picker opened from the composer's "+" and
// cancelled (Files…, Photos…, the picker's own list of filters opened first), the "+" menu
// opened and closed, an alert open. Each row then clicks an empty part of the window, as a
// person does before the keys, closes the window, and checks that it went while the application
// runs on, and that it opens again. With an alert open Ctrl+W closes nothing (the window and the
// alert stay) until the alert has gone. The close button closes the window whatever is open in it:
// every alert and sheet of the window, opened as a person opens it, with and without a screen
// reader, Ctrl+W acting on nothing beneath it first. A window that reads what its teardown already freed aborts the
// row under AddressSanitizer. The pickers open on a home folder of the program's own, holding a
// few pictures, so that each lists rows as a person's would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/main_window.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"

namespace vorla::app::window_close_test {
namespace {

using alerts_and_sheets::chooseEntry;
using alerts_and_sheets::clickIn;
using alerts_and_sheets::modalLayers;
using alerts_and_sheets::ModalLayer;
using alerts_and_sheets::throughTheBarsMenu;
using alerts_and_sheets::waitForRest;
using chat_window_fixture::ChatWindowTest;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;

// Where both pickers open (the files picker in the home folder, the photos one there too, as it
// has no Pictures folder), before the application starts.
const bool kOwnHome = platform::uitest::useTemporaryFolderFor("HOME", "vorla-window-close-home");
// What the home folder holds, each shown by both pickers.
const char* const kPictures[] = {"Beach.jpg", "Garden.png", "Kitchen.jpg"};

class WindowCloseTest;

// Where the window is when it closes.
enum class From {
  FilesCancelled,          // "+" > Files…, then Cancel in the picker
  PhotosCancelled,         // "+" > Photos…, then Cancel in the picker
  FilterListThenCancelled, // "+" > Files…, the picker's filters opened and closed, then Cancel
  AttachMenuClosed,        // "+" opened, then Escape
  AlertOpen,               // a sidebar row's Rename Chat… open
};
// How it closes.
enum class By { CtrlW, WindowMenuClose, CloseButton };

struct Row {
  From from;
  By by;
  bool screenReader = false;
  friend void PrintTo(const Row& row, std::ostream* out) {
    static const char* const froms[] = {"FilesCancelled", "PhotosCancelled", "FilterListThenCancelled",
                                        "AttachMenuClosed", "AlertOpen"};
    static const char* const bys[] = {"CtrlW", "WindowMenuClose", "CloseButton"};
    *out << froms[static_cast<int>(row.from)] << "_" << bys[static_cast<int>(row.by)]
         << (row.screenReader ? "_WithAScreenReader" : "");
  }
};

// Every way from every state, without and with a screen reader; with an alert open the menu bar
// does not open over it, so there the window closes by its key or its close button.
std::vector<Row> rows() {
  std::vector<Row> made;
  for (const bool screenReader : {false, true}) {
    for (From from :
         {From::FilesCancelled, From::PhotosCancelled, From::FilterListThenCancelled, From::AttachMenuClosed}) {
      for (By by : {By::CtrlW, By::WindowMenuClose, By::CloseButton}) made.push_back({from, by, screenReader});
    }
    for (By by : {By::CtrlW, By::CloseButton}) made.push_back({From::AlertOpen, by, screenReader});
  }
  return made;
}

class WindowCloseTest : public ChatWindowTest, public ::testing::WithParamInterface<Row> {
 protected:
  // The shown file picker of the window (Qt Quick's own panel here), null while none is.
  QObject* shownPicker() const {
    for (QObject* each : window()->findChildren<QObject*>()) {
      if (each->inherits("QQuickFileDialogImpl") && each->property("visible").toBool()) return each;
    }
    return nullptr;
  }
  // The shown control of the picker of class `type` whose text is `text` ("" for any).
  static QQuickItem* inPicker(QObject* picker, const char* type, const QString& text = {}) {
    for (QQuickItem* each : picker->findChildren<QQuickItem*>()) {
      if (each->inherits(type) && each->isVisible() && each->width() > 0 &&
          (text.isEmpty() || each->property("text").toString() == text))
        return each;
    }
    return nullptr;
  }
  // The home bar's "+", then its entry `entry` (attachPhotos, attachFiles), and the picker it opens.
  QObject* pickerThroughTheAttachMenu(const char* entry) {
    QQuickItem* plus = shownItem(item("homeChatBar"), QStringLiteral("chatInputBarAttachMenu"));
    EXPECT_NE(plus, nullptr) << "no \"+\" in the home's bar";
    if (plus == nullptr) return nullptr;
    waitForRest(plus);
    clickIn(window(), plus);
    chooseEntry(window(), entry);
    QObject* picker = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (picker = shownPicker()) != nullptr; })) << "no file picker shown";
    if (picker == nullptr) return nullptr;
    // The home folder listed, a row for each picture.
    auto* list = picker->findChild<QObject*>(QStringLiteral("fileDialogListView"));
    EXPECT_NE(list, nullptr);
    EXPECT_TRUE(waitUntil([&] { return list != nullptr && list->property("count").toInt() == static_cast<int>(std::size(kPictures)); }))
        << "the picker lists " << (list != nullptr ? list->property("count").toInt() : -1) << " files";
    // A reader hears each row by its file's name (Qt's own rows are unnamed list items).
    if (QAccessible::isActive() && list != nullptr) {
      const auto heard = [&] {
        QStringList names;
        auto* rows = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* row : rows != nullptr ? rows->childItems() : QList<QQuickItem*>()) {
          if (!row->inherits("QQuickFileDialogDelegate")) continue;
          QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
          names << (face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<no interface>"));
        }
        names.sort();
        return names.join(QStringLiteral(", ")).toStdString();
      };
      EXPECT_TRUE(waitUntil([&] { return heard() == "Beach.jpg, Garden.png, Kitchen.jpg"; })) << "heard " << heard();
    }
    return picker;
  }
  // The picker's list of filters opened by a click, then closed by Escape.
  void openAndCloseTheFilters(QObject* picker) {
    QQuickItem* filters = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (filters = inPicker(picker, "QQuickComboBox")) != nullptr; })) << "no filters";
    waitForRest(filters);
    clickIn(window(), filters);
    auto* list = filters->property("popup").value<QObject*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->property("opened").toBool(); })) << "the filters did not open";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !list->property("visible").toBool(); })) << "the filters stayed open";
    ASSERT_NE(shownPicker(), nullptr) << "Escape closed the picker with its filters";
  }
  // The picker's Cancel, clicked.
  void cancel(QObject* picker) {
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = inPicker(picker, "QQuickAbstractButton", QStringLiteral("Cancel"))) != nullptr; }))
        << "no Cancel in the picker";
    waitForRest(button);
    clickIn(window(), button);
    ASSERT_TRUE(waitUntil([&] { return shownPicker() == nullptr; })) << "the picker stayed";
  }
  void leaveTheWindow(From from) {
    ASSERT_TRUE(kOwnHome);
    for (const char* name : kPictures) {
      QFile file(QDir::home().filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    switch (from) {
      case From::FilesCancelled:
      case From::PhotosCancelled:
      case From::FilterListThenCancelled: {
        QObject* picker = pickerThroughTheAttachMenu(from == From::PhotosCancelled ? "attachPhotos" : "attachFiles");
        ASSERT_NE(picker, nullptr);
        if (from == From::FilterListThenCancelled) openAndCloseTheFilters(picker);
        if (HasFatalFailure()) return;
        cancel(picker);
        break;
      }
      case From::AttachMenuClosed: {
        QQuickItem* plus = shownItem(item("homeChatBar"), QStringLiteral("chatInputBarAttachMenu"));
        ASSERT_NE(plus, nullptr);
        waitForRest(plus);
        clickIn(window(), plus);
        ASSERT_TRUE(waitUntil([&] { return plus->property("isShowingMenu").toBool(); })) << "the menu did not open";
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !plus->property("isShowingMenu").toBool(); })) << "the menu stayed";
        break;
      }
      case From::AlertOpen: {
        const ModalLayer& rename = modalLayers()[2];
        ASSERT_EQ(rename.name, "ASidebarRowsRename");
        rename.open(window());
        ASSERT_TRUE(waitUntil([&] { return alerts_and_sheets::isUp(window(), rename); })) << "the alert is not up";
        return;  // The alert stays open.
      }
    }
    // A click on an empty part of the window, as a person does before the keys.
    settle();
    QTest::mouseMove(window(), restingPoint());
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, restingPoint());
    settle();
  }
  void close(By by) {
    switch (by) {
      case By::CtrlW:
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
        break;
      case By::WindowMenuClose:
        throughTheBarsMenu(window(), "windowMenu", "closeWindowMenuItem");
        break;
      case By::CloseButton:
        // What the window system's close button asks of the window.
        window()->close();
        break;
    }
  }
};

TEST_P(WindowCloseTest, TheWindowGoesWhateverWasOpenedInItAndTheApplicationRunsOn) {
  const Row row = GetParam();
  std::optional<platform::uitest::ScreenReader> reader;
  if (row.screenReader) reader.emplace();
  ASSERT_NO_FATAL_FAILURE(openWithTheKeyboardInTheHomeBar());
  ASSERT_NO_FATAL_FAILURE(leaveTheWindow(row.from));
  const QPointer<QQuickWindow> closed = window();
  if (row.from == From::AlertOpen && row.by == By::CtrlW) {
    // Under the alert Ctrl+W acts on nothing: the window and the alert stay, the alert's text as
    // it was, and the alert keeps the keyboard. Once the alert has gone, Ctrl+W closes the window.
    const ModalLayer& rename = modalLayers()[2];
    QQuickItem* field = alerts_and_sheets::fieldOf(window(), rename);
    ASSERT_NE(field, nullptr);
    QTest::keyClick(window(), Qt::Key_End);
    QTest::keyClick(window(), Qt::Key_X);
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().endsWith(QLatin1Char('x')); }));
    const QString text = field->property("text").toString();
    ASSERT_NO_FATAL_FAILURE(close(row.by));
    settle();
    EXPECT_EQ(window(), closed.data()) << "the window closed under the alert";
    ASSERT_TRUE(alerts_and_sheets::isUp(window(), rename)) << "the alert went";
    EXPECT_TRUE(field->hasActiveFocus()) << "the alert's field lost the keyboard";
    EXPECT_EQ(field->property("text").toString(), text);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return alerts_and_sheets::isGone(window(), rename); })) << "the alert stayed";
  }
  ASSERT_NO_FATAL_FAILURE(close(row.by));
  EXPECT_TRUE(waitUntil([&] { return MacMainWindow::shared().window() == nullptr; })) << "the window stayed open";
  // It is let go once its close has been handled (this is where a read of what its teardown
  // freed aborts the run).
  ASSERT_TRUE(waitUntil([&] { return closed.isNull(); })) << "the closed window was kept";
  EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), nullptr);

  // Shown again: a new window, its composer's "+" there.
  MacMainWindow::shared().showWindow();
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* bar = item("homeChatBar");
    return bar != nullptr && shownItem(bar, QStringLiteral("chatInputBarAttachMenu")) != nullptr;
  })) << describe();
  EXPECT_TRUE(errors().empty()) << errors().front();
  if (reader) EXPECT_FALSE(reader->focusMoves().empty()) << "the screen reader heard no focus move";
}

INSTANTIATE_TEST_SUITE_P(FromEachState, WindowCloseTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return ::testing::PrintToString(info.param); });

// Each alert and sheet of the window, opened as a person opens it from the first chat's card (the
// keyboard in it, as the key comes from the layer): Ctrl+W acts on nothing beneath it (the window
// and the layer stay), then the close button closes the window with the layer, the application
// runs on, and the window opens again on that chat, no layer over it; the same in the window shown
// again, twice.
struct UnderALayer {
  alerts_and_sheets::ModalLayer layer;
  bool screenReader = false;
  friend void PrintTo(const UnderALayer& row, std::ostream* out) {
    *out << row.layer.name << (row.screenReader ? "_WithAScreenReader" : "");
  }
};

std::vector<UnderALayer> underLayers() {
  std::vector<UnderALayer> made;
  for (const bool screenReader : {false, true}) {
    for (const ModalLayer& layer : modalLayers()) {
      if (layer.in == alerts_and_sheets::In::MainWindow) made.push_back({layer, screenReader});
    }
  }
  return made;
}

class WindowCloseUnderALayerTest : public ChatWindowTest, public ::testing::WithParamInterface<UnderALayer> {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    // Settings as the root coordinator shows it: a sheet over the main step.
    MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination) {
      chat_window_fixture::showTheSettingsSheet();
    }});
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }
};

TEST_P(WindowCloseUnderALayerTest, CtrlWLeavesTheLayerAndTheCloseButtonClosesTheWindowWithItTheApplicationRunsOn) {
  const UnderALayer& row = GetParam();
  std::optional<platform::uitest::ScreenReader> reader;
  if (row.screenReader) reader.emplace();
  QQuickWindow* opened = openOnMain();
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; })) << describe();
  pointAndClick(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  // The first window the application shows, then two shown again after it closed: in each Ctrl+W
  // leaves the layer, and the window closes under it (a window shown again has the layers of the ones before it to forget).
  for (int shown = 1; shown <= 3; ++shown) {
    SCOPED_TRACE(::testing::Message() << "window " << shown);
    settle();
    row.layer.open(window());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return alerts_and_sheets::isUp(window(), row.layer); }))
        << row.layer.popup << " did not open; the focus is on " << focusPath();
    settle();
    const QPointer<QQuickWindow> closed = window();
    QQuickItem* keyboardIn = window()->activeFocusItem();
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_EQ(window(), closed.data()) << "Ctrl+W closed the window under " << row.layer.popup;
    ASSERT_TRUE(closed->isVisible());
    ASSERT_TRUE(alerts_and_sheets::isUp(window(), row.layer)) << row.layer.popup << " went";
    EXPECT_EQ(window()->activeFocusItem(), keyboardIn) << "the keyboard left the layer: " << focusPath();
    // What the window system's close button asks of the window.
    window()->close();
    EXPECT_TRUE(waitUntil([&] { return MacMainWindow::shared().window() == nullptr; }))
        << "the window stayed open under " << row.layer.popup;
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); })) << "the closed window was kept";
    EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), nullptr);

    // Shown again: a new window on the chat it showed, its composer there.
    MacMainWindow::shared().showWindow();
    ASSERT_NE(window(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1") && shownItem(window(), QStringLiteral("composerTextArea")) != nullptr; }))
        << describe();
  }
  EXPECT_TRUE(errors().empty()) << errors().front();
}

INSTANTIATE_TEST_SUITE_P(EachLayer, WindowCloseUnderALayerTest, ::testing::ValuesIn(underLayers()),
                         [](const ::testing::TestParamInfo<UnderALayer>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// The keyboard on a control of the window as it closes by Ctrl+W: shown again, the window gives
// the keyboard back to that control, and a reader is told it once; a control ringed as it closed
// is ringed again (given back from its menu by Escape, it showed none: only a control reached by
// Tab was).
enum class KeyboardOn {
  Composer,          // the home's composer
  SidebarRow,        // the sidebar's list of chats
  HomeBarButton,     // a control of the home's bar after the composer, reached by Tab
  BackFromItsMenu,   // the home bar's "+", its menu opened by Space and closed by Escape
  CardOptions,       // the chat card's "Conversation options", reached by Tab; shown again, its
                     // menu opened by Return and closed by Escape gives the keyboard back ringed
};

struct ReopenRow {
  KeyboardOn on;
  friend void PrintTo(const ReopenRow& row, std::ostream* out) {
    static const char* const ons[] = {"Composer", "SidebarRow", "HomeBarButton", "BackFromItsMenu", "CardOptions"};
    *out << ons[static_cast<int>(row.on)];
  }
};

class WindowReopenFocusTest : public ChatWindowTest, public ::testing::WithParamInterface<ReopenRow> {
 protected:
  static QString readerName(QQuickItem* item) {
    QAccessibleInterface* face = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face != nullptr ? face->text(QAccessible::Name) : QString();
  }
  // The focused control as a reader and the window know it: its kind and name.
  std::string focusedControl() const {
    QQuickItem* at = focused();
    if (at == nullptr || at == window()->contentItem()) return "<nothing>";
    return std::string(at->metaObject()->className()) + " \"" + readerName(at).toStdString() + "\"";
  }
};

TEST_P(WindowReopenFocusTest, CtrlWThenShownAgainGivesTheKeyboardBackToTheSameControlToldOnce) {
  const ReopenRow row = GetParam();
  platform::uitest::ScreenReader reader;
  switch (row.on) {
    case KeyboardOn::Composer:
      ASSERT_NO_FATAL_FAILURE(openWithTheKeyboardInTheHomeBar());
      break;
    case KeyboardOn::SidebarRow:
      ASSERT_NE(openOnMain(), nullptr);
      ASSERT_NO_FATAL_FAILURE(takeTheKeyboardToTheSidebar());
      break;
    case KeyboardOn::HomeBarButton:
      ASSERT_NO_FATAL_FAILURE(openWithTheKeyboardInTheHomeBar());
      press(Qt::Key_Tab);
      ASSERT_TRUE(waitUntil([&] { return !composerHasKeyboard(); })) << "Tab stayed in the composer";
      break;
    case KeyboardOn::BackFromItsMenu: {
      ASSERT_NO_FATAL_FAILURE(openWithTheKeyboardInTheHomeBar());
      QQuickItem* plus = shownItem(item("homeChatBar"), QStringLiteral("chatInputBarAttachMenu"));
      ASSERT_NE(plus, nullptr);
      for (int tabs = 0; tabs < 10 && !(focused() != nullptr && (focused() == plus || plus->isAncestorOf(focused())));
           ++tabs) {
        press(Qt::Key_Tab);
        settle();
      }
      ASSERT_TRUE(focused() != nullptr && (focused() == plus || plus->isAncestorOf(focused()))) << "Tab never reached +";
      press(Qt::Key_Space);
      ASSERT_TRUE(waitUntil([&] { return plus->property("isShowingMenu").toBool(); })) << "the menu did not open";
      settle();
      press(Qt::Key_Escape);
      ASSERT_TRUE(waitUntil([&] { return !plus->property("isShowingMenu").toBool(); })) << "the menu stayed";
      break;
    }
    case KeyboardOn::CardOptions: {
      ASSERT_NO_FATAL_FAILURE(openWithTheKeyboardInTheHomeBar());
      platform::uitest::click(rows()[0]);
      ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
      const auto onOptions = [&] {
        return focused() != nullptr && focused()->objectName() == QLatin1String("chatConversationOptionsButton");
      };
      for (int tabs = 0; tabs < 40 && !onOptions(); ++tabs) {
        press(Qt::Key_Tab);
        settle();
      }
      ASSERT_TRUE(onOptions()) << "Tab never reached the conversation options";
      break;
    }
  }
  settle();
  // Whether the window's focus mark rings the control that has the keyboard.
  const auto ringed = [&] {
    QQuickItem* mark = item("keyboardFocusMark");
    return mark != nullptr && focused() != nullptr && mark->property("target").value<QQuickItem*>() == focused();
  };
  const bool ringedBefore = ringed();
  if (row.on == KeyboardOn::HomeBarButton || row.on == KeyboardOn::BackFromItsMenu || row.on == KeyboardOn::CardOptions) {
    ASSERT_TRUE(ringedBefore) << "the control is not ringed as the window closes";
  }
  const std::string before = focusedControl();
  ASSERT_NE(before, "<nothing>");
  ASSERT_FALSE(reader.focusMoves().empty()) << "a reader heard nothing as the keyboard went to " << before;
  const std::string heardBefore = platform::uitest::describe(reader.focusMoves().back());
  const QPointer<QQuickWindow> closed = window();
  QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return closed.isNull(); })) << "the closed window was kept";
  reader.clear();

  MacMainWindow::shared().showWindow();
  ASSERT_NE(window(), nullptr);
  ASSERT_TRUE(platform::uitest::activate(window()));
  EXPECT_TRUE(waitUntil([&] { return focusedControl() == before; }))
      << "the keyboard is on " << focusedControl() << ", not on " << before << " where it was";
  settle();
  EXPECT_EQ(focusedControl(), before);
  EXPECT_EQ(ringed(), ringedBefore) << "the ring as the window closed is not shown again on " << focusedControl();
  std::vector<std::string> heard;
  for (const auto& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
  ASSERT_EQ(heard.size(), 1u) << "a reader was told: " << ::testing::PrintToString(heard);
  EXPECT_EQ(heard.front(), heardBefore);
  if (row.on == KeyboardOn::CardOptions) {
    // Its menu opened from the keys and closed by Escape: back on the button, ringed as it was.
    QQuickItem* options = shownItem(window()->contentItem(), QStringLiteral("chatConversationOptions"));
    ASSERT_NE(options, nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return options->property("menuOpen").toBool(); })) << "Return did not open the menu";
    settle();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !options->property("menuOpen").toBool(); })) << "the menu stayed";
    settle();
    EXPECT_TRUE(waitUntil([&] { return focusedControl() == before && ringed(); }))
        << "back from the menu on " << focusedControl() << (ringed() ? ", ringed" : ", not ringed");
  }
  EXPECT_TRUE(errors().empty()) << errors().front();
}

INSTANTIATE_TEST_SUITE_P(EachControl, WindowReopenFocusTest,
                         ::testing::Values(ReopenRow{KeyboardOn::Composer}, ReopenRow{KeyboardOn::SidebarRow},
                                           ReopenRow{KeyboardOn::HomeBarButton}, ReopenRow{KeyboardOn::BackFromItsMenu},
                                           ReopenRow{KeyboardOn::CardOptions}),
                         [](const ::testing::TestParamInfo<ReopenRow>& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace vorla::app::window_close_test
