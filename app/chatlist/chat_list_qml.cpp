#include "app/chatlist/chat_list_qml.hpp"

#include <QPointF>

#include "app/chatlist/chat_list_rules.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

std::optional<std::string> optionalText(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

model::ThreadActivity activityOf(const QString& name) {
  if (name == "REPLYING") return model::ThreadActivity::REPLYING;
  if (name == "NEEDS_YOU") return model::ThreadActivity::NEEDS_YOU;
  if (name == "UNREAD") return model::ThreadActivity::UNREAD;
  return model::ThreadActivity::IDLE;
}

}  // namespace

QVariantList ChatList::menuEntries(bool isPinned, bool isGeneratingTitle) const {
  using A = ChatRowMenuEntry::Action;
  model::ChatListItem chat;
  if (isPinned) chat.pinnedAt = 1;
  QVariantList entries;
  for (const auto& entry : ChatRowMenuItems::entries(chat, isGeneratingTitle)) {
    const char* action = entry.action == A::rename            ? "rename"
                         : entry.action == A::togglePinned    ? "togglePinned"
                         : entry.action == A::regenerateTitle ? "regenerateTitle"
                         : entry.action == A::divider         ? "divider"
                                                              : "delete";
    entries.append(QVariantMap{{"action", action},
                               {"text", text(entry.text)},
                               {"enabled", entry.enabled},
                               {"destructive", entry.destructive}});
  }
  return entries;
}

QVariantMap ChatList::emptyHistory(bool isSyncing, const QVariantMap& cloudSync) const {
  sharedviewmodel::CloudSyncUiState state;
  state.requiresAttention = cloudSync.value("requiresAttention").toBool();
  state.issueTitle = optionalText(cloudSync.value("issueTitle"));
  state.issueSummary = optionalText(cloudSync.value("issueSummary"));
  state.summary = cloudSync.value("summary").toString().toStdString();
  state.isSyncing = cloudSync.value("isSyncing").toBool();
  state.isOffline = cloudSync.value("isOffline").toBool();
  const auto content = ChatListEmptyHistory::content(isSyncing, state);
  return {{"title", text(content.title)},
          {"description", text(content.description)},
          {"showsOpenSettings", content.showsOpenSettings}};
}

QVariantMap ChatList::rowContent(const QVariantMap& chat, bool isGeneratingTitle, const QVariant& agentName) const {
  model::ChatListItem item;
  item.name = chat.value("name").toString().toStdString();
  item.activity = activityOf(chat.value("activity").toString());
  item.titleFollows = chat.value("titleFollows").toBool();
  item.agentLinkId = optionalText(chat.value("agentLinkId"));
  item.isShared = chat.value("isShared").toBool();
  const auto row = ChatRowContent::of(item, isGeneratingTitle, optionalText(agentName));
  using T = ChatRowContent::Title;
  using B = ChatRowContent::Badge;
  return {{"title", row.title == T::pendingDot ? "pendingDot"
                    : row.title == T::untitled ? "untitled"
                                               : "name"},
          {"badge", row.badge == B::spinner    ? "spinner"
                    : row.badge == B::needsYou ? "needsYou"
                    : row.badge == B::unread   ? "unread"
                                               : "none"},
          {"badgeLabel", text(row.badgeLabel)},
          {"showsAgentChip", row.showsAgentChip},
          {"agentChipText", text(row.agentChipText)},
          {"agentChipSpoken", text(row.agentChipSpoken)},
          {"showsFamilyChip", row.showsFamilyChip}};
}

QString ChatList::highlighted(const QString& value, const QString& query, const QColor& matchColor) const {
  return text(
      highlightedStyledText(value.toStdString(), query.toStdString(), matchColor.name(QColor::HexRgb).toStdString()));
}

QString ChatList::noMatchesDescription(const QString& query) const {
  return text(app::noMatchesDescription(query.toStdString()));
}

QString ChatList::resultTitle(const QString& title) const {
  return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

bool ChatList::isBlankTitle(const QString& title) const { return platform::isBlank(title.toStdString()); }

QEasingCurve ChatList::easeOut() const {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace vorla::app
