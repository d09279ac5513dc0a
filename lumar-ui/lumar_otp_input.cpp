/*
 * Turns raw edits of the code field into a clean code and the reactions the view must carry out. A
 * masked field's edit is first mapped back to digits by editedCode(); the resulting change then
 * goes through reactToCodeChange(), which relies on cleanCode() for both the old and the new
 * value. The functions keep no state, so the caller passes the old value each time.
 */
#include "lumar-ui/lumar_otp_input.hpp"

#include "lumar-ui/lumar_bundle.hpp"
#include "platform/qt/fill_placeholders.hpp"

#include <algorithm>

namespace lumar::ui {

QString cleanCode(const QString& value) {
  QString clean;
  for (const QChar c : value) {
    if (clean.size() == kCodeLength) break;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) clean += c;
  }
  return clean;
}

CodeChangeReaction reactToCodeChange(const QString& oldValue, const QString& newValue, bool isDisabled) {
  CodeChangeReaction reaction;
  const QString clean = cleanCode(newValue);
  // With "12-34" this asks for "1234". The change caused by that write is already clean, so it
  // asks for no further write and the exchange ends.
  if (clean != newValue) reaction.writeBack = clean;
  reaction.refocus = clean.isEmpty() && !oldValue.isEmpty() && !isDisabled;
  // A full code is new only when the old value did not already clean to it: the write-back
  // above and a dropped seventh digit report nothing.
  if (clean.size() == kCodeLength && cleanCode(oldValue) != clean && !isDisabled) reaction.completedCode = clean;
  return reaction;
}

namespace {
constexpr QChar kMask(0x2022);
}  // namespace

QString maskedCode(const QString& code) { return QString(code.size(), kMask); }

QString editedCode(const QString& oldCode, const QString& fieldText, int cursorPosition) {
  const qsizetype oldLength = oldCode.size();
  QString typed;
  qsizetype kept = 0;
  qsizetype typedAt = -1;
  for (qsizetype index = 0; index < fieldText.size(); ++index) {
    if (fieldText.at(index) == kMask) {
      ++kept;
    } else {
      if (typedAt < 0) typedAt = kept;
      typed += fieldText.at(index);
    }
  }
  // A pasted mask character counts as kept too, so the cap stops `removed` from going negative.
  kept = std::min(kept, oldLength);
  const qsizetype removed = oldLength - kept;
  // Old "123456" with the third mask replaced by 9 gives kept 5, typedAt 2, removed 1: "12" + "9"
  // + "456". With one mask deleted and the cursor at 2, nothing is typed and the result is "12" +
  // "456".
  const qsizetype at = typedAt >= 0 ? std::min(typedAt, kept)
                                    : std::clamp<qsizetype>(cursorPosition, 0, kept);
  return oldCode.left(at) + typed + oldCode.mid(at + removed);
}

bool typedKeyAddsNoDigit(const QString& text, Qt::KeyboardModifiers modifiers) {
  // The empty check matters because all_of is true for an empty range, which would claim keys that
  // type nothing.
  if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.isPrint() && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
  });
}

int activeDigitIndex(qsizetype count) {
  // Boxes count from 0: three characters make box 3 active, and six or more stay on box 5.
  return count < kCodeLength ? static_cast<int>(count) : kCodeLength - 1;
}

QString digitsEnteredDescription(qsizetype count) {
  const QString format = lumarBundle().localizedString(QStringLiteral("%lld of 6 digits entered"));
  return platform::fillPlaceholders(format, {QString::number(count)});
}

Qt::InputMethodHints codeInputHints(LumarDigitInputMode mode) {
  Qt::InputMethodHints hints = Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
  if (mode == LumarDigitInputMode::pin) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
  return hints;
}

LumarCodeReaction LumarCodeRules::react(const QString& oldValue, const QString& newValue, bool isDisabled) const {
  const CodeChangeReaction reaction = reactToCodeChange(oldValue, newValue, isDisabled);
  LumarCodeReaction forQml;
  // A variant holding nullptr reaches QML as null; an invalid one would arrive as undefined.
  forQml.writeBack = reaction.writeBack ? QVariant(*reaction.writeBack) : QVariant::fromValue(nullptr);
  forQml.refocus = reaction.refocus;
  forQml.completedCode = reaction.completedCode ? QVariant(*reaction.completedCode) : QVariant::fromValue(nullptr);
  return forQml;
}

QString LumarCodeRules::digitAt(const QString& code, int index) const {
  if (index < 0 || index >= code.size()) return {};
  return code.mid(index, 1);
}

int LumarCodeRules::inputMethodHints(int mode) const {
  // A value other than Pin counts as a one-time code.
  const auto kind = mode == qml_digit_input_mode::Pin ? LumarDigitInputMode::pin : LumarDigitInputMode::oneTimeCode;
  return static_cast<int>(codeInputHints(kind).toInt());
}

}  // namespace lumar::ui
