#include "platform/hotkey/key_codes.hpp"

#include <array>

namespace platform {
namespace {

constexpr std::array kKeys{
    KeyCodeEntry{0, 0x61, "a"}, KeyCodeEntry{1, 0x73, "s"}, KeyCodeEntry{2, 0x64, "d"}, KeyCodeEntry{3, 0x66, "f"},
    KeyCodeEntry{4, 0x68, "h"}, KeyCodeEntry{5, 0x67, "g"}, KeyCodeEntry{6, 0x7a, "z"}, KeyCodeEntry{7, 0x78, "x"},
    KeyCodeEntry{8, 0x63, "c"}, KeyCodeEntry{9, 0x76, "v"}, KeyCodeEntry{11, 0x62, "b"}, KeyCodeEntry{12, 0x71, "q"},
    KeyCodeEntry{13, 0x77, "w"}, KeyCodeEntry{14, 0x65, "e"}, KeyCodeEntry{15, 0x72, "r"}, KeyCodeEntry{16, 0x79, "y"},
    KeyCodeEntry{17, 0x74, "t"}, KeyCodeEntry{18, 0x31, "1"}, KeyCodeEntry{19, 0x32, "2"}, KeyCodeEntry{20, 0x33, "3"},
    KeyCodeEntry{21, 0x34, "4"}, KeyCodeEntry{22, 0x36, "6"}, KeyCodeEntry{23, 0x35, "5"}, KeyCodeEntry{24, 0x3d, "="},
    KeyCodeEntry{25, 0x39, "9"}, KeyCodeEntry{26, 0x37, "7"}, KeyCodeEntry{27, 0x2d, "-"}, KeyCodeEntry{28, 0x38, "8"},
    KeyCodeEntry{29, 0x30, "0"}, KeyCodeEntry{30, 0x5d, "]"}, KeyCodeEntry{31, 0x6f, "o"}, KeyCodeEntry{32, 0x75, "u"},
    KeyCodeEntry{33, 0x5b, "["}, KeyCodeEntry{34, 0x69, "i"}, KeyCodeEntry{35, 0x70, "p"}, KeyCodeEntry{36, 0xff0d, "\r"},
    KeyCodeEntry{37, 0x6c, "l"}, KeyCodeEntry{38, 0x6a, "j"}, KeyCodeEntry{39, 0x27, "'"}, KeyCodeEntry{40, 0x6b, "k"},
    KeyCodeEntry{41, 0x3b, ";"}, KeyCodeEntry{42, 0x5c, "\\"}, KeyCodeEntry{43, 0x2c, ","}, KeyCodeEntry{44, 0x2f, "/"},
    KeyCodeEntry{45, 0x6e, "n"}, KeyCodeEntry{46, 0x6d, "m"}, KeyCodeEntry{47, 0x2e, "."}, KeyCodeEntry{48, 0xff09, "\t"},
    KeyCodeEntry{49, 0x20, " "}, KeyCodeEntry{50, 0x60, "`"}, KeyCodeEntry{51, 0xff08, "\x7f"},
    KeyCodeEntry{53, 0xff1b, "\x1b"},
    // The keypad.
    KeyCodeEntry{65, 0xffae, "."}, KeyCodeEntry{67, 0xffaa, "*"}, KeyCodeEntry{69, 0xffab, "+"},
    KeyCodeEntry{71, 0xff0b, "\xef\x9c\xb9"}, KeyCodeEntry{75, 0xffaf, "/"}, KeyCodeEntry{76, 0xff8d, "\x03"},
    KeyCodeEntry{78, 0xffad, "-"}, KeyCodeEntry{81, 0xffbd, "="}, KeyCodeEntry{82, 0xffb0, "0"},
    KeyCodeEntry{83, 0xffb1, "1"}, KeyCodeEntry{84, 0xffb2, "2"}, KeyCodeEntry{85, 0xffb3, "3"},
    KeyCodeEntry{86, 0xffb4, "4"}, KeyCodeEntry{87, 0xffb5, "5"}, KeyCodeEntry{88, 0xffb6, "6"},
    KeyCodeEntry{89, 0xffb7, "7"}, KeyCodeEntry{91, 0xffb8, "8"}, KeyCodeEntry{92, 0xffb9, "9"},
    // The function keys F1 to F20 (X's F1 is 0xffbe, F20 0xffd1) read U+F704 to U+F717.
    KeyCodeEntry{122, 0xffbe, "\xef\x9c\x84"}, KeyCodeEntry{120, 0xffbf, "\xef\x9c\x85"},
    KeyCodeEntry{99, 0xffc0, "\xef\x9c\x86"}, KeyCodeEntry{118, 0xffc1, "\xef\x9c\x87"},
    KeyCodeEntry{96, 0xffc2, "\xef\x9c\x88"}, KeyCodeEntry{97, 0xffc3, "\xef\x9c\x89"},
    KeyCodeEntry{98, 0xffc4, "\xef\x9c\x8a"}, KeyCodeEntry{100, 0xffc5, "\xef\x9c\x8b"},
    KeyCodeEntry{101, 0xffc6, "\xef\x9c\x8c"}, KeyCodeEntry{109, 0xffc7, "\xef\x9c\x8d"},
    KeyCodeEntry{103, 0xffc8, "\xef\x9c\x8e"}, KeyCodeEntry{111, 0xffc9, "\xef\x9c\x8f"},
    KeyCodeEntry{105, 0xffca, "\xef\x9c\x90"}, KeyCodeEntry{107, 0xffcb, "\xef\x9c\x91"},
    KeyCodeEntry{113, 0xffcc, "\xef\x9c\x92"}, KeyCodeEntry{106, 0xffcd, "\xef\x9c\x93"},
    KeyCodeEntry{64, 0xffce, "\xef\x9c\x94"}, KeyCodeEntry{79, 0xffcf, "\xef\x9c\x95"},
    KeyCodeEntry{80, 0xffd0, "\xef\x9c\x96"}, KeyCodeEntry{90, 0xffd1, "\xef\x9c\x97"},
    // Help, Home, Page Up, Forward Delete, End, Page Down and the arrows.
    KeyCodeEntry{114, 0xff6a, "\xef\x9d\x86"}, KeyCodeEntry{115, 0xff50, "\xef\x9c\xa9"},
    KeyCodeEntry{116, 0xff55, "\xef\x9c\xac"}, KeyCodeEntry{117, 0xffff, "\xef\x9c\xa8"},
    KeyCodeEntry{119, 0xff57, "\xef\x9c\xab"}, KeyCodeEntry{121, 0xff56, "\xef\x9c\xad"},
    KeyCodeEntry{123, 0xff51, "\xef\x9c\x82"}, KeyCodeEntry{124, 0xff53, "\xef\x9c\x83"},
    KeyCodeEntry{125, 0xff54, "\xef\x9c\x81"}, KeyCodeEntry{126, 0xff52, "\xef\x9c\x80"},
};

}  // namespace

std::optional<KeyCodeEntry> keyCodeEntry(std::uint16_t keyCode) {
  for (const auto& entry : kKeys) {
    if (entry.keyCode == keyCode) return entry;
  }
  return std::nullopt;
}

std::optional<KeyCodeEntry> keyCodeEntryForKeysym(std::uint32_t keysym) {
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  for (const auto& entry : kKeys) {
    if (entry.keysym == keysym) return entry;
  }
  return std::nullopt;
}

}  // namespace platform
