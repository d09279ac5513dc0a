#pragma once
// One key combination of the quick chat: the key's code (49 is Space, 53 Escape), the
// characters it types without modifiers (lower-cased; empty when none) and the modifiers it is
// held with, reduced to Shift, Control, Option and Command. Stored as a JSON object with
// exactly "keyCode", "character" and "modifierFlags". On this desktop Command is the Ctrl key,
// Option the Alt key and Control the Super key.
//
// Every key shown to a person is written as this desktop writes it: the modifiers' names in the
// order Shift, Ctrl, Alt, Super, then the key's name, joined with "+" ("Ctrl+Alt+Space",
// "Shift+Ctrl+A", "Ctrl+Backspace"). `macKeyText` is that one form; the shortcut's texts, the
// menus' keys (`macKeySequenceText`, QML `MacKeyText.of`) and the spoken texts all use it.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vorla::app {

inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;
inline constexpr std::uint64_t kShortcutModifierMask = 0x1E0000;

inline constexpr std::uint16_t kSpaceKeyCode = 49;
inline constexpr std::uint16_t kEscapeKeyCode = 53;

// A menu item's key equivalent: one character and the modifiers it is held with.
struct MacMenuKeyEquivalent {
  QString character;
  std::uint64_t modifierFlags = 0;
  bool operator==(const MacMenuKeyEquivalent&) const = default;
};

struct MacShortcutKeys {
  std::uint16_t keyCode = 0;
  std::string character;
  std::uint64_t modifierFlags = 0;

  bool operator==(const MacShortcutKeys&) const = default;

  // The combination as this desktop writes it: "Alt+Space", "Ctrl+K", "Shift+Ctrl+Return", "F5".
  QString displayText() const;
  // The spoken form, the same words: a screen reader reads "Alt+Space" as the keys' names.
  QString modifierNames() const;
  // The first character with the modifiers; none when the key types nothing.
  std::optional<MacMenuKeyEquivalent> menuShortcut() const;
  // The same as Qt's portable key-sequence text ("Alt+Space", "Ctrl+Shift+K"); empty when none.
  QString keySequenceText() const;

  // The stored form; `fromJson` gives none for anything but an object with the three keys of
  // the right kinds.
  std::string toJson() const;
  static std::optional<MacShortcutKeys> fromJson(const std::string& json);

  // The mask of the original platform's hot-key modifiers (Control 0x1000, Option 0x800,
  // Shift 0x200, Command 0x100).
  static std::uint32_t carbonModifiers(std::uint64_t modifierFlags);
  // The grab's modifiers as this desktop's keyboard names them (platform/hotkey).
  static std::uint32_t keyboardModifiers(std::uint64_t modifierFlags);
};

// The name of a key: F1 to F20 by their characters, the names of Return, Tab, Backspace, Escape,
// the page keys and arrows ("Return", "Page Up", "Left"), "Space", else the character
// upper-cased.
QString macKeyName(std::uint16_t keyCode, const std::string& character);

// A key with its modifiers (the Shift, Control, Option and Command flags) as this desktop writes
// it: "Shift", "Ctrl" (Command), "Alt" (Option), "Super" (Control) in that order, then `keyName`,
// joined with "+".
QString macKeyText(std::uint64_t modifierFlags, const QString& keyName);

// The first key of a sequence in Qt's portable form ("Ctrl+Shift+N", "Ctrl+Meta+S") as a
// menu's key equivalent: the character its key types without modifiers and the flags (Ctrl is
// Command, Alt Option, Meta Control); none for an empty or unknown sequence.
std::optional<MacMenuKeyEquivalent> macMenuKeyEquivalent(const QString& portableSequence);
// The same sequence as this desktop writes it ("Ctrl+Shift+N" reads "Shift+Ctrl+N"); empty for
// an empty or unknown sequence.
QString macKeySequenceText(const QString& portableSequence);

// Qt's key (Qt::Key) of a stored key code, 0 when it has none; and the lowest key code of a
// Qt key, none when no key code has it.
int macQtKey(std::uint16_t keyCode);
std::optional<std::uint16_t> macKeyCodeOfQtKey(int qtKey);

}  // namespace vorla::app
