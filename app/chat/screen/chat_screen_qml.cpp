#include "chat_screen_qml.hpp"

#include "chat_header_rules.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

namespace {

QString localized(const char* english) { return platform::localized(english, QString::fromUtf8(english)); }

}  // namespace

double ChatScreenQml::headerMaxWidth(double chatWidth) const { return MacChatHeader::maxWidth(chatWidth); }

double ChatScreenQml::headerTitlePoints(double scale) const { return MacChatHeader::titlePointSize(scale); }

double ChatScreenQml::headerBadgePoints(double scale) const { return MacChatHeader::badgePointSize(scale); }

QString ChatScreenQml::audienceText(bool isFamily) const { return localized(MacChatHeader::audienceText(isFamily)); }

QVariantMap ChatScreenQml::menuButton(bool requiresAttention, bool threadsNeedAttention) const {
  const auto content = ChatMenuButtonContent::of(requiresAttention, threadsNeedAttention);
  return {{QStringLiteral("label"), localized(content.label.c_str())},
          {QStringLiteral("showsDot"), content.showsDot},
          {QStringLiteral("dotColor"), QString::fromStdString(content.dotColor)}};
}

}  // namespace vorla::app
