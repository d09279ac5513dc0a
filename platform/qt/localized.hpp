#pragma once
// Texts of the application's string table for the current locale, through the translators
// installed on the application (QTranslator). A key with no translation gives its default
// text, never the key itself.

#include <QString>

namespace platform {

// The context under which the application's string table is looked up.
inline constexpr const char* kStringTableContext = "Localizable";

QString localized(const char* key, const QString& defaultText);

}  // namespace platform
