#pragma once
// The chat screen's rules as QML sees them (import Vorla.Chat.Screen): ChatScreen.headerMaxWidth,
// ChatScreen.menuButton(requiresAttention, threadsNeedAttention), … Each only forwards to the
// C++ rules beside it.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_ui_state_value.hpp"

namespace vorla::app {

class ChatScreenQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ChatScreen)
  QML_SINGLETON

 public:
  using QObject::QObject;

  // What the header bar shows of a chat state: { showsTitle, title, isFamily, isTitlePending,
  // isTitlePlaceholder, showsOptions } (the title localized when it is the placeholder).
  Q_INVOKABLE QVariantMap headerContent(const vorla::app::chat::ChatUiStateValue& state) const;
  // The title block's widest width for a chat column `chatWidth` points wide.
  Q_INVOKABLE double headerMaxWidth(double chatWidth) const;
  Q_INVOKABLE double headerTitlePoints(double scale) const;
  Q_INVOKABLE double headerBadgePoints(double scale) const;
  // "Family" or "Private", localized.
  Q_INVOKABLE QString audienceText(bool isFamily) const;
  // { label, showsDot, dotColor } of the toolbar's menu button.
  Q_INVOKABLE QVariantMap menuButton(bool requiresAttention, bool threadsNeedAttention) const;
};

}  // namespace vorla::app
