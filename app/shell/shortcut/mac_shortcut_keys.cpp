/*
 * Converts one key combination between the forms the shortcut code needs: Mac key codes with
 * modifier flags, Qt keys, display text, menu equivalents, JSON and hot-key masks. A key code
 * reaches Qt through the keysym in the platform's key table, and the way back searches that same
 * conversion, so the two directions agree. Text made from a Qt sequence and text made from a
 * stored shortcut meet in the same naming functions. Nothing here keeps state between calls.
 */
#include "app/shell/shortcut/mac_shortcut_keys.hpp"

#include <QKeySequence>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "platform/hotkey/global_hot_key.hpp"
#include "platform/hotkey/key_codes.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

// Joins a surrogate pair, so a character above U+FFFF is not cut in half. Empty text gives 0,
// which is outside the function-key range.
char32_t firstScalar(const std::string& character) {
  const QString text = QString::fromStdString(character);
  if (text.isEmpty()) return 0;
  return text.at(0).isHighSurrogate() && text.size() > 1 ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                                                         : text.at(0).unicode();
}

// The range holds twenty characters, from F1 at 0xF704 to F20 at 0xF717.
bool isFunctionKeyCharacter(char32_t scalar) { return scalar >= 0xF704 && scalar <= 0xF717; }

}  // namespace

int macQtKey(std::uint16_t keyCode) {
  const auto entry = platform::keyCodeEntry(keyCode);
  if (!entry) return 0;
  const std::uint32_t keysym = entry->keysym;
  // A printable ASCII keysym equals its character code, and Qt numbers letters by their upper
  // case: 'a' (0x61) becomes 0x41, which is Qt::Key_A.
  if (keysym >= 0x20 && keysym < 0x7f) return static_cast<int>(QChar(static_cast<char16_t>(keysym)).toUpper().unicode());
  // Function keys are consecutive in both numberings: keysym 0xffc2 is 4 past 0xffbe and gives
  // Qt::Key_F5.
  if (keysym >= 0xffbe && keysym <= 0xffd1) return Qt::Key_F1 + static_cast<int>(keysym - 0xffbe);
  // Keypad digits give the same Qt keys as the ordinary digits, so the result no longer tells the
  // two apart.
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return Qt::Key_0 + static_cast<int>(keysym - 0xffb0);
  switch (keysym) {
    case 0xff0d: return Qt::Key_Return;
    case 0xff8d: return Qt::Key_Enter;
    case 0xff09: return Qt::Key_Tab;
    case 0xff08: return Qt::Key_Backspace;
    case 0xff1b: return Qt::Key_Escape;
    case 0xffff: return Qt::Key_Delete;
    case 0xff50: return Qt::Key_Home;
    case 0xff57: return Qt::Key_End;
    case 0xff55: return Qt::Key_PageUp;
    case 0xff56: return Qt::Key_PageDown;
    case 0xff51: return Qt::Key_Left;
    case 0xff53: return Qt::Key_Right;
    case 0xff52: return Qt::Key_Up;
    case 0xff54: return Qt::Key_Down;
    case 0xff6a: return Qt::Key_Help;
    case 0xff0b: return Qt::Key_Clear;
    case 0xffae: return Qt::Key_Period;
    case 0xffaa: return Qt::Key_Asterisk;
    case 0xffab: return Qt::Key_Plus;
    case 0xffad: return Qt::Key_Minus;
    case 0xffaf: return Qt::Key_Slash;
    case 0xffbd: return Qt::Key_Equal;
    default: return 0;
  }
}

// Several key codes can share one Qt key, and the ascending scan settles on the lowest. Zero is
// refused first because macQtKey returns 0 for a code it cannot convert, which the scan would
// otherwise take as a match.
std::optional<std::uint16_t> macKeyCodeOfQtKey(int qtKey) {
  if (qtKey == 0) return std::nullopt;
  for (std::uint16_t code = 0; code < 128; ++code) {
    if (macQtKey(code) == qtKey) return code;
  }
  return std::nullopt;
}

QString macKeyName(std::uint16_t keyCode, const std::string& character) {
  const char32_t scalar = firstScalar(character);
  // The character decides before the key code is looked at: 0xF708 - 0xF703 = 5 gives "F5".
  if (isFunctionKeyCharacter(scalar)) return QStringLiteral("F%1").arg(scalar - 0xF703);
  const auto named = [](const char* name) { return platform::localized(name, QString::fromUtf8(name)); };
  switch (keyCode) {
    case 36: return named("Return");
    case 76: return named("Enter");
    case 48: return named("Tab");
    case 49: return named("Space");
    case 51: return named("Backspace");
    case 53: return named("Escape");
    case 115: return named("Home");
    case 116: return named("Page Up");
    case 117: return named("Delete");
    case 119: return named("End");
    case 121: return named("Page Down");
    case 123: return named("Left");
    case 124: return named("Right");
    case 125: return named("Down");
    case 126: return named("Up");
    default: return QString::fromStdString(character).toUpper();
  }
}

QString macKeyText(std::uint64_t modifierFlags, const QString& keyName) {
  QStringList parts;
  if (modifierFlags & kShiftFlag) parts << platform::localized("Shift", QStringLiteral("Shift"));
  if (modifierFlags & kCommandFlag) parts << platform::localized("Ctrl", QStringLiteral("Ctrl"));
  if (modifierFlags & kOptionFlag) parts << platform::localized("Alt", QStringLiteral("Alt"));
  if (modifierFlags & kControlFlag) parts << platform::localized("Super", QStringLiteral("Super"));
  parts << keyName;
  return parts.join(QLatin1Char('+'));
}

namespace {

struct SequenceKey {
  int qtKey = 0;
  std::uint64_t flags = 0;
};

// Reads the first chord only; later ones in a multi-chord sequence are dropped. Qt's Control
// becomes the Command flag, so "Ctrl+Shift+N" gives Qt::Key_N with 0x100000 | 0x20000 = 0x120000.
std::optional<SequenceKey> firstKeyOf(const QString& portableSequence) {
  const QKeySequence sequence = QKeySequence::fromString(portableSequence, QKeySequence::PortableText);
  if (sequence.isEmpty()) return std::nullopt;
  const QKeyCombination combination = sequence[0];
  const int key = static_cast<int>(combination.key());
  if (key == 0 || key == Qt::Key_unknown) return std::nullopt;
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  std::uint64_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= kShiftFlag;
  if (modifiers & Qt::ControlModifier) flags |= kCommandFlag;
  if (modifiers & Qt::AltModifier) flags |= kOptionFlag;
  if (modifiers & Qt::MetaModifier) flags |= kControlFlag;
  return SequenceKey{key, flags};
}

}  // namespace

std::optional<MacMenuKeyEquivalent> macMenuKeyEquivalent(const QString& portableSequence) {
  const auto key = firstKeyOf(portableSequence);
  if (!key) return std::nullopt;
  QString character;
  if (const auto code = macKeyCodeOfQtKey(key->qtKey)) {
    if (const auto entry = platform::keyCodeEntry(*code)) character = QString::fromUtf8(entry->character);
  }
  // Reached when no key code has the Qt key or its table entry has no character. Qt's name for the
  // key then stands in, so the result can be longer than one character.
  if (character.isEmpty()) character = QKeySequence(key->qtKey).toString(QKeySequence::PortableText).toLower();
  return MacMenuKeyEquivalent{character, key->flags};
}

QString macKeySequenceText(const QString& portableSequence) {
  const auto key = firstKeyOf(portableSequence);
  if (!key) return {};
  // Going through the key code gives a menu's key the same name as a recorded shortcut on that
  // key; Qt's native name serves only keys without a code.
  if (const auto code = macKeyCodeOfQtKey(key->qtKey)) {
    if (const auto entry = platform::keyCodeEntry(*code)) return macKeyText(key->flags, macKeyName(*code, entry->character));
  }
  return macKeyText(key->flags, QKeySequence(key->qtKey).toString(QKeySequence::NativeText));
}

QString MacShortcutKeys::displayText() const { return macKeyText(modifierFlags, macKeyName(keyCode, character)); }

QString MacShortcutKeys::modifierNames() const { return displayText(); }

std::optional<MacMenuKeyEquivalent> MacShortcutKeys::menuShortcut() const {
  const QString text = QString::fromStdString(character);
  if (text.isEmpty()) return std::nullopt;
  // A character above U+FFFF takes two UTF-16 units, and both must be kept for it to equal a
  // menu's character.
  const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  // Equivalents compare by plain equality, so a flag bit outside the four modifiers would hide a
  // match if it stayed in.
  return MacMenuKeyEquivalent{text.left(length), modifierFlags & kShortcutModifierMask};
}

QString MacShortcutKeys::keySequenceText() const {
  if (character.empty()) return {};
  const int key = macQtKey(keyCode);
  // Without this, a key unknown to Qt would yield a sequence of bare modifiers.
  if (key == 0) return {};
  int modifiers = 0;
  if (modifierFlags & kCommandFlag) modifiers |= Qt::ControlModifier;
  if (modifierFlags & kOptionFlag) modifiers |= Qt::AltModifier;
  if (modifierFlags & kControlFlag) modifiers |= Qt::MetaModifier;
  if (modifierFlags & kShiftFlag) modifiers |= Qt::ShiftModifier;
  return QKeySequence(modifiers | key).toString(QKeySequence::PortableText);
}

// The character must be valid UTF-8, because dump() throws on text that is not.
std::string MacShortcutKeys::toJson() const {
  return nlohmann::json{{"keyCode", keyCode}, {"character", character}, {"modifierFlags", modifierFlags}}.dump();
}

std::optional<MacShortcutKeys> MacShortcutKeys::fromJson(const std::string& json) {
  // With exceptions switched off, malformed text parses to a discarded value, which fails the
  // object test below just as an array or a number does.
  const auto value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto keyCode = value.find("keyCode");
  const auto character = value.find("character");
  const auto flags = value.find("modifierFlags");
  if (keyCode == value.end() || character == value.end() || flags == value.end()) return std::nullopt;
  // Negative numbers and fractions are refused here as well, since neither is stored as an
  // unsigned integer. Extra members are ignored.
  if (!keyCode->is_number_unsigned() || !character->is_string() || !flags->is_number_unsigned()) return std::nullopt;
  // Checked before narrowing to 16 bits, which would wrap: 65585 would turn into 49, the code of
  // Space.
  if (keyCode->get<std::uint64_t>() > 0xFFFF) return std::nullopt;
  return MacShortcutKeys{keyCode->get<std::uint16_t>(), character->get<std::string>(), flags->get<std::uint64_t>()};
}

// Control+Option, 0x40000 | 0x80000, gives 0x1000 | 0x800 = 0x1800; other bits are ignored.
std::uint32_t MacShortcutKeys::carbonModifiers(std::uint64_t modifierFlags) {
  std::uint32_t mask = 0;
  if (modifierFlags & kControlFlag) mask |= 0x1000;
  if (modifierFlags & kOptionFlag) mask |= 0x800;
  if (modifierFlags & kShiftFlag) mask |= 0x200;
  if (modifierFlags & kCommandFlag) mask |= 0x100;
  return mask;
}

// The pairing must stay the same as in macKeyText and keySequenceText, or the keys shown would
// differ from the keys grabbed.
std::uint32_t MacShortcutKeys::keyboardModifiers(std::uint64_t modifierFlags) {
  std::uint32_t mask = 0;
  if (modifierFlags & kCommandFlag) mask |= platform::kHotKeyControl;
  if (modifierFlags & kOptionFlag) mask |= platform::kHotKeyAlt;
  if (modifierFlags & kControlFlag) mask |= platform::kHotKeySuper;
  if (modifierFlags & kShiftFlag) mask |= platform::kHotKeyShift;
  return mask;
}

}  // namespace vorla::app
