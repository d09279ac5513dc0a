#pragma once
// The join invitation flow's rules: which screen a join state shows (join instead, preview,
// can't be used, already a member, or the loading frame), each screen's icon, headline,
// description, error message, what its close control calls, and its actions with their states;
// the preview error texts and the can't-be-used reasons' texts. The screens only lay these out.
// Main thread (the texts are translated).
//
// QML (import Vorla.Family): JoinScreens.content(state), over JoinInvitationViewModel.uiState.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"

namespace vorla::app {

enum class JoinScreen { INSTEAD, PREVIEW, UNAVAILABLE, ALREADY_MEMBER, LOADING };
JoinScreen joinScreenFor(const sharedviewmodel::JoinUiState& state);
QString joinScreenName(JoinScreen screen);  // "instead", "preview", "unavailable", "alreadyMember", "loading"

// The inviter's name, or "your family member".
QString joinInviterDisplayName(const std::optional<std::string>& inviterName);
// The three errors a preview words; every other value (and none) gives none.
std::optional<QString> joinPreviewErrorText(const std::optional<sharedviewmodel::JoinUnavailable>& error);
QString joinUnavailableText(sharedviewmodel::JoinUnavailable reason);
QString joinInsteadDescription(const std::optional<std::string>& inviterName);

// What an action calls.
enum class JoinAction { JOIN, NOT_NOW, CLOSE };
QString joinActionName(JoinAction action);  // "join", "notNow", "close"

struct JoinButton {
  QString title;
  JoinAction action = JoinAction::CLOSE;
  bool isLoading = false;
  bool isDisabled = false;
  bool isDestructive = false;
  bool isDefault = false;
  bool operator==(const JoinButton&) const = default;
};
struct JoinAcknowledgmentContent {
  QString label;
  bool isOn = false;
  bool isDisabled = false;
  bool operator==(const JoinAcknowledgmentContent&) const = default;
};
struct JoinScreenContent {
  JoinScreen screen = JoinScreen::LOADING;
  QString icon;  // empty on the loading frame
  QString headline;
  QString description;
  std::optional<QString> errorMessage;
  JoinAction close = JoinAction::CLOSE;  // the navigation's close control
  // Above the prominent button: the join-instead screen's acknowledgment.
  std::optional<JoinAcknowledgmentContent> acknowledgment;
  std::optional<JoinButton> prominent;
  std::optional<JoinButton> text;  // drawn after the prominent one
};
JoinScreenContent joinScreenContent(const sharedviewmodel::JoinUiState& state);

// A join state back from QML's form (joinStateForQml); an unknown kind is Hidden.
sharedviewmodel::JoinUiState joinStateFromQml(const QVariantMap& state);

// QML's face of the rules.
class JoinScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // {screen, icon, headline, description, errorMessage (or null), close (an action name),
  // acknowledgment ({label, isOn, isDisabled} or null), prominent and text (each {title,
  // action, isLoading, isDisabled, isDestructive, isDefault} or null)}.
  Q_INVOKABLE QVariantMap content(const QVariantMap& state) const;
};

}  // namespace vorla::app
