/*
 * Turns the chat list's C++ state and presentation rules into the strings, variant maps and lists
 * that QML reads. Two paths run through it: some ChatList methods take loose QML values, rebuild a
 * partial model object, ask a rule for the answer and flatten it, while sections and lastChatId
 * read a view model's current uiState through free functions. Enum values cross the border as
 * plain strings, so the names here must match the ones QML compares with. Nothing is kept between
 * calls.
 */
#include "app/chatlist/chat_list_qml.hpp"

#include <QPointF>

#include <QCoreApplication>

#include "app/chatlist/chat_list_rules.hpp"
#include "app/chatlist/chat_list_view_model.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/model/presentation/chat_list_sections.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// A null or invalid variant means "no value", but a present, empty string stays an empty value, so
// the two remain distinct for the rules.
std::optional<std::string> optionalText(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

// The match is exact and case-sensitive; any other name, including the empty string from a missing
// map key, counts as IDLE.
model::ThreadActivity activityOf(const QString& name) {
  if (name == "REPLYING") return model::ThreadActivity::REPLYING;
  if (name == "NEEDS_YOU") return model::ThreadActivity::NEEDS_YOU;
  if (name == "UNREAD") return model::ThreadActivity::UNREAD;
  return model::ThreadActivity::IDLE;
}

}  // namespace

QVariantList ChatList::menuEntries(bool isPinned, bool isGeneratingTitle) const {
  using A = ChatRowMenuEntry::Action;
  // The menu rules take a whole chat, so a default one carries just the pin state. A rule that
  // starts reading another field would see its default, not the real chat's value.
  model::ChatListItem chat;
  if (isPinned) chat.pinnedAt = 1;
  QVariantList entries;
  for (const auto& entry : ChatRowMenuItems::entries(chat, isGeneratingTitle)) {
    // The last branch catches whatever is not named above it, so a new action would reach QML as
    // "delete" until it gets its own branch.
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

// Keys missing from cloudSync read as false, empty text or no value, so an empty map gives a
// usable state.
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

// Only the fields copied here reach ChatRowContent::of; a rule that needs another one must have it
// copied too.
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
          {"showsFamilyChip", row.showsFamilyChip},
          {"spokenMarks", text(row.spokenMarks)}};
}

// HexRgb drops the alpha channel: red at half opacity still gives "#ff0000".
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
  // The curve starts implicitly at (0, 0) and must end at (1, 1). Halfway along the segment x is
  // 0.3425 and y is 0.5, so half the change is done after about 34% of the time, and the rest
  // slows to a stop.
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

QVariantMap chatRowForQml(const sharedviewmodel::ChatListUiState& state, const model::ChatListItem& chat) {
  QVariantMap row = platform::toQml(chat).toMap();
  row["isPinned"] = chat.isPinned();
  row["isUntitled"] = chat.isUntitled();
  row["isAgentConversation"] = chat.isAgentConversation();
  row["titleText"] = chat.isUntitled() ? QCoreApplication::translate("ChatRowView", "Untitled") : text(chat.name);
  row["isGeneratingTitle"] = state.titleGeneratingConversationIds.contains(chat.id);
  const auto label = state.noteLabels.find(chat.id);
  // No label gives an invalid QVariant rather than empty text, so QML can tell the two apart;
  // agentName below does the same.
  row["noteLabel"] = label == state.noteLabels.end() ? QVariant() : QVariant(text(label->second));
  const auto agent = state.agentName(chat);
  row["agentName"] = agent ? QVariant(text(*agent)) : QVariant();
  row["agentIcon"] = text(state.agentIcon(chat));
  return row;
}

QVariantList chatSectionsForQml(const sharedviewmodel::ChatListUiState& state) {
  QVariantList sections;
  for (const auto& section : model::groupChatsByRecency(state.chats)) {
    QVariantList chats;
    for (const auto& chat : section.chats) {
      QVariantMap row = chatRowForQml(state, chat);
      // Ends are found by comparing ids, which relies on ids being unique within a section. A
      // section with one chat has both flags set.
      row["isFirst"] = chat.id == section.chats.front().id;
      row["isLast"] = chat.id == section.chats.back().id;
      chats.push_back(row);
    }
    sections.push_back(QVariantMap{{"title", text(section.title)}, {"chats", chats}});
  }
  return sections;
}

std::optional<std::string> lastChatIdOf(const sharedviewmodel::ChatListUiState& state) {
  // back() needs an element, so an empty list has to leave first.
  if (state.chats.empty()) return std::nullopt;
  return state.chats.back().id;
}

// The context and the English text together are the translation key, so rewording a message here
// also needs its translations updated.
QString deleteChatMessage(bool isShared) {
  return isShared ? QCoreApplication::translate(
                        "ChatListView",
                        "This deletes the shared chat for everyone in your family. You can undo briefly afterward.")
                  : QCoreApplication::translate("ChatListView",
                                                "This deletes the chat and its messages. You can undo briefly afterward.");
}

// Each call groups the chats and builds every row again; a null view model gives an empty list.
QVariantList ChatList::sections(const ChatListViewModel* viewModel) const {
  return viewModel ? chatSectionsForQml(viewModel->uiState()) : QVariantList();
}

// A null view model and an empty chat list both come out as an invalid QVariant.
QVariant ChatList::lastChatId(const ChatListViewModel* viewModel) const {
  const auto id = viewModel ? lastChatIdOf(viewModel->uiState()) : std::nullopt;
  return id ? QVariant(text(*id)) : QVariant();
}

// The app:: prefix picks the free function; without it the method would call itself forever.
QString ChatList::deleteChatMessage(bool isShared) const { return app::deleteChatMessage(isShared); }

}  // namespace vorla::app
