#pragma once
// How the design kit reads the values QML hands it.
#include <QVariant>

namespace vorla::app {

// Nothing given: an invalid variant (undefined in QML) or null.
inline bool isAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

}  // namespace vorla::app
