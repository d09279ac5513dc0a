#pragma once
// Conversions the note files share between the shared core's values and the values QML holds.
#include <QJSValue>
#include <QString>
#include <QVariant>

#include <string>

namespace vorla::app {

inline QString text(const std::string& value) { return QString::fromStdString(value); }

// A value handed over from script as a plain variant.
inline QVariant plain(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QJSValue>()) return value.value<QJSValue>().toVariant();
  return value;
}

inline bool isPresent(const QVariant& value) { return value.isValid() && !value.isNull(); }

}  // namespace vorla::app
