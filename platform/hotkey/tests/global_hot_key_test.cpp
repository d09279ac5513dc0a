/*
 * Checks the key code table in both directions, then drives the X11 hot keys against a real X
 * server. In the X11 tests one client, `keyboard`, fakes key events through XTest, the server
 * matches them against the grabs of `hotKeys`, and `settle` brings the outcome in, where the
 * callback raises `presses`. A count is therefore only meaningful after `settle`. The X11 part is
 * compiled only when VORLA_XVFB names the server program.
 */
#include "platform/hotkey/global_hot_key.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/hotkey/key_codes.hpp"
#include "platform/hotkey/testing/private_xvfb.hpp"

namespace platform::global_hot_key_test {
namespace {

constexpr std::uint32_t kAltL = 0xffe9, kControlL = 0xffe3, kSuperL = 0xffeb, kShiftL = 0xffe1;
// Printable Latin-1 symbols equal their character codes, so 0x6b is the unshifted k.
constexpr std::uint32_t kNumLock = 0xff7f, kCapsLock = 0xffe5, kSpace = 0x20, kKeyK = 0x6b, kF5 = 0xffc2;

TEST(HotKeyTable, KeysAndSymbolsMapBothWays) {
  struct Case {
    std::uint16_t keyCode;
    std::uint32_t keysym;
    std::string character;
  };
  // Each row is checked from key code to symbol and back, so two keys sharing one symbol would
  // fail on the way back.
  for (const Case& c : {Case{49, 0x20, " "}, Case{0, 0x61, "a"}, Case{40, 0x6b, "k"}, Case{36, 0xff0d, "\r"},
                        Case{53, 0xff1b, "\x1b"}, Case{122, 0xffbe, "\xef\x9c\x84"},
                        Case{96, 0xffc2, "\xef\x9c\x88"}, Case{90, 0xffd1, "\xef\x9c\x97"},
                        Case{126, 0xff52, "\xef\x9c\x80"}, Case{117, 0xffff, "\xef\x9c\xa8"}}) {
    SCOPED_TRACE(c.keyCode);
    const auto entry = keyCodeEntry(c.keyCode);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->keysym, c.keysym);
    EXPECT_EQ(entry->character, c.character);
    const auto back = keyCodeEntryForKeysym(c.keysym);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keyCode, c.keyCode);
  }
  // The capital's symbol 0x41 leads to the same key code as 0x61 in the table above.
  EXPECT_EQ(keyCodeEntryForKeysym('A')->keyCode, 0) << "Shift+A is the A key";
  EXPECT_FALSE(keyCodeEntry(10));
  EXPECT_FALSE(keyCodeEntryForKeysym(0xffe9)) << "a modifier key is no hot key";
}

TEST(HotKeyTable, FunctionKeysReadTheirPrivateCharactersInOrder) {
  // F1 to F20 in order: each one's character is one above the previous one's.
  std::uint32_t expected = 0xF704;
  for (std::uint32_t keysym = 0xffbe; keysym <= 0xffd1; ++keysym, ++expected) {
    const auto entry = keyCodeEntryForKeysym(keysym);
    ASSERT_TRUE(entry) << keysym;
    const std::string text = entry->character;
    ASSERT_EQ(text.size(), 3U);
    // Joins the payload bits of a three-byte UTF-8 sequence: ef 9c 84 gives 0xf000 | 0x700 | 0x04
    // = 0xf704.
    const std::uint32_t scalar = ((text[0] & 0x0f) << 12) | ((text[1] & 0x3f) << 6) | (text[2] & 0x3f);
    EXPECT_EQ(scalar, expected) << keysym;
  }
}

TEST(DesktopHotKeys, AWaylandSessionGrabsNothing) {
  const char* previous = std::getenv("WAYLAND_DISPLAY");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards `previous` only
  // tells whether the variable was set.
  const std::string saved = previous ? previous : "";
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  auto hotKeys = openDesktopHotKeys();
  // Put back before the checks, and unset if it was unset before, so later tests in this process
  // see the environment unchanged.
  if (previous) ::setenv("WAYLAND_DISPLAY", saved.c_str(), 1); else ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(hotKeys->grab(49, kHotKeyAlt), kHotKeyUnavailable);
  EXPECT_EQ(hotKeys->fileDescriptor(), -1);
  EXPECT_FALSE(openX11HotKeys(":not-a-display"));
}

#ifdef VORLA_XVFB
class X11HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotKeys = openX11HotKeys(xvfb.display().c_str());
    ASSERT_TRUE(hotKeys);
    hotKeys->setOnPress([this] { ++presses; });
  }
  // Every event the server sent before this call has been handled.
  void settle() {
    // The count is dropped here. `type` has already synced the pressing client, so the server has
    // processed its key events by now.
    hotKeys->keyDownCount();
    hotKeys->dispatch();
  }

  // Declaration order matters: the keyboard needs the running server's display name, and
  // destruction in reverse disconnects both clients before the server is ended.
  testing::PrivateXvfb xvfb{VORLA_XVFB};
  testing::XKeyboardClient keyboard{xvfb.display()};
  std::unique_ptr<GlobalHotKeys> hotKeys;
  int presses = 0;
};

TEST_F(X11HotKeysTest, TheGrabbedCombinationPressesWithTheLocksInAnyState) {
  // Key code 49 is the space key; grab answers 0 on success and otherwise an error code.
  ASSERT_EQ(hotKeys->grab(49, kHotKeyAlt), 0);
  keyboard.type({kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 1);

  keyboard.type({}, kSpace);
  keyboard.type({kControlL, kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 1) << "other combinations of the key are not the hot key";

  // A click on a lock key toggles it and the state lasts, so the rounds below run with Num Lock,
  // then both locks, then Caps Lock alone.
  keyboard.type({}, kNumLock);
  keyboard.type({kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 2) << "Num Lock on";
  keyboard.type({}, kCapsLock);
  keyboard.type({kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 3) << "Num Lock and Caps Lock on";
  keyboard.type({}, kNumLock);
  keyboard.type({kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 4) << "Caps Lock on";

  hotKeys->ungrab();
  keyboard.type({kAltL}, kSpace);
  settle();
  EXPECT_EQ(presses, 4);
}

TEST_F(X11HotKeysTest, ModifiersGrabAsTheKeyboardNamesThem) {
  struct Case {
    std::uint32_t modifiers;
    std::initializer_list<std::uint32_t> held;
  };
  // The rounds grab one combination after another with no ungrab between them, and `presses`
  // restarts at 0 for each.
  for (const Case& c : {Case{kHotKeyControl, {kControlL}}, Case{kHotKeySuper | kHotKeyAlt, {kSuperL, kAltL}},
                        Case{kHotKeyShift | kHotKeyControl, {kShiftL, kControlL}}}) {
    SCOPED_TRACE(c.modifiers);
    presses = 0;
    ASSERT_EQ(hotKeys->grab(40, c.modifiers), 0);
    keyboard.type(c.held, kKeyK);
    settle();
    EXPECT_EQ(presses, 1);
  }
  ASSERT_EQ(hotKeys->grab(96, 0), 0) << "F5 alone";
  presses = 0;
  keyboard.type({}, kF5);
  settle();
  EXPECT_EQ(presses, 1);
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsRefusedAndItsPressesStillCount) {
  testing::XKeyboardClient other{xvfb.display()};
  ASSERT_TRUE(other.grab(kKeyK, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  other.sync();

  EXPECT_EQ(hotKeys->grab(40, kHotKeySuper | kHotKeyAlt), 10) << "BadAccess";
  // Taken before the presses so that the difference covers only them: Super, Alt and K go down,
  // which makes 3, and releases do not count.
  const std::uint32_t before = hotKeys->keyDownCount();
  keyboard.type({kSuperL, kAltL}, kKeyK);
  settle();
  EXPECT_EQ(presses, 0) << "nothing of the refused grab stays";
  EXPECT_EQ(hotKeys->keyDownCount() - before, 3U) << "the presses the other client took are counted";

  EXPECT_EQ(hotKeys->grab(49, kHotKeyAlt), 0) << "another combination still grabs";
}

TEST_F(X11HotKeysTest, ScanCodesReadAsStoredKeyCodesWithoutModifiers) {
  // Some key of the keymap is K, read without Shift as the stored code of K.
  bool sawK = false;
  // X key codes lie between 8 and 255, which is also why 0 below must have no answer.
  for (std::uint32_t scan = 8; scan < 256; ++scan) {
    if (hotKeys->keyCodeOfScanCode(scan) == std::optional<std::uint16_t>(40)) sawK = true;
  }
  EXPECT_TRUE(sawK);
  EXPECT_FALSE(hotKeys->keyCodeOfScanCode(0));
}
#endif

}  // namespace
}  // namespace platform::global_hot_key_test
