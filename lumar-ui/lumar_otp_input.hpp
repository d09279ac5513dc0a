#pragma once
// The rules of the kit's six-digit code input: what is kept of a typed, pasted or set value,
// how the input reacts to a change of the code, which box is active and what assistive
// technologies hear. The view (LumarOTPInput.qml) applies them; a code is never logged, never
// put in an error text and never in an accessible text (a PIN's description says only how
// many digits there are). A PIN's field never holds its digits: it holds one mask character
// per digit (what assistive technologies may read of a password field), and each edit of it is
// read back into the PIN (`editedCode`).

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumar::ui {

enum class LumarDigitInputMode { oneTimeCode, pin };

// The boxes, the longest code kept and the wording all use it.
inline constexpr int kCodeLength = 6;

// The ASCII digits 0-9 of `value` in order (other scripts' digits, letters, spaces and dashes
// dropped), at most the first six.
QString cleanCode(const QString& value);

// What the input does after its code changed from `oldValue` to `newValue`, in this order:
// write `writeBack` as the new code (the cleaned value, when it differs; that write is a change
// of its own), give the field focus back (`refocus`: the code went to empty while enabled), and
// report `completedCode` (a full code whose cleaned old value differed, never while disabled).
struct CodeChangeReaction {
  std::optional<QString> writeBack;
  bool refocus = false;
  std::optional<QString> completedCode;

  bool operator==(const CodeChangeReaction&) const = default;
};
CodeChangeReaction reactToCodeChange(const QString& oldValue, const QString& newValue, bool isDisabled);

// What a PIN's field holds for `code`: one mask character (U+2022) per character.
QString maskedCode(const QString& code);

// The code after an edit of a masked field: `oldCode` was shown as its mask, the field now holds
// `fieldText` with the cursor at `cursorPosition`. The mask characters left stand for the
// characters they stood for; the others are what was typed or pasted, in one run (where the
// first of them stands, the old characters from there on that the edit removed are gone). An
// edit that only removed characters removed them at the cursor. Mask characters beyond the old
// code's length are dropped.
QString editedCode(const QString& oldCode, const QString& fieldText, int cursorPosition);

// Whether a key typing `text` with `modifiers` puts nothing into the code: it types printable
// characters, none of them an ASCII digit, with neither Ctrl, Alt nor Meta held (a letter, a
// space, a sign; not a shortcut, Tab, Return, Backspace or a key that types nothing). The field
// takes such a key and changes nothing, so nothing of it is shown or told.
bool typedKeyAddsNoDigit(const QString& text, Qt::KeyboardModifiers modifiers);

// The box that carries the ring for a code of `count` characters: the next free one, the last
// when the code is full.
int activeDigitIndex(qsizetype count);

// The kit text "%lld of 6 digits entered" for `count`.
QString digitsEnteredDescription(qsizetype count);

// The field's input-method hints: digits without prediction; a PIN adds hidden and sensitive.
Qt::InputMethodHints codeInputHints(LumarDigitInputMode mode);

// The modes for QML: LumarDigitInputMode.OneTimeCode and LumarDigitInputMode.Pin.
namespace qml_digit_input_mode {
Q_NAMESPACE
QML_NAMED_ELEMENT(LumarDigitInputMode)
enum Value {
  OneTimeCode = static_cast<int>(LumarDigitInputMode::oneTimeCode),
  Pin = static_cast<int>(LumarDigitInputMode::pin),
};
Q_ENUM_NS(Value)
}  // namespace qml_digit_input_mode

// A reaction for QML: `writeBack` and `completedCode` are a text or null.
struct LumarCodeReaction {
  Q_GADGET
  QML_VALUE_TYPE(lumarCodeReaction)
  Q_PROPERTY(QVariant writeBack MEMBER writeBack)
  Q_PROPERTY(bool refocus MEMBER refocus)
  Q_PROPERTY(QVariant completedCode MEMBER completedCode)

 public:
  bool operator==(const LumarCodeReaction&) const = default;

  QVariant writeBack;
  bool refocus = false;
  QVariant completedCode;
};

// The rules for QML (the singleton LumarCodeRules).
class LumarCodeRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int length READ length CONSTANT)

 public:
  using QObject::QObject;

  int length() const { return kCodeLength; }
  Q_INVOKABLE lumar::ui::LumarCodeReaction react(const QString& oldValue, const QString& newValue, bool isDisabled) const;
  Q_INVOKABLE QString clean(const QString& value) const { return cleanCode(value); }
  Q_INVOKABLE int activeIndex(const QString& code) const { return activeDigitIndex(code.size()); }
  // The `index`-th character of `code`, or "" past its end.
  Q_INVOKABLE QString digitAt(const QString& code, int index) const;
  Q_INVOKABLE QString description(int count) const { return digitsEnteredDescription(count); }
  Q_INVOKABLE QString masked(const QString& code) const { return maskedCode(code); }
  // What the field holds for `code` in `mode`: a PIN's mask, else the code.
  Q_INVOKABLE QString shown(const QString& code, int mode) const {
    return mode == qml_digit_input_mode::Pin ? maskedCode(code) : code;
  }
  Q_INVOKABLE QString edited(const QString& oldCode, const QString& fieldText, int cursorPosition) const {
    return editedCode(oldCode, fieldText, cursorPosition);
  }
  Q_INVOKABLE int inputMethodHints(int mode) const;
  Q_INVOKABLE bool addsNoDigit(const QString& text, int modifiers) const {
    return typedKeyAddsNoDigit(text, Qt::KeyboardModifiers(modifiers));
  }
};

}  // namespace lumar::ui
