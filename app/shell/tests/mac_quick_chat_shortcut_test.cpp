#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/hotkey/testing/private_xvfb.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::mac_quick_chat_shortcut_test {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kShift = kShiftFlag, kControl = kControlFlag, kOption = kOptionFlag, kCommand = kCommandFlag;

// The desktop's hot keys as the tests script them: which combinations another program holds,
// the server's key-press count, the bell.
struct HotKeysState {
  std::optional<std::pair<std::uint16_t, std::uint32_t>> grabbed;
  std::set<std::pair<std::uint16_t, std::uint32_t>> heldElsewhere;
  std::uint32_t count = 0;
  int bells = 0;
  std::function<void()> onPress;
};

class ScriptedHotKeys final : public platform::GlobalHotKeys {
 public:
  explicit ScriptedHotKeys(std::shared_ptr<HotKeysState> state) : state_(std::move(state)) {}
  int grab(std::uint16_t keyCode, std::uint32_t modifiers) override {
    state_->grabbed.reset();
    if (state_->heldElsewhere.count({keyCode, modifiers}) != 0) return 10;
    state_->grabbed = {keyCode, modifiers};
    return 0;
  }
  void ungrab() override { state_->grabbed.reset(); }
  void setOnPress(std::function<void()> onPress) override { state_->onPress = std::move(onPress); }
  std::uint32_t keyDownCount() override { return state_->count; }
  std::optional<std::uint16_t> keyCodeOfScanCode(std::uint32_t) override { return std::nullopt; }
  void bell() override { ++state_->bells; }
  int fileDescriptor() const override { return -1; }
  void dispatch() override {}

 private:
  std::shared_ptr<HotKeysState> state_;
};

const std::pair<std::uint16_t, std::uint32_t> kOptionSpaceGrab{49, platform::kHotKeyAlt};

// A menu bar with a few keyed commands ("New Chat" Ctrl+N, "New Family Chat" Shift+Ctrl+N as an
// upper-case key, "Attach Files..." written with three dots, "Find…" in a submenu) and the quick
// chat's own item.
class FewCommands final : public MacMenuKeyEquivalents {
 public:
  std::optional<std::vector<MacMenuItemKeys>> mainMenu() const override {
    return std::vector<MacMenuItemKeys>{
        {"File", "", 0, {{"New Chat", "n", kCommand, {}}, {"New Family Chat", "N", kCommand, {}}, {"Attach Files...", "a", kShift | kCommand, {}},
                  {"Quick Chat", " ", kOption, {}}}},
        {"Edit", "", 0, {{"Find", "", 0, {{"Find…", "f", kCommand, {}}}}}},
    };
  }
};

class MacQuickChatShortcutTest : public ::testing::Test {
 protected:
  MacQuickChatShortcutTest()
      : folder_(fs::temp_directory_path() / ("quick-chat-shortcut-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder_);
    defaults_ = platform::SettingsStore::openFile(folder_ / "suite.json");
    window_.resize(200, 100);
    window_.show();
    EXPECT_TRUE(platform::uitest::activate(&window_));
  }
  ~MacQuickChatShortcutTest() override { fs::remove_all(folder_); }

  std::shared_ptr<platform::SettingsStore> reopened() const { return platform::SettingsStore::openFile(folder_ / "suite.json"); }

  std::unique_ptr<MacQuickChatShortcut> make(std::optional<std::string> bundle = kReleaseBundleIdentifier) {
    return std::make_unique<MacQuickChatShortcut>(defaults_, std::make_unique<ScriptedHotKeys>(hotKeys_), std::move(bundle),
                                                  std::make_shared<FewCommands>());
  }
  std::unique_ptr<MacQuickChatShortcut> started(std::optional<std::string> bundle = kReleaseBundleIdentifier) {
    auto shortcut = make(std::move(bundle));
    shortcut->start([this] { ++presses_; });
    return shortcut;
  }
  void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window_, Qt::Key(key), modifiers); }

  fs::path folder_;
  std::shared_ptr<platform::SettingsStore> defaults_;
  std::shared_ptr<HotKeysState> hotKeys_ = std::make_shared<HotKeysState>();
  QQuickWindow window_;
  int presses_ = 0;
};

TEST(MacShortcutKeysTest, DisplayTextSpokenNamesAndModifierMasks) {
  struct Case {
    MacShortcutKeys keys;
    const char* display;
    std::uint32_t carbon;
  };
  const std::vector<Case> cases{
      // Command is Ctrl, Option Alt and Control Super; Shift, Ctrl, Alt, Super in that order.
      {{49, " ", kOption}, "Alt+Space", 0x800},
      {{49, " ", kControl | kOption}, "Alt+Super+Space", 0x1800},
      {{40, "k", kCommand}, "Ctrl+K", 0x100},
      {{96, "\xef\x9c\x88", 0}, "F5", 0},
      {{96, "\xef\x9c\x88", kOption}, "Alt+F5", 0x800},
      {{90, "\xef\x9c\x97", 0}, "F20", 0},
      {{36, "\r", kShift | kCommand}, "Shift+Ctrl+Return", 0x300},
      {{53, "\x1b", kOption}, "Alt+Escape", 0x800},
      {{51, "\x7f", kCommand}, "Ctrl+Backspace", 0x100},
      {{0, "a", kShift | kCommand}, "Shift+Ctrl+A", 0x300},
      {{126, "\xef\x9c\x80", kControl | kOption | kShift | kCommand}, "Shift+Ctrl+Alt+Super+Up", 0x1B00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.keys.displayText(), QString::fromUtf8(c.display));
    EXPECT_EQ(c.keys.modifierNames(), QString::fromUtf8(c.display)) << "a screen reader reads the same names";
    EXPECT_EQ(MacShortcutKeys::carbonModifiers(c.keys.modifierFlags), c.carbon);
  }
  EXPECT_EQ(MacShortcutKeys::keyboardModifiers(kControl | kOption | kShift | kCommand),
            platform::kHotKeySuper | platform::kHotKeyAlt | platform::kHotKeyShift | platform::kHotKeyControl);
  EXPECT_EQ((MacShortcutKeys{40, "k", kCommand | kShift}.menuShortcut()),
            (MacMenuKeyEquivalent{QStringLiteral("k"), kCommand | kShift}));
  EXPECT_FALSE((MacShortcutKeys{10, "", kCommand}.menuShortcut()));
  EXPECT_EQ((MacShortcutKeys{49, " ", kOption}.keySequenceText()), QStringLiteral("Alt+Space"));
  EXPECT_EQ((MacShortcutKeys{40, "k", kControl | kCommand}.keySequenceText()), QStringLiteral("Meta+Ctrl+K"));
}

// The menus' keys, given in Qt's portable form, read as the recorder's keys and as a person
// reads them.
TEST(MacShortcutKeysTest, AMenusKeySequenceIsWrittenAsTheDesktopWritesIt) {
  struct Case {
    const char* sequence;
    std::optional<MacMenuKeyEquivalent> key;
    const char* text;
  };
  const std::vector<Case> cases{
      {"Ctrl+N", MacMenuKeyEquivalent{"n", kCommand}, "Ctrl+N"},
      {"Ctrl+Shift+N", MacMenuKeyEquivalent{"n", kShift | kCommand}, "Shift+Ctrl+N"},
      {"Ctrl+Meta+S", MacMenuKeyEquivalent{"s", kControl | kCommand}, "Ctrl+Super+S"},
      {"Ctrl+Alt+Space", MacMenuKeyEquivalent{" ", kOption | kCommand}, "Ctrl+Alt+Space"},
      {"Ctrl+Backspace", MacMenuKeyEquivalent{"\x7f", kCommand}, "Ctrl+Backspace"},
      {"Ctrl++", MacMenuKeyEquivalent{"+", kCommand}, "Ctrl++"},
      {"Ctrl+,", MacMenuKeyEquivalent{",", kCommand}, "Ctrl+,"},
      {"Ctrl+[", MacMenuKeyEquivalent{"[", kCommand}, "Ctrl+["},
      {"Alt+F5", MacMenuKeyEquivalent{QString::fromUtf8("\xef\x9c\x88"), kOption}, "Alt+F5"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(macMenuKeyEquivalent(QString::fromUtf8(c.sequence)), c.key);
    EXPECT_EQ(macKeySequenceText(QString::fromUtf8(c.sequence)), QString::fromUtf8(c.text));
  }
}

TEST(MacShortcutKeysTest, TheStoredFormHasExactlyItsThreeKeys) {
  const MacShortcutKeys optionSpace{49, " ", kOption};
  EXPECT_EQ(nlohmann::json::parse(optionSpace.toJson()),
            nlohmann::json::parse(R"({"keyCode":49,"character":" ","modifierFlags":524288})"));
  EXPECT_EQ(MacShortcutKeys::fromJson(R"({"modifierFlags":786432,"character":" ","keyCode":49})"),
            (MacShortcutKeys{49, " ", kControl | kOption}));
  for (const char* refused : {R"({"keyCode":49,"modifierFlags":524288})", R"({"keyCode":"49","character":" ","modifierFlags":1})",
                              R"({"keyCode":70000,"character":" ","modifierFlags":1})", "[]", "not json", ""}) {
    EXPECT_FALSE(MacShortcutKeys::fromJson(refused)) << refused;
  }
}

TEST(MacMenuConflictTest, ASubmenuComesFirstAndAnUpperCaseKeyImpliesShift) {
  const std::vector<MacMenuItemKeys> menu{
      {"File", "", 0, {{"New Chat", "n", kCommand, {}}, {"New Family Chat", "N", kCommand, {}}, {"Quick Chat", "k", kCommand, {}}}},
      {"Edit", "e", kCommand, {{"Find…", "e", kCommand, {}}}},
  };
  struct Case {
    const char* character;
    std::uint64_t flags;
    std::optional<QString> title;
  };
  for (const Case& c : {Case{"n", kCommand, QStringLiteral("New Chat")}, Case{"n", kShift | kCommand, QStringLiteral("New Family Chat")},
                        Case{"n", kOption | kCommand, std::nullopt}, Case{"k", kCommand, std::nullopt},
                        Case{"e", kCommand, QStringLiteral("Find…")}}) {
    SCOPED_TRACE(c.character);
    const auto found = findMenuConflict(QString::fromUtf8(c.character), c.flags, QStringLiteral("Quick Chat"), menu);
    EXPECT_EQ(found ? std::optional<QString>(found->title) : std::nullopt, c.title);
  }
}

// A Qt Quick Controls menu bar read as the recorder compares with it: each menu's entries in
// order with their titles, the keys of the entries that have one, and a submenu's own entries;
// nothing once the bar is gone.
TEST(MacMenuConflictTest, AMenuBarsEntriesAreReadWithTheirKeys) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Shell
MenuBar {
    Menu {
        title: "File"
        MacMenuEntry { text: "New Chat"; keys: "Ctrl+N" }
        MacMenuEntry { text: "New Family Chat"; keys: "Ctrl+Shift+N" }
        MenuSeparator { }
        MenuItem { text: "Connectors…" }
    }
    Menu {
        title: "Edit"
        Menu {
            title: "Find"
            MacMenuEntry { text: "Find…"; keys: "Ctrl+F" }
        }
    }
}
)",
                    QUrl());
  std::unique_ptr<QObject> bar(component.create());
  ASSERT_NE(bar, nullptr) << component.errorString().toStdString();
  const MacMenuBarKeys keys(bar.get());
  const auto menu = keys.mainMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 2u);
  EXPECT_EQ(menu->at(0).title, QStringLiteral("File"));
  ASSERT_EQ(menu->at(0).submenu.size(), 4u);
  const MacMenuItemKeys& familyChat = menu->at(0).submenu.at(1);
  EXPECT_EQ(familyChat.title, QStringLiteral("New Family Chat"));
  EXPECT_EQ(familyChat.keyEquivalent, QStringLiteral("n"));
  EXPECT_EQ(familyChat.modifierMask, kShift | kCommand);
  EXPECT_TRUE(menu->at(0).submenu.at(3).keyEquivalent.isEmpty());
  ASSERT_EQ(menu->at(1).submenu.size(), 1u);
  EXPECT_EQ(menu->at(1).submenu.at(0).title, QStringLiteral("Find"));
  ASSERT_EQ(menu->at(1).submenu.at(0).submenu.size(), 1u);
  EXPECT_EQ(menu->at(1).submenu.at(0).submenu.at(0).title, QStringLiteral("Find…"));

  const auto found = findMenuConflict(QStringLiteral("f"), kCommand, MacQuickChatShortcut::menuTitle(), *menu);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, QStringLiteral("Find…"));
  EXPECT_FALSE(findMenuConflict(QStringLiteral("f"), kShift | kCommand, MacQuickChatShortcut::menuTitle(), *menu));
  bar.reset();
  EXPECT_FALSE(keys.mainMenu()) << "no menu bar, no main menu";
}

TEST_F(MacQuickChatShortcutTest, TheDefaultFollowsTheBundleAndIsNotWritten) {
  struct Case {
    std::optional<std::string> bundle;
    const char* display;
    std::uint32_t grabbed;
  };
  for (const Case& c : {Case{kReleaseBundleIdentifier, "Alt+Space", platform::kHotKeyAlt},
                        Case{"ai.vorlaapp.vorla.dev", "Alt+Super+Space", platform::kHotKeyAlt | platform::kHotKeySuper},
                        Case{std::nullopt, "Alt+Super+Space", platform::kHotKeyAlt | platform::kHotKeySuper}}) {
    SCOPED_TRACE(c.display);
    hotKeys_->grabbed.reset();
    auto shortcut = make(c.bundle);
    EXPECT_EQ(shortcut->displayText(), QString::fromUtf8(c.display));
    EXPECT_FALSE(hotKeys_->grabbed) << "nothing registers before start";
    shortcut->start([] {});
    EXPECT_EQ(hotKeys_->grabbed, (std::pair<std::uint16_t, std::uint32_t>{49, c.grabbed}));
    EXPECT_TRUE(reopened()->keys().empty());
  }
}

TEST_F(MacQuickChatShortcutTest, TheStoredStateDecidesTheCombination) {
  struct Case {
    const char* name;
    std::optional<std::string> json;
    std::optional<bool> off;
    QString display;
  };
  const std::vector<Case> cases{
      {"stored", R"({"keyCode":40,"character":"k","modifierFlags":1048576})", std::nullopt, "Ctrl+K"},
      {"without a character", R"({"keyCode":40,"modifierFlags":1048576})", false, "Alt+Space"},
      {"not JSON", "{", std::nullopt, "Alt+Space"},
      {"off over a stored one", R"({"keyCode":40,"character":"k","modifierFlags":1048576})", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults_->clear();
    hotKeys_->grabbed.reset();
    if (c.json) defaults_->putString(kQuickChatShortcutKey, *c.json);
    if (c.off) defaults_->putBoolean(kQuickChatShortcutOffKey, *c.off);
    auto shortcut = started();
    EXPECT_EQ(shortcut->displayText(), c.display);
    EXPECT_EQ(shortcut->hasKeys(), !c.display.isEmpty());
    EXPECT_EQ(hotKeys_->grabbed.has_value(), shortcut->hasKeys());
    EXPECT_EQ(shortcut->keySequence().isEmpty(), !shortcut->hasKeys()) << "no menu key while off";
  }
}

TEST_F(MacQuickChatShortcutTest, RecordingTakesAcceptableKeysAndStoresThem) {
  defaults_->putBoolean(kQuickChatShortcutOffKey, true);
  auto shortcut = started();
  shortcut->startRecording();
  EXPECT_TRUE(shortcut->isRecording());
  EXPECT_FALSE(hotKeys_->grabbed);

  type(Qt::Key_A, Qt::ShiftModifier);
  type(Qt::Key_A);
  EXPECT_EQ(hotKeys_->bells, 2) << "Shift alone, or no modifier, is not enough";
  EXPECT_TRUE(shortcut->isRecording());

  type(Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(shortcut->isRecording());
  EXPECT_EQ(shortcut->displayText(), QStringLiteral("Shift+Ctrl+K"));
  EXPECT_EQ(hotKeys_->grabbed, (std::pair<std::uint16_t, std::uint32_t>{40, platform::kHotKeyShift | platform::kHotKeyControl}));
  EXPECT_EQ(MacShortcutKeys::fromJson(reopened()->getString(kQuickChatShortcutKey).value_or("")),
            (MacShortcutKeys{40, "k", kShift | kCommand}));
  EXPECT_EQ(reopened()->getBoolean(kQuickChatShortcutOffKey), false);

  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* display;
  };
  for (const Case& c : {Case{Qt::Key_F5, Qt::NoModifier, "F5"}, Case{Qt::Key_F5, Qt::AltModifier, "Alt+F5"},
                        Case{Qt::Key_Space, Qt::AltModifier, "Alt+Space"},
                        Case{Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+Return"},
                        Case{Qt::Key_Escape, Qt::AltModifier, "Alt+Escape"},
                        Case{Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, "Alt+Super+K"}}) {
    SCOPED_TRACE(c.display);
    shortcut->startRecording();
    type(c.key, c.modifiers);
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_EQ(shortcut->displayText(), QString::fromUtf8(c.display));
    EXPECT_FALSE(shortcut->hasProblem());
  }
}

TEST_F(MacQuickChatShortcutTest, EscapeRepeatsAndClicksLeaveTheCombination) {
  auto shortcut = started();
  shortcut->startRecording();
  type(Qt::Key_Escape);
  EXPECT_FALSE(shortcut->isRecording());
  EXPECT_EQ(hotKeys_->grabbed, kOptionSpaceGrab) << "the old combination is held again";

  shortcut->startRecording();
  hotKeys_->count = 7;
  shortcut->apply(MacRecordedKey{40, "k", kCommand, true});
  EXPECT_TRUE(shortcut->isRecording()) << "a repeat is ignored";
  shortcut->checkSystemConflict();
  EXPECT_FALSE(shortcut->hasProblem()) << "but the repeat's press was seen";

  QTest::mouseClick(&window_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(shortcut->isRecording());
  EXPECT_EQ(shortcut->displayText(), QStringLiteral("Alt+Space"));
  EXPECT_TRUE(reopened()->keys().empty());
}

TEST_F(MacQuickChatShortcutTest, AMenuCommandsCombinationIsRefused) {
  auto shortcut = started();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* problem;
  };
  for (const Case& c : {Case{Qt::Key_N, Qt::ControlModifier, "Vorla uses Ctrl+N for New Chat. Try a different shortcut."},
                        Case{Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier,
                             "Vorla uses Shift+Ctrl+N for New Family Chat. Try a different shortcut."},
                        Case{Qt::Key_F, Qt::ControlModifier, "Vorla uses Ctrl+F for Find. Try a different shortcut."},
                        Case{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
                             "Vorla uses Shift+Ctrl+A for Attach Files. Try a different shortcut."}}) {
    SCOPED_TRACE(c.problem);
    shortcut->startRecording();
    type(c.key, c.modifiers);
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_EQ(shortcut->problem(), QString::fromUtf8(c.problem));
    EXPECT_EQ(shortcut->displayText(), QStringLiteral("Alt+Space"));
    EXPECT_EQ(hotKeys_->grabbed, kOptionSpaceGrab);
    shortcut->clearProblem();
  }
  shortcut->startRecording();
  type(Qt::Key_Space, Qt::AltModifier);
  EXPECT_FALSE(shortcut->hasProblem()) << "the Quick Chat item never conflicts";
}

TEST_F(MacQuickChatShortcutTest, ARefusedRegistrationPutsTheOldCombinationBack) {
  auto sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scoped(sink);
  hotKeys_->heldElsewhere.insert({40, platform::kHotKeySuper | platform::kHotKeyAlt});
  auto shortcut = started();
  shortcut->startRecording();
  type(Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
  EXPECT_EQ(shortcut->problem(), QStringLiteral("Alt+Super+K can’t be used on this computer. Try a different shortcut."));
  EXPECT_EQ(shortcut->displayText(), QStringLiteral("Alt+Space"));
  EXPECT_EQ(hotKeys_->grabbed, kOptionSpaceGrab);
  EXPECT_TRUE(reopened()->keys().empty());
  EXPECT_EQ(sink->records(), (std::vector<platform::LogRecord>{{"ai.vorlaapp.vorla.macos", "QuickChat", platform::LogLevel::error,
                                                                "The quick chat shortcut could not be registered: 10"}}));
}

TEST_F(MacQuickChatShortcutTest, APressThatWentElsewhereEndsTheRecording) {
  auto shortcut = started();
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const std::vector<Case> cases{
      {"all modifiers released", [&] { QTest::keyRelease(&window_, Qt::Key_Alt); }},
      {"another window took the focus", [&] {
         QQuickWindow other;
         other.show();
         EXPECT_TRUE(platform::uitest::activate(&other));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::uitest::activate(&window_));
    shortcut->startRecording();
    QTest::keyPress(&window_, Qt::Key_Alt);
    QTest::keyRelease(&window_, Qt::Key_Alt);
    EXPECT_TRUE(shortcut->isRecording()) << "every press reached the recorder";
    hotKeys_->count += 2;  // a combination taken by another program
    c.check();
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_EQ(shortcut->problem(), QStringLiteral("The desktop or another app already uses that shortcut. Try a different one."));
    EXPECT_EQ(hotKeys_->grabbed, kOptionSpaceGrab);
    shortcut->clearProblem();
  }
}

TEST_F(MacQuickChatShortcutTest, ClearingLastsAndStartOnlyReplacesTheAction) {
  defaults_->putString(kQuickChatShortcutKey, R"({"keyCode":40,"character":"k","modifierFlags":1048576})");
  auto shortcut = started();
  hotKeys_->onPress();
  EXPECT_EQ(presses_, 1);
  int later = 0;
  shortcut->start([&] { ++later; });
  hotKeys_->onPress();
  EXPECT_EQ(presses_, 1);
  EXPECT_EQ(later, 1);

  QSignalSpy keys(shortcut.get(), &MacQuickChatShortcut::keysChanged);
  shortcut->clear();
  EXPECT_FALSE(shortcut->hasKeys());
  EXPECT_FALSE(hotKeys_->grabbed);
  EXPECT_EQ(keys.count(), 1);
  shortcut.reset();
  auto relaunched = started();
  EXPECT_FALSE(relaunched->hasKeys());
  EXPECT_FALSE(hotKeys_->grabbed);
  EXPECT_TRUE(reopened()->contains(kQuickChatShortcutKey)) << "the combination stays stored";
}

#ifdef VORLA_XVFB
// Over a private X server: another client holds Alt+Super+K.
TEST_F(MacQuickChatShortcutTest, AnotherClientsGrabOnAPrivateDisplay) {
  platform::testing::PrivateXvfb xvfb{VORLA_XVFB};
  platform::testing::XKeyboardClient other{xvfb.display()};
  ASSERT_TRUE(other.grab(0x6b, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  other.sync();
  auto hotKeys = platform::openX11HotKeys(xvfb.display().c_str());
  ASSERT_TRUE(hotKeys);
  platform::GlobalHotKeys* display = hotKeys.get();
  MacQuickChatShortcut shortcut(defaults_, std::move(hotKeys), kReleaseBundleIdentifier, nullptr);
  shortcut.start([this] { ++presses_; });

  shortcut.startRecording();
  shortcut.apply(MacRecordedKey{40, "k", kControl | kOption, false});
  EXPECT_EQ(shortcut.problem(), QStringLiteral("Alt+Super+K can’t be used on this computer. Try a different shortcut."));
  other.type({0xffe9}, 0x20);  // Alt+Space: the old combination answers again
  display->keyDownCount();
  display->dispatch();
  EXPECT_EQ(presses_, 1);

  shortcut.clearProblem();
  shortcut.startRecording();
  other.type({0xffeb, 0xffe9}, 0x6b);  // the other client takes the press
  shortcut.checkSystemConflict();
  EXPECT_EQ(shortcut.problem(), QStringLiteral("The desktop or another app already uses that shortcut. Try a different one."));
  EXPECT_FALSE(shortcut.isRecording());
}
#endif

}  // namespace
}  // namespace vorla::app::mac_quick_chat_shortcut_test
