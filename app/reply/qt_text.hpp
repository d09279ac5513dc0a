#pragma once
// UTF-8 text of the reply rules as the QString the views hand to QML.
#include <QString>

#include <string_view>

namespace vorla::app::reply {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace vorla::app::reply
