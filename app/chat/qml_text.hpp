#pragma once
// The chat rows' and state's texts as QML reads them.
#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

namespace vorla::app::chat {

// The UTF-8 text as a QString.
inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The text, or an invalid QVariant (undefined in QML) when there is none.
inline QVariant optionalText(const std::optional<std::string>& text) { return text ? QVariant(qs(*text)) : QVariant(); }

}  // namespace vorla::app::chat
