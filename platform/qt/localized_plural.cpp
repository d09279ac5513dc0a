/*
 * The plural category of the count picks both the caller's English form and the string-table
 * entry, so a translation for that category wins, then the caller's form for it, then `other`. The
 * default locale decides the category and also how the number is written.
 */
#include "platform/qt/localized_plural.hpp"

#include <QByteArray>
#include <QLocale>

#include <memory>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace platform {

QString pluralCategory(long long count, const QString& localeName) {
  // ICU calls do nothing when handed a status that already holds a failure, so it has to start as
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  // Qt's "C" locale (no language set) writes English; ICU's root rules would know only "other".
  const QByteArray name = localeName == QLatin1String("C") ? QByteArray("en") : localeName.toUtf8();
  const icu::Locale locale(name.constData());
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
  if (U_FAILURE(status) || rules == nullptr) return QStringLiteral("other");
  // The rules take a double; counts of days and items are far below 2^53.
  const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
  std::string utf8;
  keyword.toUTF8String(utf8);
  return QString::fromStdString(utf8);
}

namespace {

// Null for "other" and for a category not listed here; the caller then takes `forms.other`.
const std::optional<QString>* formFor(const PluralForms& forms, const QString& category) {
  if (category == QLatin1String("zero")) return &forms.zero;
  if (category == QLatin1String("one")) return &forms.one;
  if (category == QLatin1String("two")) return &forms.two;
  if (category == QLatin1String("few")) return &forms.few;
  if (category == QLatin1String("many")) return &forms.many;
  return nullptr;
}

}  // namespace

QString localizedPlural(const char* key, long long count, const PluralForms& forms) {
  const QLocale locale;
  const QString category = pluralCategory(count, locale.name());
  const std::optional<QString>* form = formFor(forms, category);
  const QString english = form != nullptr && form->has_value() ? **form : forms.other;
  // With key "left" and count 1 in en_US the category is "one", so the entry is "left|one" and
  // `forms.one` is the default text.
  const QByteArray entry = QByteArray(key) + '|' + category.toUtf8();
  const QString format = localized(entry.constData(), english);
  return fillPlaceholders(format, {locale.toString(count)});
}

}  // namespace platform
