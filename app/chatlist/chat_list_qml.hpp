#pragma once
// QML's face of the chat list rules (import Vorla.ChatList): the row menu, the empty history,
// what a row shows, the search results' titles and emphasis, the delete alert's message, and
// the chats as both lists show them: by recency section, each row with what it derives from the
// state.

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>

#include "app/chatlist/chat_list_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_ui_state.hpp"

namespace vorla::app {

// One chat as a row reads it: the record's fields, isPinned, isUntitled, isAgentConversation,
// titleText ("Untitled" or its name), isGeneratingTitle, noteLabel and agentName (null when
// none) and agentIcon, from `state`.
QVariantMap chatRowForQml(const sharedviewmodel::ChatListUiState& state, const model::ChatListItem& chat);
// groupChatsByRecency of the state's chats: [{title, chats: [row]}], each row also with isFirst
// and isLast in its section (both for a section of one).
QVariantList chatSectionsForQml(const sharedviewmodel::ChatListUiState& state);
// The id of the last of the state's chats (the flat list, not the last section's), none when
// there are none.
std::optional<std::string> lastChatIdOf(const sharedviewmodel::ChatListUiState& state);
// "Delete Chat?"'s message for a shared chat or another.
QString deleteChatMessage(bool isShared);

class ChatList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // {action: "rename" | "togglePinned" | "regenerateTitle" | "divider" | "delete", text,
  // enabled, destructive}, in menu order.
  Q_INVOKABLE QVariantList menuEntries(bool isPinned, bool isGeneratingTitle) const;
  // `cloudSync`: the cloud sync state's fields (requiresAttention, issueTitle, issueSummary,
  // summary, isSyncing, isOffline). {title, description, showsOpenSettings}.
  Q_INVOKABLE QVariantMap emptyHistory(bool isSyncing, const QVariantMap& cloudSync) const;
  // `chat`: a row of the chat list (name, activity, titleFollows, agentLinkId, isShared).
  // {title: "pendingDot" | "untitled" | "name", badge: "none" | "spinner" | "needsYou" |
  // "unread", badgeLabel, showsAgentChip, agentChipText, agentChipSpoken, showsFamilyChip,
  // spokenMarks}.
  Q_INVOKABLE QVariantMap rowContent(const QVariantMap& chat, bool isGeneratingTitle, const QVariant& agentName) const;
  // Styled text of `text` (escaped) with the query's words in bold and `matchColor`.
  Q_INVOKABLE QString highlighted(const QString& text, const QString& query, const QColor& matchColor) const;
  // "Nothing in your chats mentions “<query>”."
  Q_INVOKABLE QString noMatchesDescription(const QString& query) const;
  // The result list's title: "Untitled" only for an empty one (blanks shown unchanged).
  Q_INVOKABLE QString resultTitle(const QString& title) const;
  // The search row's title: "Untitled" when blank once trimmed, else the title untrimmed.
  Q_INVOKABLE bool isBlankTitle(const QString& title) const;
  // The status line's fade: the platform's ease-out (control points 0, 0 and 0.58, 1).
  Q_INVOKABLE QEasingCurve easeOut() const;
  // The view model's chats by section (chatSectionsForQml); none without a view model.
  Q_INVOKABLE QVariantList sections(const vorla::app::ChatListViewModel* viewModel) const;
  // The last chat's id, or null.
  Q_INVOKABLE QVariant lastChatId(const vorla::app::ChatListViewModel* viewModel) const;
  Q_INVOKABLE QString deleteChatMessage(bool isShared) const;
};

}  // namespace vorla::app
