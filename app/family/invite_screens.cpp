#include "app/family/invite_screens.hpp"

#include <QCoreApplication>
#include <QUrl>

#include <variant>

#include "shared/services/storage/keyring_failure.hpp"
#include "app/settings/qml_null.hpp"

namespace vorla::app {

using sharedviewmodel::InviteEmailStatus;
using sharedviewmodel::InviteError;
using sharedviewmodel::InviteFlowState;
namespace flow = sharedviewmodel::invite_flow;

namespace {

QString trInvite(const char* text) { return QCoreApplication::translate("InviteView", text); }

const InviteError kErrors[] = {InviteError::INVALID_EMAIL,   InviteError::PAUSED,          InviteError::PERSONAL_SPACE_BUSY,
                               InviteError::FAMILY_FULL,     InviteError::ALREADY_INVITED, InviteError::OWN_ADDRESS,
                               InviteError::ALREADY_MEMBER,  InviteError::KEYRING,         InviteError::FAILED};
const char* const kErrorNames[] = {"invalidEmail",   "paused",     "personalSpaceBusy", "familyFull",
                                   "alreadyInvited", "ownAddress", "alreadyMember",     "keyring",
                                   "failed"};

std::optional<InviteError> errorFromName(const QVariant& name) {
  if (name.isNull() || !name.isValid()) return std::nullopt;
  const QString text = name.toString();
  for (std::size_t i = 0; i < std::size(kErrors); ++i) {
    if (text == QLatin1String(kErrorNames[i])) return kErrors[i];
  }
  return InviteError::FAILED;
}

InviteEmailStatus statusFromName(const QString& name) {
  if (name == QLatin1String("sent")) return InviteEmailStatus::SENT;
  if (name == QLatin1String("notSent")) return InviteEmailStatus::NOT_SENT;
  return InviteEmailStatus::LINK_ONLY;
}

QVariantMap actionForQml(const InviteHeroAction& action) {
  return {{"title", action.title},
          {"icon", action.icon.isEmpty() ? none() : QVariant(action.icon)},
          {"isDefault", action.isDefault},
          {"shares", action.shares}};
}

QVariantMap heroForQml(const InviteHeroContent& content) {
  return {{"icon", content.icon},
          {"headline", content.headline},
          {"description", content.description},
          {"primary", actionForQml(content.primary)},
          {"secondary", actionForQml(content.secondary)}};
}

InviteHeroAction shareLink(bool prominent) {
  return {trInvite("Share link"), prominent ? QStringLiteral("ic_share") : QString(), false, true};
}

}  // namespace

InviteScreen inviteScreenFor(const std::optional<InviteFlowState>& state) {
  if (!state) return InviteScreen::LOADING;
  if (std::holds_alternative<flow::EnterEmail>(*state)) return InviteScreen::EMAIL;
  return std::get<flow::Share>(*state).emailStatus == InviteEmailStatus::LINK_ONLY ? InviteScreen::SHARE
                                                                                    : InviteScreen::SENT;
}

QString inviteScreenName(InviteScreen screen) {
  switch (screen) {
    case InviteScreen::EMAIL:
      return QStringLiteral("email");
    case InviteScreen::SHARE:
      return QStringLiteral("share");
    case InviteScreen::SENT:
      return QStringLiteral("sent");
    case InviteScreen::LOADING:
      break;
  }
  return QStringLiteral("loading");
}

QString inviteErrorText(InviteError error) {
  switch (error) {
    case InviteError::INVALID_EMAIL:
      return trInvite("Enter a valid email address.");
    case InviteError::PAUSED:
      return trInvite("Inviting is paused until Vorla can confirm who can read your family space.");
    case InviteError::PERSONAL_SPACE_BUSY:
      return trInvite("Your personal space is being updated, so the invite can’t be saved yet. Try again in a minute.");
    case InviteError::FAMILY_FULL:
      return trInvite("Your family is full. Remove someone or cancel an invite to add another person.");
    case InviteError::ALREADY_INVITED:
      return trInvite("This address is already invited. You can share its invite link again from your family’s list.");
    case InviteError::OWN_ADDRESS:
      return trInvite("That’s your own address. Enter the address of the person you want to invite.");
    case InviteError::ALREADY_MEMBER:
      return trInvite("This address is already in your family.");
    case InviteError::KEYRING:
      return QString::fromUtf8(services::KEYRING_UNAVAILABLE_MESSAGE.data(),
                               static_cast<qsizetype>(services::KEYRING_UNAVAILABLE_MESSAGE.size()));
    case InviteError::FAILED:
      break;
  }
  return trInvite("The invite couldn’t be created. Try again.");
}

bool inviteAddressIsBlank(const QString& email) {
  for (const QChar c : email) {
    if (c != u' ' && c != u'\t') return false;
  }
  return true;
}

bool inviteLinkIsShareable(const QString& link) {
  if (link.isEmpty()) return false;
  return QUrl(link, QUrl::StrictMode).isValid();
}

InviteEmailContent inviteEmailContent(const flow::EnterEmail& state, const QString& email) {
  InviteEmailContent content;
  content.explanation =
      state.emails
          ? trInvite("Your family’s host emails them a private invite link. Only someone signed in with this email can "
                     "use it.")
          : trInvite("Vorla makes a private invite link for them. Only someone signed in with this email can use it.");
  content.buttonTitle = state.emails ? trInvite("Send invite") : trInvite("Create invite link");
  content.buttonLoading = state.creating || state.checkingHost;
  content.buttonDisabled = inviteAddressIsBlank(email);
  content.fieldDisabled = state.creating;
  if (state.error) content.errorText = inviteErrorText(*state.error);
  return content;
}

InviteHeroContent inviteShareContent(const QString& email) {
  return {QStringLiteral("ic_share"), trInvite("Send them your invite link"),
          trInvite("This link is made on your device and stays private to you. Send it to %1 however you like. They "
                   "open it while signed in with that email. It works for 7 days.")
              .arg(email),
          shareLink(true), InviteHeroAction{trInvite("Done"), QString(), false, false}};
}

InviteHeroContent inviteSentContent(const QString& email, InviteEmailStatus status) {
  if (status == InviteEmailStatus::SENT) {
    return {QStringLiteral("ic_mail_check"), trInvite("Invite sent to %1").arg(email),
            trInvite("They open the link while signed in with that email. It works for 7 days."),
            InviteHeroAction{trInvite("Done"), QString(), true, false}, shareLink(false)};
  }
  return {QStringLiteral("ic_share"), trInvite("Couldn’t email your invite"),
          trInvite("Share the link with %1 instead. They open it while signed in with that email. It works for 7 days.")
              .arg(email),
          shareLink(true), InviteHeroAction{trInvite("Done"), QString(), false, false}};
}

QString InviteScreens::screen(const QVariant& state) const {
  const QVariantMap map = state.toMap();
  if (map.isEmpty()) return inviteScreenName(InviteScreen::LOADING);
  if (map.value("kind").toString() == QLatin1String("enterEmail")) return inviteScreenName(InviteScreen::EMAIL);
  return inviteScreenName(inviteScreenFor(InviteFlowState{flow::Share{
      .emailStatus = statusFromName(map.value("emailStatus").toString())}}));
}

QVariantMap InviteScreens::emailContent(const QVariantMap& state, const QString& email) const {
  const flow::EnterEmail entry{.creating = state.value("creating").toBool(),
                               .error = errorFromName(state.value("error")),
                               .emails = state.value("emails").toBool(),
                               .checkingHost = state.value("checkingHost").toBool()};
  const InviteEmailContent content = inviteEmailContent(entry, email);
  return {{"explanation", content.explanation},
          {"buttonTitle", content.buttonTitle},
          {"buttonLoading", content.buttonLoading},
          {"buttonDisabled", content.buttonDisabled},
          {"fieldDisabled", content.fieldDisabled},
          {"errorText", content.errorText ? QVariant(*content.errorText) : none()}};
}

QVariantMap InviteScreens::shareContent(const QString& email) const { return heroForQml(inviteShareContent(email)); }

QVariantMap InviteScreens::sentContent(const QVariantMap& share) const {
  return heroForQml(
      inviteSentContent(share.value("email").toString(), statusFromName(share.value("emailStatus").toString())));
}

}  // namespace vorla::app
