/*
 * Hands the header rules to QML as maps and plain values, translating the fixed English texts on
 * the way. Each call computes its answer afresh from its arguments and keeps nothing.
 */
#include "chat_screen_qml.hpp"

#include "chat_header_rules.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

namespace {

// The English text goes in as both arguments, so rewording a label in the rules also changes what
// is looked up here.
QString localized(const char* english) { return platform::localized(english, QString::fromUtf8(english)); }

}  // namespace

QVariantMap ChatScreenQml::headerContent(const chat::ChatUiStateValue& state) const {
  const auto content = ChatHeaderContent::of(state.state());
  const auto& header = content.header;
  // QML reads these entries by key, and a key renamed only here would read as undefined there.
  // Only the placeholder title is translated: a conversation really named "Untitled" keeps its
  // name as stored.
  return {{QStringLiteral("showsTitle"), content.showsTitle},
          {QStringLiteral("title"), header.isTitlePlaceholder ? localized(header.title.c_str())
                                                                : QString::fromStdString(header.title)},
          {QStringLiteral("isFamily"), header.isFamily},
          {QStringLiteral("isTitlePending"), header.isTitlePending},
          {QStringLiteral("isTitlePlaceholder"), header.isTitlePlaceholder},
          {QStringLiteral("showsOptions"), content.showsOptions}};
}

double ChatScreenQml::headerMaxWidth(double chatWidth) const { return MacChatHeader::maxWidth(chatWidth); }

double ChatScreenQml::headerTitlePoints(double scale) const { return MacChatHeader::titlePointSize(scale); }

double ChatScreenQml::headerBadgePoints(double scale) const { return MacChatHeader::badgePointSize(scale); }

QString ChatScreenQml::audienceText(bool isFamily) const { return localized(MacChatHeader::audienceText(isFamily)); }

QVariantMap ChatScreenQml::menuButton(bool requiresAttention, bool threadsNeedAttention) const {
  const auto content = ChatMenuButtonContent::of(requiresAttention, threadsNeedAttention);
  // The label is translated, but dotColor is a colour's name and passes through unchanged, empty
  // when there is no dot.
  return {{QStringLiteral("label"), localized(content.label.c_str())},
          {QStringLiteral("showsDot"), content.showsDot},
          {QStringLiteral("dotColor"), QString::fromStdString(content.dotColor)}};
}

}  // namespace vorla::app
