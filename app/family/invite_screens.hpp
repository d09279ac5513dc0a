#pragma once
// The invite screens' rules: which screen the invite flow shows, the e-mail screen's texts and
// states, the share and sent screens' icon, texts and the order of their two actions, each
// InviteError's text, and whether a link can be handed to the share menu. The screens only lay
// these out. Main thread (the texts are translated).
//
// QML (import Vorla.Family): InviteScreens.screen(flow), .emailContent(state, email),
// .shareContent(email), .sentContent(share), .canShare(link), over the flow maps of
// FamilyInvitationsViewModel.uiState.flow.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"

namespace vorla::app {

enum class InviteScreen { LOADING, EMAIL, SHARE, SENT };
// No flow: the loading frame; the entry: the e-mail screen; a link made without an e-mail: the
// share screen; one the host e-mailed or failed to: the sent screen.
InviteScreen inviteScreenFor(const std::optional<sharedviewmodel::InviteFlowState>& flow);
QString inviteScreenName(InviteScreen screen);  // "loading", "email", "share", "sent"

QString inviteErrorText(sharedviewmodel::InviteError error);
// Nothing left once spaces and tabs are trimmed from both ends (line breaks count as text).
bool inviteAddressIsBlank(const QString& email);
// The link parses as a URL under Qt's strict parsing (an empty text does not).
bool inviteLinkIsShareable(const QString& link);

struct InviteEmailContent {
  QString explanation;
  QString buttonTitle;
  bool buttonLoading = false;
  bool buttonDisabled = false;
  bool fieldDisabled = false;
  std::optional<QString> errorText;
};
// `email` is the address typed into the field.
InviteEmailContent inviteEmailContent(const sharedviewmodel::invite_flow::EnterEmail& state, const QString& email);

// One action of a hero screen: a prominent button first, a text button second. `shares`: the
// share menu for the link lies over it and the button itself does nothing; otherwise it is
// "Done".
struct InviteHeroAction {
  QString title;
  QString icon;  // empty: none
  bool isDefault = false;
  bool shares = false;
  bool operator==(const InviteHeroAction&) const = default;
};
struct InviteHeroContent {
  QString icon;
  QString headline;
  QString description;
  InviteHeroAction primary;
  InviteHeroAction secondary;
};
InviteHeroContent inviteShareContent(const QString& email);
InviteHeroContent inviteSentContent(const QString& email, sharedviewmodel::InviteEmailStatus status);

// QML's face of the rules.
class InviteScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // `flow`: null or a flow map. "loading", "email", "share" or "sent".
  Q_INVOKABLE QString screen(const QVariant& flow) const;
  // {explanation, buttonTitle, buttonLoading, buttonDisabled, fieldDisabled, errorText (or null)}.
  Q_INVOKABLE QVariantMap emailContent(const QVariantMap& state, const QString& email) const;
  // {icon, headline, description, primary, secondary}, each action {title, icon (or null),
  // isDefault, shares}.
  Q_INVOKABLE QVariantMap shareContent(const QString& email) const;
  Q_INVOKABLE QVariantMap sentContent(const QVariantMap& share) const;
  Q_INVOKABLE bool canShare(const QString& link) const { return inviteLinkIsShareable(link); }
};

}  // namespace vorla::app
