#pragma once
// Texts that agree with a number: the current locale's plural rules (ICU) choose the form of a
// string-table entry, and the number is written into it. The caller gives the English forms;
// a translation of one form is looked up as "<key>|<category>" ("... left|one") in the
// application's string table, and a form the caller lacks falls back to `other`.

#include <QString>

#include <optional>

namespace platform {

// The forms of a text by ICU plural category, each a format with one "%lld" for the number.
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  std::optional<QString> two;
  std::optional<QString> few;
  std::optional<QString> many;
  QString other;
};

// The ICU plural category ("zero", "one", "two", "few", "many" or "other") of `count` in the
// locale named `localeName` (a QLocale or ICU name such as "en_US"); "other" when ICU has no
// rules for it.
QString pluralCategory(long long count, const QString& localeName);

// The form of `key` for `count` in the default locale (QLocale()), with "%lld" replaced by the
// count written for that locale, in one pass (fillPlaceholders).
QString localizedPlural(const char* key, long long count, const PluralForms& forms);

}  // namespace platform
