#pragma once
// What the onboarding family step shows for a state: its icon, headline, description, error
// line, main content (the progress ring, a scene of Quib, the join's set-up steps or the member
// card) and its actions, top to bottom, each with the handler it calls. The screen only lays
// these out; every text is chosen here. N is the inviter's name when there is one; the set-up
// in view is the state's `setup` only after a join by invitation.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"

namespace vorla::app {

// One row of the member card; `initial` is absent on the row that invites someone. `key` tells
// the rows apart: "self", "member:" + account id, "invited:" + address, "add".
struct FamilyPersonRow {
  QString key;
  std::optional<QString> initial;
  QString name;
  QString detail;
  bool isPending = false;
  bool operator==(const FamilyPersonRow&) const = default;
};

// The first user-perceived character of `text`, upper-cased; "?" when absent or empty.
QString familyPersonInitial(const std::optional<std::string>& text);

// The card's rows: the user's own, the other members, the pending invitees, then "Add someone"
// when the user may invite.
std::vector<FamilyPersonRow> familyMemberCard(const sharedviewmodel::FamilyStepUiState& state);

struct FamilyStepSetupStep {
  QString title;
  std::optional<QString> detail;
  sharedviewmodel::SetupStepState state = sharedviewmodel::SetupStepState::WAITING;
  bool operator==(const FamilyStepSetupStep&) const = default;
};

enum class FamilyStepContentKind { None, Progress, Scene, SetupSteps, MemberCard };

// The main content: `scene` ("family_home" or "family_invite") at `heightShare` for a scene and
// above the steps or the card; `steps` for SetupSteps; `rows` for MemberCard.
struct FamilyStepContent {
  FamilyStepContentKind kind = FamilyStepContentKind::None;
  QString scene;
  double heightShare = 0;
  std::vector<FamilyStepSetupStep> steps;
  std::vector<FamilyPersonRow> rows;
};

enum class FamilyStepActionKind {
  Prominent,    // a prominent button
  Text,         // a text button
  JoinInstead,  // the acknowledgment and "End my family and join" (isOn: ticked, isLoading: joining)
  InviteLink,   // "Have an invite link?" and the paste button (isDisabled: the paste button)
};

// `handler`: "createFamily", "joinInvite", "keepFamily", "continueOnboarding", "checkJoinAgain",
// "retrySetup" or "refresh"; empty for the join-instead panel and the invite-link row.
struct FamilyStepAction {
  FamilyStepActionKind kind = FamilyStepActionKind::Prominent;
  QString title;
  QString handler;
  bool isLoading = false;
  bool isDisabled = false;
  bool isOn = false;
  bool operator==(const FamilyStepAction&) const = default;
};

std::optional<QString> familyStepIconName(const sharedviewmodel::FamilyStepUiState& state);
QString familyStepHeadline(const sharedviewmodel::FamilyStepUiState& state);
QString familyStepDescription(const sharedviewmodel::FamilyStepUiState& state);
// `createFailed` wins over `inviteProblem`; none when neither is set.
std::optional<QString> familyStepErrorText(const sharedviewmodel::FamilyStepUiState& state);
FamilyStepContent familyStepContent(const sharedviewmodel::FamilyStepUiState& state);
std::vector<FamilyStepAction> familyStepActions(const sharedviewmodel::FamilyStepUiState& state);

// All of the above as QML reads it: {phase (the phase's name), iconName (text or null),
// headline, description, errorText (text or null), content: {kind ("none", "progress", "scene",
// "setupSteps", "memberCard"), scene, heightShare, steps: [{title, detail (text or null), state
// ("DONE", "ACTIVE", "WAITING", "FAILED")}], rows: [{key, initial (text or null), name, detail,
// isPending}]}, actions: [{kind ("prominent", "text", "joinInstead", "inviteLink"), title,
// handler, isLoading, isDisabled, isOn}], inviting}.
QVariantMap familyStepScreenForQml(const sharedviewmodel::FamilyStepUiState& state);

// A state written in QML (the gallery's): the fields by their names, `phase` and the problem
// by their names ("IN_FAMILY", "UNAVAILABLE"), `members` as [{accountId, name}], `setup` as
// {joined, host} (state names) or absent. Missing fields keep their defaults; unknown names
// are ignored.
sharedviewmodel::FamilyStepUiState familyStepStateFromQml(const QVariantMap& map);

}  // namespace vorla::app
