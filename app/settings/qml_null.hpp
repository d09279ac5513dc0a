#pragma once
// Absent values as the settings views hand them to QML.
#include <QVariant>

namespace vorla::app {

// Absent in QML's form: null (an invalid QVariant reads as undefined there).
inline QVariant none() { return QVariant::fromValue(nullptr); }

}  // namespace vorla::app
