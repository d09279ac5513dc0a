#pragma once
// Fills a string table's format text: each "%@" and "%lld" takes the next argument, in order,
// in one pass over the format. An argument is inserted as it is: a "%@" or "%1" inside it is
// never expanded again. A placeholder left without an argument stays as written; arguments
// beyond the placeholders are ignored. Numbers are passed already written
// (QString::number(count)).

#include <QString>
#include <QStringList>

namespace platform {

QString fillPlaceholders(const QString& format, const QStringList& arguments);

}  // namespace platform
