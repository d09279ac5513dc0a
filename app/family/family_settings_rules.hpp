#pragma once
// The family pages of Settings, as rules without a window: the access requests' device and time
// texts, the family section (seat count, the card's rows with their texts, options and avatar
// colours, the host and departure rows), the family host page by phase and secure-chain status,
// and the texts of the remove and leave confirmations. The QML pages only lay these out. Main
// thread (the keyed texts are looked up in the application's string table).

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/family/family_access.hpp"
#include "shared/runner/trust/release_proofs.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"

namespace vorla::app {

// Where dates are written: an ICU locale name ("en_US") and a zone ("UTC"); empty: the user's,
// the zone read afresh at each call.
struct FamilyDateStyle {
  std::string locale;
  std::string timeZone;
};

// ---- Access requests

// Each device's present platform and model joined with " · ", empty ones dropped, the rest
// joined with ", "; "A new device" (keyed "family.request.unknownDevice") when nothing is left.
QString familyRequestDeviceText(const std::vector<family::FamilyAccessDevice>& devices);
// `createdAt` read as an ISO-8601 date-time (with or without a fraction), written with the
// locale's abbreviated date and short time ("Jan 5, 2026, 3:45 PM"); an unreadable text as it is.
QString familyRequestTimeText(const std::string& createdAt, const FamilyDateStyle& style = {});
// {id, deviceText, requestedText}.
QVariantMap familyAccessRequestForQml(const family::PendingFamilyAccessRequest& request,
                                      const FamilyDateStyle& style = {});
// {requests (familyAccessRequestForQml each), selected (one or null), isWorking, decided
// ("approved", "declined" or null), errorMessage (text or null), acknowledged, canApprove,
// canDecline}.
QVariantMap familyAccessRequestsStateForQml(const sharedviewmodel::FamilyAccessRequestsUiState& state,
                                            const FamilyDateStyle& style = {});

// ---- The family section

// The members, plus the invitations INVITED or COULD_NOT_VERIFY (also while the invitations are
// not visible).
std::int64_t familySeatCount(const sharedviewmodel::FamilyMembersUiState& members,
                             const sharedviewmodel::InvitationsUiState& invitations);
bool familyHasFreePlace(const sharedviewmodel::FamilyMembersUiState& members,
                        const sharedviewmodel::InvitationsUiState& invitations);

// "Emailed · expires Mar 5", "Waiting for them to open your link · expires Mar 5", "Accepted ·
// adding them now…", "Vorla couldn’t verify their account", "Invite expired".
QString invitationStatusText(const family::InvitationRow& row, const FamilyDateStyle& style = {});
// `expiresAt` as the abbreviated month and the day ("Mar 5"); an unreadable text as it is.
QString invitationExpiryText(const std::string& expiresAt, const FamilyDateStyle& style = {});

// One entry of a row's options: {title, icon, isDestructive, handler ("remove", "shareAgain",
// "cancel")}.
QVariantList familyMemberOptions(const sharedviewmodel::FamilyMemberRow& row);
QVariantList invitationOptions(const family::InvitationRow& row);

// The whole section as QML reads it:
// {shows, title, capacity (text or null), paused, pausedText, rows, showsHost, hostTitle,
//  hostSubtitle, departure (null or {departure ("leave"/"end"), title, subtitle, isDisabled})}.
// Each row has `id` ("load-error", "member-<id>", "invitation-<id>", "add-someone") and `kind`
// ("loadError", "member", "invitation", "addSomeone"):
// - loadError: text;
// - member: accountId, name (or null), title, subtitle, colorIndex, options, optionsLabel,
//   optionsDisabled, contextOptions (none while a removal runs);
// - invitation: invitationId, email, title, subtitle, showsAttentionDot, trailing ("spinner",
//   "options" or "none"), spinnerLabel, options, optionsLabel;
// - addSomeone: title, subtitle, titleColor ("primaryTextColor"/"secondaryTextColor"),
//   hasFreePlace (the row acts, shows its chevron and an enabled avatar).
QVariantMap familySectionForQml(const sharedviewmodel::FamilyMembersUiState& members,
                                const sharedviewmodel::InvitationsUiState& invitations, bool showsHost,
                                const FamilyDateStyle& style = {});

// ---- Removing a member, leaving or ending the family

// The member's name, or "this family member" (keyed "family.members.unnamedInSentence").
QString familyMemberNameInSentence(const std::optional<std::string>& name);
// {name, headline, acknowledgment, confirmLabel} for the member `name`.
QVariantMap removeFamilyMemberTexts(const std::optional<std::string>& name);
// {icon, headline, description, acknowledgment, button} for leaving or ending.
QVariantMap leaveFamilyTexts(sharedviewmodel::FamilyDeparture departure);
// {departure ("leave", "end" or null), acknowledged, isWorking, errorMessage, done, canConfirm}.
QVariantMap familyDepartureStateForQml(const sharedviewmodel::FamilyDepartureUiState& state);

// ---- The family host page

// The header's title by phase, and in READY by the secure chain's status.
QString runnerSettingsTitle(family::RunnerSettingsPhase phase, runner::SecureChainStatus chain);
// Everything the page shows:
// {title, message, headerLoading, block ("ready", "card" or "none"), cardMessage,
//  button (null or {title, isLoading, isDisabled, handler ("createFamily", "connectHost",
//  "replaceHost", "approvePersonal")}), errorText (text or null), showsTryAgain, busy,
//  revokeDisabled, confirmingRevoke}.
QVariantMap runnerSettingsPageForQml(const sharedviewmodel::RunnerSettingsUiState& state,
                                     runner::SecureChainStatus chain);

}  // namespace vorla::app
