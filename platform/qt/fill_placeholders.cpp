/*
 * Scans the format once and appends either the next argument or the original text, never
 * rescanning what it appended: "%@ of %lld" with "a%@" and "3" gives "a%@ of 3".
 */
#include "platform/qt/fill_placeholders.hpp"

namespace platform {

QString fillPlaceholders(const QString& format, const QStringList& arguments) {
  static const QString object = QStringLiteral("%@");
  static const QString integer = QStringLiteral("%lld");
  QString filled;
  filled.reserve(format.size());
  qsizetype next = 0;
  qsizetype at = 0;
  while (at < format.size()) {
    qsizetype length = 0;
    if (format.mid(at, object.size()) == object) {
      length = object.size();
    } else if (format.mid(at, integer.size()) == integer) {
      length = integer.size();
    }
    if (length > 0 && next < arguments.size()) {
      filled += arguments[next++];
      at += length;
    } else if (length > 0) {
      // Copied whole and stepped over, so an unfilled placeholder comes out unchanged.
      filled += format.mid(at, length);
      at += length;
    } else {
      filled += format[at++];
    }
  }
  return filled;
}

}  // namespace platform
