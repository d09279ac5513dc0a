#pragma once
// The words attachment intake shows (toasts, the file picker's filters, a pasted image's name).
#include <QString>

#include <string>

#include "platform/qt/localized.hpp"

namespace vorla::app {

// The string table's phrase for `key` (the key itself when the table has none), as UTF-8.
inline std::string intakeText(const char* key) { return platform::localized(key, QString::fromUtf8(key)).toStdString(); }

}  // namespace vorla::app
