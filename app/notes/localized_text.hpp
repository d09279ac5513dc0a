#pragma once
// The note phrases of the string table, filled with their arguments.
#include <QString>
#include <QStringList>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

// The phrase `key` (itself when the table has none) with its "%@" places filled.
inline QString filled(const char* key, const QStringList& arguments) {
  return platform::fillPlaceholders(platform::localized(key, QString::fromUtf8(key)), arguments);
}

}  // namespace vorla::app
