#pragma once
// The command recovery card's wording by the unconfirmed command's action (discarding and
// cancelling read alike), and whether the card quotes the command's text: not when the user's own
// message already shows exactly that text. Pure; any thread.
//
// QML (import Vorla.Chat): CommandRecoveryRules.wording("REFRESH") is {title, explanation,
// buttonTitle, badgeIcon}; an unknown name gives an empty map.

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <string>

#include "shared/chat/chat_records.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app::chat {

struct CommandRecoveryWording {
  std::string title;
  std::string explanation;
  std::string buttonTitle;
  std::string badgeIcon;
  bool operator==(const CommandRecoveryWording&) const = default;
};
CommandRecoveryWording commandRecoveryWording(vorla::chat::ChatCommandAction action);

// False without a recovery text or when some message of the current user has exactly that text.
bool commandRecoveryShowsText(const sharedviewmodel::ChatUiState& state);

class CommandRecoveryRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static CommandRecoveryRules* create(QQmlEngine*, QJSEngine*) { return new CommandRecoveryRules(); }

  Q_INVOKABLE QVariantMap wording(const QVariant& action) const;
};

}  // namespace vorla::app::chat
