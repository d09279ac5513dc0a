// The "This computer" section offscreen, over shortcut owners and login items of the test's own: the
// recorder's three looks (with the key cap's text drawn), recording and clearing from it, the
// two alerts, and the login toggle over a scripted status.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/mac_login_item.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::mac_settings_section_ui_test {
namespace {
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The two statuses are held by shared pointers because the service is moved into its owner: the
// test keeps copies of the pointers and can still change what the "system" reports.
class ScriptedLoginItem final : public MacLoginItemService {
 public:
  MacLoginItemStatus status() const override { return *status_; }
  long registerItem() override {
    // Registering works only from `notRegistered` and takes on whatever `afterRegister_` holds at
    // that moment. The result is 0 even when that status is `requiresApproval`, so the real
    // outcome has to be read from status().
    if (*status_ == MacLoginItemStatus::notRegistered) *status_ = *afterRegister_;
    return 0;
  }
  long unregisterItem() override {
    // Unregistering something that is not registered leaves the status alone and returns a nonzero
    // code; otherwise it returns 0.
    if (*status_ == MacLoginItemStatus::notRegistered) return 2;
    *status_ = MacLoginItemStatus::notRegistered;
    return 0;
  }
  std::shared_ptr<MacLoginItemStatus> status_ = std::make_shared<MacLoginItemStatus>(MacLoginItemStatus::notRegistered);
  std::shared_ptr<MacLoginItemStatus> afterRegister_ = std::make_shared<MacLoginItemStatus>(MacLoginItemStatus::enabled);
};

// A desktop that lets every combination be grabbed.
class GrabbingHotKeys final : public platform::GlobalHotKeys {
 public:
  // Accepts whatever key and modifiers it is given, so no shortcut is refused on the desktop's
  // account.
  int grab(std::uint16_t, std::uint32_t) override { return 0; }
  void ungrab() override {}
  // The handler is dropped, so a grabbed shortcut never fires here. Keys reach the recorder only
  // as key events sent to the window.
  void setOnPress(std::function<void()>) override {}
  std::uint32_t keyDownCount() override { return 0; }
  std::optional<std::uint16_t> keyCodeOfScanCode(std::uint32_t) override { return std::nullopt; }
  void bell() override {}
  int fileDescriptor() const override { return -1; }
  void dispatch() override {}
};

// The menu bar's "New Chat" (Ctrl+N), the recorder's one conflict here.
class NewChatMenu final : public MacMenuKeyEquivalents {
 public:
  // The item's title matters as well as its keys: it is quoted in the alert that refuses Ctrl+N.
  std::optional<std::vector<MacMenuItemKeys>> mainMenu() const override {
    return std::vector<MacMenuItemKeys>{{"File", "", 0, {{"New Chat", "n", kCommandFlag, {}}}}};
  }
};

// show() builds the shortcut owner, the login item and the page, and may be called several times
// in one test. The settings file stays the same within a test, so what one call stores can be seen
// by the next.
class MacSettingsSectionPage : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  // The page holds bare pointers to `shortcut` and `loginItem`, so it goes first.
  void TearDown() override { view.reset(); }

  // Returns nothing because ASSERT_TRUE can only be used in a function that returns void.
  void show(bool off = false, bool grabs = false) {
    auto defaults = platform::SettingsStore::openFile(folder.filePath("suite.json").toStdString());
    // Written before the owner is built, so that it starts out switched off. Nothing here sets the
    // key back, so a test that shows both states has to show the off state last.
    if (off) defaults->putBoolean(kQuickChatShortcutOffKey, true);
    std::unique_ptr<platform::GlobalHotKeys> hotKeys;
    if (grabs) {
      hotKeys = std::make_unique<GrabbingHotKeys>();
    } else {
      hotKeys = std::make_unique<platform::UnavailableHotKeys>();
    }
    shortcut = std::make_unique<MacQuickChatShortcut>(defaults, std::move(hotKeys),
                                                      kReleaseBundleIdentifier,
                                                      std::make_shared<NewChatMenu>());
    // Only the grabbing variant is started; without it the owner has no hot keys to work with and
    // serves just the section's display and recording.
    if (grabs) shortcut->start({});
    auto service = std::make_unique<ScriptedLoginItem>();
    // Both pointers are copied before the service is moved away; afterwards `service` is empty.
    loginStatus = service->status_;
    afterRegister = service->afterRegister_;
    loginItem = std::make_unique<MacLoginItem>(std::move(service));
    view = std::make_unique<QmlView>();
    // The section is imported by directory, and the path is joined into the source at compile time
    // from `VORLA_SETTINGS_QML_DIR`. The page also exposes two design colours and a focus tracker,
    // so the tests can compare against what the page itself resolves.
    ASSERT_TRUE(view->loadText(QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import "file:)") + VORLA_SETTINGS_QML_DIR + R"("
WithScreenBackground {
  id: page
  width: 520; height: 400
  Environment.theme: AppTheme.theme
  property var shortcutOwner
  property var login
  readonly property color primaryColor: DesignColors.asset("primaryTextColor", Environment.colorScheme)
  readonly property color secondaryColor: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
  MacSettingsSection { x: 16; y: 10; width: parent.width - 32; shortcut: page.shortcutOwner; loginItem: page.login }
  MacKeyboardFocusTracker { objectName: "focusMark"; window: page.Window.window }
}
)",
                               {{"shortcutOwner", QVariant::fromValue<QObject*>(shortcut.get())},
                                {"login", QVariant::fromValue<QObject*>(loginItem.get())}}))
        << view->errors().toStdString();
    // Key events and active focus need an active window.
    ASSERT_TRUE(platform::uitest::activate(view->window()));
  }
  QQuickItem* item(const char* name) const { return findItem(view->root(), QString::fromLatin1(name)); }
  // An item that does not exist counts as not shown. Visibility includes the parents', so an item
  // in a hidden section is not shown either.
  bool shown(const char* name) const {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  QString capText() const { return item("macShortcutKeyCapText")->property("text").toString(); }
  QColor capColor() const { return item("macShortcutKeyCapText")->property("color").value<QColor>(); }
  // Takes the name of a page property, "primaryColor" or "secondaryColor", so the expected colour
  // comes from the same environment as the drawn one.
  QColor color(const char* name) const { return view->root()->property(name).value<QColor>(); }
  // How many pixels inside the key cap's text are drawn in its colour: the text a person sees.
  int capTextPixels() const {
    QQuickItem* text = item("macShortcutKeyCapText");
    const QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QImage image = view->window()->grabWindow();
    // The area is in scene units and the image in device pixels: at a ratio of 2, a text from y 10
    // to 20 is scanned in rows 20 to 39.
    const qreal ratio = image.devicePixelRatio();
    const QColor wanted = capColor();
    int count = 0;
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y) {
      for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // The three differences are added up: 19 off in each channel makes 57 and counts, 20 off
        // makes 60 and does not. This keeps to the solid parts of the letters and leaves out most
        // of their soft edges.
        if (std::abs(pixel.red() - wanted.red()) + std::abs(pixel.green() - wanted.green()) +
                std::abs(pixel.blue() - wanted.blue()) < 60) {
          ++count;
        }
      }
    }
    return count;
  }
  QQuickItem* openAlertButton(const char* alert) const {
    QObject* popup = view->root()->findChild<QObject*>(alert);
    // Null until the popup has opened, so that waitUntil can poll it. The button is looked up in
    // the popup's content, which is not part of the page's own item tree.
    if (!popup || !popup->property("opened").toBool()) return nullptr;
    return findItem(popup->property("contentItem").value<QQuickItem*>(), QStringLiteral("errorAlertOK"));
  }
  // Reads the text whether the alert is open or not; an alert that cannot be found gives an empty
  // string.
  QString alertText(const char* alert) const {
    QObject* popup = view->root()->findChild<QObject*>(alert);
    return popup ? popup->property("text").toString() : QString();
  }

  // Declared first and so destroyed last, after the shortcut owner whose settings file lies in it.
  QTemporaryDir folder;
  std::unique_ptr<MacQuickChatShortcut> shortcut;
  std::unique_ptr<MacLoginItem> loginItem;
  // Shared with the service inside `loginItem`. They are null until show() has run and are
  // replaced by each further call.
  std::shared_ptr<MacLoginItemStatus> loginStatus;
  std::shared_ptr<MacLoginItemStatus> afterRegister;
  std::unique_ptr<QmlView> view;
};

TEST_F(MacSettingsSectionPage, TheRecorderShowsTheShortcutRecordingAndOff) {
  struct Case {
    const char* name;
    bool off;
    bool recording;
    QString text;
    const char* colour;
    bool clearShown;
    QString spoken;
  };
  // While recording, the cap's visible text is the prompt, but the spoken value is still the
  // shortcut in force. The off case comes last because its setting remains in the shared file.
  for (const Case& c : {Case{"shortcut", false, false, QStringLiteral("Alt+Space"), "primaryColor", true, QStringLiteral("Alt+Space")},
                        Case{"recording", false, true, QStringLiteral("Type a shortcut"), "secondaryColor", false, QStringLiteral("Alt+Space")},
                        Case{"off", true, false, QStringLiteral("Record shortcut"), "secondaryColor", false, QStringLiteral("None")}}) {
    SCOPED_TRACE(c.name);
    show(c.off);
    // Started on the owner directly; starting it by a click is covered by the next test.
    if (c.recording) shortcut->startRecording();
    QCoreApplication::processEvents();
    EXPECT_EQ(capText(), c.text);
    EXPECT_EQ(capColor(), color(c.colour));
    EXPECT_EQ(shown("macShortcutClear"), c.clearShown);
    EXPECT_EQ(shown("macShortcutRecordingBorder"), c.recording);
    // Text and colour as properties do not prove that anything is painted, so the drawn pixels are
    // counted as well.
    EXPECT_GT(capTextPixels(), 20) << "the key cap's text is drawn";
    EXPECT_EQ(item("macShortcutKeyCap")->property("spokenValue").toString(), c.spoken);
    // The next show() replaces the owner that this page points to, so the page has to go first.
    view.reset();
    shortcut->stopRecording();
  }
}

TEST_F(MacSettingsSectionPage, RecordingClearingAndLeavingFromTheSection) {
  show();
  click(item("macShortcutKeyCap"));
  EXPECT_TRUE(shortcut->isRecording());
  QTest::keyClick(view->window(), Qt::Key_Escape);
  EXPECT_FALSE(shortcut->isRecording());
  // Escape ends the recording without a result: the earlier shortcut stays.
  EXPECT_EQ(capText(), QStringLiteral("Alt+Space"));

  click(item("macShortcutClear"));
  // Clearing leaves no keys at all, and it does not bring back the default "Alt+Space". The clear
  // button disappears with them.
  EXPECT_FALSE(shortcut->hasKeys());
  EXPECT_EQ(capText(), QStringLiteral("Record shortcut"));
  EXPECT_FALSE(shown("macShortcutClear"));

  click(item("macShortcutKeyCap"));
  EXPECT_TRUE(shortcut->isRecording());
  // Destroying the page in the middle of a recording must end it, although the owner itself lives
  // on.
  view.reset();
  EXPECT_FALSE(shortcut->isRecording()) << "a recording never outlives the section";
}

TEST_F(MacSettingsSectionPage, ARefusedShortcutShowsItsAlertUntilOK) {
  show();
  click(item("macShortcutKeyCap"));
  // Ctrl+N is the one combination that NewChatMenu claims, so the refusal comes from the menu and
  // does not depend on the hot keys.
  QTest::keyClick(view->window(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(shortcut->problem(), QStringLiteral("Vorla uses Ctrl+N for New Chat. Try a different shortcut."));
  ASSERT_TRUE(waitUntil([&] { return openAlertButton("macShortcutProblemAlert") != nullptr; }));
  EXPECT_EQ(alertText("macShortcutProblemAlert"), QStringLiteral("Vorla uses Ctrl+N for New Chat. Try a different shortcut."));
  click(openAlertButton("macShortcutProblemAlert"));
  // OK clears the problem on the owner too, and the refused keys have not replaced the old ones.
  EXPECT_FALSE(shortcut->hasProblem());
  EXPECT_EQ(capText(), QStringLiteral("Alt+Space"));
}

// Recording from the keys: the key cap keeps the keyboard and its ring while it records and after,
// and a reader hears it alone (it was disabled while recording, which dropped the keyboard to the
// sheet: a reader heard the sheet's first control, where the next Tab went on from).
TEST_F(MacSettingsSectionPage, TheKeyCapKeepsTheKeyboardAndItsRingWhileItRecordsAndAfter) {
  struct Row {
    const char* name;
    Qt::Key starts;
    Qt::Key ends;
    Qt::KeyboardModifiers modifiers;
    QString after;
  };
  // Both keys that can press the cap are tried, and both ways a recording can end. The row that
  // takes a new shortcut comes last, since the earlier ones expect "Alt+Space" and all three use
  // the same settings file.
  for (const Row& row : {Row{"ReturnThenEscape", Qt::Key_Return, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("Alt+Space")},
                         Row{"SpaceThenEscape", Qt::Key_Space, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("Alt+Space")},
                         Row{"ReturnThenAShortcut", Qt::Key_Return, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier,
                             QStringLiteral("Ctrl+Alt+K")}}) {
    SCOPED_TRACE(row.name);
    // The grabbing hot keys are needed for the last row, where Ctrl+Alt+K must be accepted.
    show(false, true);
    QQuickItem* cap = item("macShortcutKeyCap");
    QObject* mark = view->root()->findChild<QObject*>(QStringLiteral("focusMark"));
    ASSERT_NE(mark, nullptr);
    // The loop does not fix the cap's place in the Tab order, but gives up after four steps.
    for (int tabs = 0; tabs < 4 && !cap->hasActiveFocus(); ++tabs) QTest::keyClick(view->window(), Qt::Key_Tab);
    ASSERT_TRUE(cap->hasActiveFocus()) << "the key cap is a Tab stop";
    // Created only once the cap has the keyboard, so the Tab steps that led there are not among
    // the moves it reports.
    platform::uitest::ScreenReader reader;
    const auto heardElsewhere = [&] {
      std::string out;
      // Collects the moves to any other object as text. An empty string is the expected result,
      // and a failure prints where the focus went.
      for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
        if (move.object != cap) out += platform::uitest::describe(move) + "; ";
      }
      return out;
    };
    // The ring is read from the page's focus tracker, whose `target` is the item it marks.
    const auto ringed = [&] { return mark->property("target").value<QQuickItem*>() == cap; };

    QTest::keyClick(view->window(), row.starts);
    ASSERT_TRUE(shortcut->isRecording());
    // Lets pending focus changes happen first; otherwise a cap that loses the keyboard a moment
    // later would still pass.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cap->hasActiveFocus()) << "while it records";
    EXPECT_TRUE(ringed()) << "while it records";
    EXPECT_EQ(capText(), QStringLiteral("Type a shortcut"));

    QTest::keyClick(view->window(), row.ends, row.modifiers);
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_EQ(capText(), row.after);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cap->hasActiveFocus()) << "after it recorded";
    EXPECT_TRUE(ringed()) << "after it recorded";
    EXPECT_EQ(heardElsewhere(), "") << "a reader hears the key cap alone";
    view.reset();
  }
}

TEST_F(MacSettingsSectionPage, TheLoginToggleShowsWhatTheSystemSays) {
  // The scripted outcome has to be set after this call, because show() creates the status that
  // `afterRegister` points to.
  show();
  *afterRegister = MacLoginItemStatus::requiresApproval;
  QQuickItem* toggle = item("macOpenAtLoginRow");
  EXPECT_FALSE(toggle->property("isOn").toBool());
  click(item("toggleKitSwitch"));
  // Registering returned 0 but left `requiresApproval`. The toggle goes by the status and not by
  // the click, so it stays off and the alert explains why.
  EXPECT_FALSE(toggle->property("isOn").toBool()) << "the approval is still missing";
  ASSERT_TRUE(waitUntil([&] { return openAlertButton("macLoginItemProblemAlert") != nullptr; }));
  EXPECT_EQ(alertText("macLoginItemProblemAlert"),
            QStringLiteral("To change this, open your desktop’s settings and go to Startup Applications."));
  click(openAlertButton("macLoginItemProblemAlert"));
  EXPECT_FALSE(loginItem->hasProblem());

  // Approved in the desktop's settings: the section shows it once it is shown again.
  *loginStatus = MacLoginItemStatus::enabled;
  // Changing the status from outside sends no signal, so the section has to read it again when it
  // becomes visible. Hiding and showing it brings that about.
  item("macSettingsSection")->setVisible(false);
  item("macSettingsSection")->setVisible(true);
  EXPECT_TRUE(toggle->property("isOn").toBool());
  click(item("toggleKitSwitch"));
  // From `enabled`, unregistering succeeds and leaves `notRegistered`, so this time the toggle
  // follows the click and no problem is raised.
  EXPECT_FALSE(toggle->property("isOn").toBool());
  EXPECT_FALSE(loginItem->hasProblem());
}

}  // namespace
}  // namespace vorla::app::mac_settings_section_ui_test
