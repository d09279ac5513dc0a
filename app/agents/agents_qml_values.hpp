#pragma once
// The values the agents view models hand to QML: an enumerator by its name, an optional text as
// a string or null.
#include <QString>
#include <QVariant>

#include <boost/describe/enum_to_string.hpp>

#include <optional>
#include <string>

namespace vorla::app {

// The enumerator's name as declared ("" for a value it does not name).
template <class E>
QString nameOf(E value) {
  return QString::fromLatin1(boost::describe::enum_to_string(value, ""));
}

inline QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace vorla::app
