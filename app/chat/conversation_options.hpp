#pragma once
// What the conversation options menu offers for a chat state (import Vorla.Chat:
// ConversationOptions, a singleton): "Copy conversation" needs a message that is not a
// compaction divider; "Regenerate title" is offered while the chat has a usable model and can
// be chosen while no reply streams and no title is being written. Read straight from the state,
// without converting its messages. Main thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_ui_state_value.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app::chat {

bool canCopyConversation(const sharedviewmodel::ChatUiState& state);
bool offersRegenerateTitle(const sharedviewmodel::ChatUiState& state);
bool canRegenerateTitle(const sharedviewmodel::ChatUiState& state);

class ConversationOptions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static ConversationOptions* create(QQmlEngine*, QJSEngine*) { return new ConversationOptions(); }

  Q_INVOKABLE bool canCopy(const vorla::app::chat::ChatUiStateValue& state) const;
  Q_INVOKABLE bool offersRegenerate(const vorla::app::chat::ChatUiStateValue& state) const;
  Q_INVOKABLE bool canRegenerate(const vorla::app::chat::ChatUiStateValue& state) const;
};

}  // namespace vorla::app::chat
