#pragma once
// The values the family view models hand to QML.
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace vorla::app {

// The text, or an invalid QVariant (undefined in QML) when there is none.
inline QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace vorla::app
