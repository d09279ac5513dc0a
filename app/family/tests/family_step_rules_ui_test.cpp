// The family step's rules for a state: the icon, headline, description and error line by phase,
// the main content, the member card and the actions with their handlers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/family/family_step_rules.hpp"

namespace vorla::app::family_step_rules_ui_test {
namespace {

using sharedviewmodel::FamilyMemberRow;
using sharedviewmodel::FamilyStepPhase;
using sharedviewmodel::FamilyStepUiState;
using sharedviewmodel::JoinSetupProgress;
using sharedviewmodel::JoinUnavailable;
using sharedviewmodel::SetupStepState;
using Phase = FamilyStepPhase;
using Kind = FamilyStepActionKind;

// Ends the description in all four INVITED rows below. The sentence before it has to bring its own
// trailing space, since the two are simply joined.
const char* const kHostReads =
    "Your family’s host reads your private chats only to answer them, and no one else in your family can.";

// Fields other than the phase keep their defaults, and the tests lean on these: a plain JOINING
// state counts as hosted, for example, until a case sets joiningHosted to false.
FamilyStepUiState at(Phase phase) {
  FamilyStepUiState state;
  state.phase = phase;
  return state;
}

// The state of `phase` with `edit` applied.
template <class Edit>
FamilyStepUiState at(Phase phase, Edit edit) {
  // The edit runs on a local copy that is then returned. It must take the state by reference, as
  // the `auto& s` lambdas do, or its changes would be lost.
  FamilyStepUiState state = at(phase);
  edit(state);
  return state;
}

// Two overloads, so that literals and composed std::string texts can both be compared as QString.
// Both decode UTF-8.
QString q(const char* text) { return QString::fromUtf8(text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Goes through the phases and, within a phase, through the fields that change its wording: the
// inviter's name, whether the own family ends, how the join is hosted and how far the set-up has
// come.
TEST(FamilyStepTexts, IconHeadlineAndDescriptionByPhase) {
  // An absent icon means that the step shows none, so the optional is checked for presence and not
  // just for its text.
  struct Row {
    const char* name;
    FamilyStepUiState state;
    std::optional<const char*> icon;
    const char* headline;
    std::string description;
  };
  // The first value is the joining step and the second the host step. Here joining is done and the
  // host is what failed or is still running.
  const JoinSetupProgress failedSetup{SetupStepState::DONE, SetupStepState::FAILED};
  const JoinSetupProgress runningSetup{SetupStepState::DONE, SetupStepState::ACTIVE};
  // Creating has the same texts as choosing, so the page does not change its wording when the
  // button is pressed. When a name is missing, the sentences switch to "this family", "them" or
  // "Your inviter" and leave no gap.
  const std::vector<Row> rows{
      {"checking", at(Phase::CHECKING), "ic_users", "Checking your family…", ""},
      {"choose", at(Phase::CHOOSE), std::nullopt, "Who’s in your home?",
       "Vorla runs for your whole family. Everyone gets private chats, plus chats you share."},
      {"creating", at(Phase::CREATING), std::nullopt, "Who’s in your home?",
       "Vorla runs for your whole family. Everyone gets private chats, plus chats you share."},
      {"invited, ends the family, no name", at(Phase::INVITED, [](auto& s) { s.endsFamily = true; }), std::nullopt,
       "Join this family instead?",
       std::string("You’re the only one in your family, so joining this one ends it and deletes its shared chats for "
                   "good. Your personal chats come with you. ") +
           kHostReads},
      {"invited, ends the family, Ada",
       at(Phase::INVITED,
          [](auto& s) {
            // Ending the own family changes both the headline, from "Join" to "Join … instead",
            // and the description, which then says what will be deleted and what is kept.
            s.endsFamily = true;
            s.inviterName = "Ada";
          }),
       std::nullopt, "Join Ada’s family instead?",
       std::string("You’re the only one in your family, so joining Ada’s ends it and deletes its shared chats for "
                   "good. Your personal chats come with you. ") +
           kHostReads},
      {"invited, no name", at(Phase::INVITED), std::nullopt, "Join this family?",
       std::string("You’ll share family chats with them. ") + kHostReads},
      {"invited, Ada", at(Phase::INVITED, [](auto& s) { s.inviterName = "Ada"; }), std::nullopt, "Join Ada’s family?",
       std::string("You’ll share family chats with Ada. ") + kHostReads},
      {"joining, hosted, slow", at(Phase::JOINING, [](auto& s) { s.joiningSlow = true; }), std::nullopt,
       "You’re almost in", "This is taking longer than usual. You can keep going and finish from the chat."},
      {"joining, hosted", at(Phase::JOINING), std::nullopt, "You’re almost in",
       "Getting Vorla ready for you. This only takes a moment."},
      {"joining, no host, no name", at(Phase::JOINING, [](auto& s) { s.joiningHosted = false; }), std::nullopt,
       "You’re almost in", "Your inviter adds you the next time they open Vorla. You can keep going."},
      {"joining, no host, Ada",
       at(Phase::JOINING,
          [](auto& s) {
            // Without a host the join waits for a person and not for a machine, so the text names
            // the inviter, or says "Your inviter" when the name is unknown.
            s.joiningHosted = false;
            s.inviterName = "Ada";
          }),
       std::nullopt, "You’re almost in", "Ada adds you the next time they open Vorla. You can keep going."},
      {"in the family by invite, set-up failed",
       at(Phase::IN_FAMILY,
          [&](auto& s) {
            // The failed set-up changes the description alone; the headline still confirms that
            // the user is in the family.
            s.joinedByInvite = true;
            s.inviterName = "Ada";
            s.setup = failedSetup;
          }),
       std::nullopt, "You’re in Ada’s family",
       "Something didn’t finish. Try again, or continue and finish from the chat."},
      {"in the family by invite, set-up running",
       at(Phase::IN_FAMILY,
          [&](auto& s) {
            // No inviter name is set in this case, so the headline falls back to "the family".
            s.joinedByInvite = true;
            s.setup = runningSetup;
          }),
       std::nullopt, "You’re in the family", "Getting Vorla ready for you. This only takes a moment."},
      {"in the family by invite, set-up running long",
       at(Phase::IN_FAMILY,
          [&](auto& s) {
            // The slow flag of the join also applies to the set-up after it, and gives the same
            // sentence as a slow hosted join.
            s.joinedByInvite = true;
            s.setup = runningSetup;
            s.joiningSlow = true;
          }),
       std::nullopt, "You’re in the family",
       "This is taking longer than usual. You can keep going and finish from the chat."},
      {"in the family by invite, no set-up", at(Phase::IN_FAMILY, [](auto& s) { s.joinedByInvite = true; }),
       std::nullopt, "You’re in the family", "Invite anyone else who lives with you. One subscription covers everyone."},
      // Not by invitation: a set-up present is not in view.
      {"own family, a set-up ignored", at(Phase::IN_FAMILY, [&](auto& s) { s.setup = failedSetup; }), std::nullopt,
       "Invite your family",
       "Send each person a link. They join when they open it, and one subscription covers everyone."},
      {"held", at(Phase::HELD), "ic_users", "Waiting for your family",
       "Someone in your family needs to approve your request before you can use the family’s chats."},
      {"unavailable", at(Phase::UNAVAILABLE), "ic_users", "We couldn’t check your family",
       "Check your connection and try again, or keep going and set this up later."},
  };
  for (const Row& row : rows) {
    const auto icon = familyStepIconName(row.state);
    // Presence is compared first, and the texts are read just when both sides have one. A mismatch
    // therefore fails on this line without dereferencing an empty optional.
    EXPECT_EQ(icon.has_value(), row.icon.has_value()) << row.name;
    if (icon && row.icon) EXPECT_EQ(*icon, q(*row.icon)) << row.name;
    EXPECT_EQ(familyStepHeadline(row.state), q(row.headline)) << row.name;
    EXPECT_EQ(familyStepDescription(row.state), q(row.description)) << row.name;
  }
}

// The error line depends on three fields: the invitation's problem, a failed creation and the
// signed-in address.
TEST(FamilyStepTexts, ErrorTextByProblemAndTheFailedCreationFirst) {
  // Shared by two rows, which differ in whether the signed-in address is added after it.
  const char* const unavailable =
      "This invite isn’t available. It may have expired, been cancelled, or be meant for another email address.";
  // An absent text means that no error line is shown at all, which is different from an empty
  // line.
  struct Row {
    std::optional<JoinUnavailable> problem;
    bool createFailed;
    std::optional<std::string> email;
    std::optional<std::string> text;
  };
  // The order of checks shows in the second row: it has a problem, an address and a failed
  // creation, and the failed creation wins. The address is no error by itself, as the first row
  // shows, and is added to the UNAVAILABLE text, where it helps a user who was invited under
  // another address.
  const std::vector<Row> rows{
      {std::nullopt, false, "a@b.c", std::nullopt},
      {JoinUnavailable::UNAVAILABLE, true, "a@b.c", "That didn’t work. Check your connection and try again."},
      {std::nullopt, true, std::nullopt, "That didn’t work. Check your connection and try again."},
      {JoinUnavailable::INVALID_LINK, false, std::nullopt, "This invite link isn’t valid."},
      {JoinUnavailable::UNAVAILABLE, false, "a@b.c", std::string(unavailable) + " You’re signed in as a@b.c."},
      {JoinUnavailable::UNAVAILABLE, false, std::nullopt, unavailable},
      {JoinUnavailable::ALREADY_IN_FAMILY, false, std::nullopt,
       "You’re already in a family. To join another, leave yours first in Settings → Vodora & Devozovu → Leave "
       "family."},
      {JoinUnavailable::ACCOUNT_UNVERIFIED, false, std::nullopt,
       "Vorla can’t confirm your account right now. Try again in a moment."},
      {JoinUnavailable::NO_LONGER_AVAILABLE, false, std::nullopt, "This invite is no longer available."},
      {JoinUnavailable::FAMILY_NOT_ENDED, false, std::nullopt,
       "Your family couldn’t be ended, so you haven’t joined yet. Check your connection and try again."},
      {JoinUnavailable::FAMILY_ENDED_NOT_JOINED, false, std::nullopt,
       "Your family has ended, but joining didn’t go through. Try again to join."},
  };
  for (const Row& row : rows) {
    // The phase is the same in every row, so the differences in the text come from the three
    // fields set here.
    const FamilyStepUiState state = at(Phase::CHOOSE, [&](auto& s) {
      s.inviteProblem = row.problem;
      s.createFailed = row.createFailed;
      s.signedInEmail = row.email;
    });
    const auto text = familyStepErrorText(state);
    // Stops the test on a mismatch, because the comparison below reads both optionals. The message
    // prints the expected text, or "none".
    ASSERT_EQ(text.has_value(), row.text.has_value()) << row.text.value_or("none");
    if (text) {
      EXPECT_EQ(*text, q(*row.text));
    }
  }
}

// The card lists the user first, then members, then invitations, and last the add row if inviting
// is allowed.
TEST(FamilyStepMemberCard, RowsInOrderWithTheirFallbacks) {
  const FamilyStepUiState state = at(Phase::IN_FAMILY, [](auto& s) {
    // The fourth value marks x as pending, yet the card still says "Family member" for it; this
    // card makes no difference for pending members. The name "bea" is in lower case to show that
    // just the initial is upper-cased.
    s.members = {FamilyMemberRow{"bea", "bea", false, false, true}, FamilyMemberRow{"x", std::nullopt, false, true, false}};
    s.invited = {"cai@example.test"};
    s.canInvite = true;
  });
  // The user has no own name here, so the row is called "You" with "?" as its initial. An invited
  // person is known by address alone, which serves as name, as source of the initial C and as part
  // of the id. The last value is true for the invitation alone, and the add row has no initial at
  // all.
  const std::vector<FamilyPersonRow> expected{
      {"self", q("?"), q("You"), q("You"), false},
      {"member:bea", q("B"), q("bea"), q("Family member"), false},
      {"member:x", q("?"), q("A family member"), q("Family member"), false},
      {"invited:cai@example.test", q("C"), q("cai@example.test"), q("Invite sent"), true},
      {"add", std::nullopt, q("Add someone"), q("A partner, a parent, a roommate"), false},
  };
  EXPECT_EQ(familyMemberCard(state), expected);

  // Without the right to invite, and nobody else: only the user's own row; an empty own name
  // is kept as it is.
  const auto alone = familyMemberCard(at(Phase::IN_FAMILY, [](auto& s) { s.ownName = ""; }));
  // Absent and empty names differ here: an absent own name becomes "You", an empty one stays
  // empty. The initial is "?" in both cases.
  EXPECT_EQ(alone, (std::vector<FamilyPersonRow>{{"self", q("?"), q(""), q("You"), false}}));
  // A given own name replaces "You" as the name and is not capitalised.
  EXPECT_EQ(familyMemberCard(at(Phase::IN_FAMILY, [](auto& s) { s.ownName = "ada"; })).front().name, q("ada"));
}

// The unit is the grapheme cluster, not the code point or the UTF-16 unit that QString indexes by.
TEST(FamilyStepMemberCard, TheInitialIsTheFirstCharacterAsAPersonSeesItUpperCased) {
  // The emoji with a skin tone is four code points and seven UTF-16 units, joined by U+200D, and a
  // flag is two code points; taking the first QChar would leave half a surrogate pair. The
  // combining accent must stay with its letter, and upper-casing keeps the two-part form, E
  // followed by U+0301. Absent and empty names both give "?".
  const std::vector<std::pair<std::optional<std::string>, const char*>> rows{
      {std::nullopt, "?"},
      {"", "?"},
      {"ada", "A"},
      {"émile", "É"},
      {"e\u0301va", "E\u0301"},                                // a letter with a combining accent
      {"\U0001F469\U0001F3FD\u200D\U0001F4BB dev", "\U0001F469\U0001F3FD\u200D\U0001F4BB"},  // one emoji
      {"\U0001F1EB\U0001F1F7 team", "\U0001F1EB\U0001F1F7"},  // a flag
      {"ωmega", "Ω"},
  };
  for (const auto& [text, initial] : rows) {
    EXPECT_EQ(familyPersonInitial(text), q(initial)) << text.value_or("absent");
  }
}

// Checks the kind of content for each phase, and with it the scene, the share of height, the steps
// or the rows where the kind has them.
TEST(FamilyStepContentRules, MainContentByPhase) {
  EXPECT_EQ(familyStepContent(at(Phase::CHECKING)).kind, FamilyStepContentKind::Progress);
  for (const Phase phase : {Phase::HELD, Phase::UNAVAILABLE}) {
    EXPECT_EQ(familyStepContent(at(phase)).kind, FamilyStepContentKind::None);
  }
  // Choosing and creating share one picture and size, so the layout does not jump while the family
  // is being created.
  for (const Phase phase : {Phase::CHOOSE, Phase::CREATING}) {
    const auto content = familyStepContent(at(phase));
    EXPECT_EQ(content.kind, FamilyStepContentKind::Scene);
    EXPECT_EQ(content.scene, "family_home");
    EXPECT_DOUBLE_EQ(content.heightShare, 0.56);
  }
  const auto invited = familyStepContent(at(Phase::INVITED));
  EXPECT_EQ(invited.scene, "family_invite");
  // The picture for an invitation gets a smaller share, 0.3 against 0.56 when choosing.
  EXPECT_DOUBLE_EQ(invited.heightShare, 0.3);

  // No set-up is given here. While joining, the two steps have fixed states: the family step is
  // active and the host step waits for it.
  const auto joining = familyStepContent(at(Phase::JOINING, [](auto& s) { s.inviterName = "Ada"; }));
  EXPECT_EQ(joining.kind, FamilyStepContentKind::SetupSteps);
  EXPECT_EQ(joining.scene, "family_invite");
  EXPECT_EQ(joining.steps, (std::vector<FamilyStepSetupStep>{
                               {q("Joining Ada’s family"), std::nullopt, SetupStepState::ACTIVE},
                               {q("Connecting to your family’s host"), std::nullopt, SetupStepState::WAITING}}));
  // Without an inviter's name the step title falls back to "the family".
  EXPECT_EQ(familyStepContent(at(Phase::JOINING)).steps.front().title, q("Joining the family"));

  // After a join by invitation: the set-up's own states, the host's failure explained.
  for (const SetupStepState host : {SetupStepState::ACTIVE, SetupStepState::FAILED}) {
    // From here on the step states come from the set-up itself, in contrast to the fixed ones of
    // the joining phase.
    const auto setup = familyStepContent(at(Phase::IN_FAMILY, [&](auto& s) {
      s.joinedByInvite = true;
      s.setup = JoinSetupProgress{SetupStepState::DONE, host};
    }));
    // The steps are meaningful for this kind of content alone, so the test stops here if the kind
    // is another.
    ASSERT_EQ(setup.kind, FamilyStepContentKind::SetupSteps);
    // The failed host gets "It didn’t connect." as its detail; an active host and the finished
    // join have none.
    EXPECT_EQ(setup.steps, (std::vector<FamilyStepSetupStep>{
                               {q("Joining the family"), std::nullopt, SetupStepState::DONE},
                               {q("Connecting to your family’s host"),
                                host == SetupStepState::FAILED ? std::optional<QString>(q("It didn’t connect."))
                                                               : std::nullopt,
                                host}}));
  }
  // In one's own family a set-up is not in view: the member card.
  const auto own = familyStepContent(at(Phase::IN_FAMILY, [](auto& s) {
    // The set-up has failed, but joinedByInvite is not set, so it is passed over and the member
    // card is shown.
    s.setup = JoinSetupProgress{SetupStepState::DONE, SetupStepState::FAILED};
    s.canInvite = true;
  }));
  EXPECT_EQ(own.kind, FamilyStepContentKind::MemberCard);
  EXPECT_EQ(own.scene, "family_invite");
  // The two rows are the user's own and the add row, the latter because canInvite is set.
  EXPECT_EQ(own.rows.size(), 2u);
}

// The list order is the order on the page, from top to bottom, so a swapped pair fails as surely
// as a wrong title.
TEST(FamilyStepActionRules, ActionsTopToBottomByPhase) {
  // After the kind, title and handler come three flags: loading, disabled and acknowledged. These
  // four actions have none of them set and are reused wherever a phase offers them in their plain
  // form.
  const FamilyStepAction startFamily{Kind::Prominent, q("Start a family"), "createFamily", false, false, false};
  const FamilyStepAction inviteLink{Kind::InviteLink, q("Have an invite link?"), "", false, false, false};
  const FamilyStepAction continueButton{Kind::Prominent, q("Continue"), "continueOnboarding", false, false, false};
  const FamilyStepAction checkAgain{Kind::Text, q("Check again"), "checkJoinAgain", false, false, false};
  struct Row {
    const char* name;
    FamilyStepUiState state;
    std::vector<FamilyStepAction> actions;
  };
  const JoinSetupProgress failed{SetupStepState::DONE, SetupStepState::FAILED};
  // An empty list means that the user can do nothing but wait, as while checking, while a hosted
  // join is still quick or while the set-up runs within its bound.
  const std::vector<Row> rows{
      {"checking", at(Phase::CHECKING), {}},
      {"choose", at(Phase::CHOOSE), {startFamily, inviteLink}},
      // Creating: "Start a family" loading, the paste button disabled.
      {"creating",
       at(Phase::CREATING),
       {{Kind::Prominent, q("Start a family"), "createFamily", true, false, false},
        {Kind::InviteLink, q("Have an invite link?"), "", false, true, false}}},
      {"invited, ends the family, ticked",
       at(Phase::INVITED,
          [](auto& s) {
            // The tick is carried in the last flag of the joining action, so the control that ends
            // the family can show whether the user has confirmed it.
            s.endsFamily = true;
            s.acknowledged = true;
          }),
       {{Kind::JoinInstead, q("End my family and join"), "", false, false, true},
        {Kind::Text, q("Keep my family"), "keepFamily", false, false, false}}},
      {"invited, ends the family, joining",
       at(Phase::INVITED,
          [](auto& s) {
            // During the join the main action shows loading and the other one is disabled, so the
            // user cannot turn to the alternative halfway. The invitation without a name below
            // follows the same pattern.
            s.endsFamily = true;
            s.joining = true;
          }),
       {{Kind::JoinInstead, q("End my family and join"), "", true, false, false},
        {Kind::Text, q("Keep my family"), "keepFamily", false, true, false}}},
      {"invited, Ada",
       at(Phase::INVITED, [](auto& s) { s.inviterName = "Ada"; }),
       {{Kind::Prominent, q("Join Ada’s family"), "joinInvite", false, false, false},
        {Kind::Text, q("Start my own family instead"), "createFamily", false, false, false}}},
      {"invited, no name, joining",
       at(Phase::INVITED, [](auto& s) { s.joining = true; }),
       {{Kind::Prominent, q("Join the family"), "joinInvite", true, false, false},
        {Kind::Text, q("Start my own family instead"), "createFamily", false, true, false}}},
      {"joining, hosted, not slow", at(Phase::JOINING), {}},
      {"joining, hosted, slow", at(Phase::JOINING, [](auto& s) { s.joiningSlow = true; }), {continueButton, checkAgain}},
      {"joining, no host", at(Phase::JOINING, [](auto& s) { s.joiningHosted = false; }), {continueButton, checkAgain}},
      {"joining, slow, checking",
       at(Phase::JOINING,
          [](auto& s) {
            // Slow opens the two actions, and the running check then changes just the second: its
            // title becomes "Checking…" and it is disabled, with its handler unchanged. Continuing
            // stays possible all the while.
            s.joiningSlow = true;
            s.checkingJoin = true;
          }),
       {continueButton, {Kind::Text, q("Checking…"), "checkJoinAgain", false, true, false}}},
      {"in the family by invite, set-up failed",
       at(Phase::IN_FAMILY,
          [&](auto& s) {
            // After a failure, trying again takes the prominent place and "Continue" becomes a
            // text action, which is why the shared continueButton does not fit here.
            s.joinedByInvite = true;
            s.setup = failed;
          }),
       {{Kind::Prominent, q("Try again"), "retrySetup", false, false, false},
        {Kind::Text, q("Continue"), "continueOnboarding", false, false, false}}},
      {"in the family by invite, set-up running",
       at(Phase::IN_FAMILY,
          [](auto& s) {
            // The host is still active and the slow flag is off, so there is no way on yet.
            s.joinedByInvite = true;
            s.setup = JoinSetupProgress{SetupStepState::DONE, SetupStepState::ACTIVE};
          }),
       {}},
      // Past its bound, the host's wait has the join's way on.
      {"in the family by invite, set-up running long",
       at(Phase::IN_FAMILY,
          [](auto& s) {
            // The host step is waiting here and active in the case above, and both count as
            // running. It is joiningSlow that brings the actions.
            s.joinedByInvite = true;
            s.setup = JoinSetupProgress{SetupStepState::DONE, SetupStepState::WAITING};
            s.joiningSlow = true;
          }),
       {continueButton, checkAgain}},
      {"own family, a set-up ignored", at(Phase::IN_FAMILY, [&](auto& s) { s.setup = failed; }), {continueButton}},
      {"held", at(Phase::HELD), {continueButton}},
      {"unavailable",
       at(Phase::UNAVAILABLE),
       {{Kind::Prominent, q("Try again"), "refresh", false, false, false},
        {Kind::Text, q("Skip for now"), "continueOnboarding", false, false, false}}},
  };
  // The comparison covers every field of the actions as well as their number and order; the row
  // name tells which case failed.
  for (const Row& row : rows) EXPECT_EQ(familyStepActions(row.state), row.actions) << row.name;
}

// Goes from a QML map to the state and from there to the screen map, so both conversions are
// checked on one example.
TEST(FamilyStepQml, AStateWrittenInQmlReadsAsTheSharedOne) {
  // Enum values are written by name and fields may be left out. The null ownName must read as
  // absent and not as an empty name, since the card treats the two differently. The second member
  // has no name, and the unknown key at the end must be ignored.
  const FamilyStepUiState state = familyStepStateFromQml(
      {{"phase", "IN_FAMILY"},
       {"joinedByInvite", true},
       {"joiningHosted", false},
       {"inviterName", "Ada"},
       {"ownName", QVariant()},
       {"inviteProblem", "UNAVAILABLE"},
       {"invited", QStringList{"cai@example.test"}},
       {"members", QVariantList{QVariantMap{{"accountId", "bea"}, {"name", "Bea"}}, QVariantMap{{"accountId", "x"}}}},
       {"setup", QVariantMap{{"joined", "DONE"}, {"host", "FAILED"}}},
       {"unknown", 1}});
  // Starts from the default state and sets just what the map gave, so a conversion that touches a
  // field it was not given makes the comparison fail.
  FamilyStepUiState expected;
  expected.phase = Phase::IN_FAMILY;
  expected.joinedByInvite = true;
  expected.joiningHosted = false;
  expected.inviterName = "Ada";
  expected.inviteProblem = JoinUnavailable::UNAVAILABLE;
  expected.invited = {"cai@example.test"};
  // The flags missing from the member maps must come out as false, and the missing name of x as
  // absent.
  expected.members = {FamilyMemberRow{"bea", "Bea", false, false, false}, FamilyMemberRow{"x", std::nullopt, false, false, false}};
  expected.setup = JoinSetupProgress{SetupStepState::DONE, SetupStepState::FAILED};
  EXPECT_EQ(state, expected);

  const QVariantMap screen = familyStepScreenForQml(state);
  EXPECT_EQ(screen.value("phase").toString(), "IN_FAMILY");
  // The name is set and the join was by invitation, so the headline names Ada's family although
  // the set-up has failed.
  EXPECT_EQ(screen.value("headline").toString(), q("You’re in Ada’s family"));
  EXPECT_TRUE(screen.value("iconName").isNull());
  // No signed-in address was given, so the text ends with its fixed sentence; with one, the
  // address would come after it. The error line is filled in this phase too, not just while
  // choosing.
  EXPECT_TRUE(screen.value("errorText").toString().endsWith(q("another email address.")));
  const QVariantMap content = screen.value("content").toMap();
  // Kinds are written in camel case for QML, whereas phases and step states keep the names of
  // their enum values, as "FAILED" below shows.
  EXPECT_EQ(content.value("kind").toString(), "setupSteps");
  const QVariantList steps = content.value("steps").toList();
  // Both size checks are assertions because the lines after them index the lists.
  ASSERT_EQ(steps.size(), 2);
  // A step without a detail gives null and not an empty string, so the page can tell that there is
  // no line to show.
  EXPECT_TRUE(steps[0].toMap().value("detail").isNull());
  EXPECT_EQ(steps[1].toMap().value("state").toString(), "FAILED");
  EXPECT_EQ(steps[1].toMap().value("detail").toString(), q("It didn’t connect."));
  const QVariantList actions = screen.value("actions").toList();
  ASSERT_EQ(actions.size(), 2);
  // The failed set-up after an invited join leads to trying again first and continuing second, the
  // same pair as in the action rules above.
  EXPECT_EQ(actions[0].toMap().value("kind").toString(), "prominent");
  EXPECT_EQ(actions[0].toMap().value("handler").toString(), "retrySetup");
  EXPECT_EQ(actions[1].toMap().value("kind").toString(), "text");

  // Nothing given: the default state, checking.
  EXPECT_EQ(familyStepStateFromQml({}), FamilyStepUiState{});
  // A phase name that is not known falls back to CHECKING, which is also the phase of the default
  // state.
  EXPECT_EQ(familyStepStateFromQml({{"phase", "NOT_A_PHASE"}}).phase, Phase::CHECKING);
}

}  // namespace
}  // namespace vorla::app::family_step_rules_ui_test
