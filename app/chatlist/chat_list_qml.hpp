#pragma once
// QML's face of the chat list rules (import Vorla.ChatList): the row menu, the empty history,
// what a row shows, the search results' titles and emphasis.

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace vorla::app {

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
  // "unread", badgeLabel, showsAgentChip, agentChipText, agentChipSpoken, showsFamilyChip}.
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
};

}  // namespace vorla::app
