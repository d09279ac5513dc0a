/*
 * Tests the settings flow coordinator by giving it a prepared state, making one or more calls on
 * it and comparing the state it ends in. Most tests are tables: a row holds a start state, an
 * action and the expected outcome, and check() runs it on a fresh coordinator. Expectations are
 * built from the start state, so a field the row doesn't mention must come through unchanged.
 * Separate tests cover what table rows can't show: how many states a call publishes, the text
 * form, and calls racing from eight threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::flowcoordinator::settings_flow_test {
namespace {

using Step = SettingsFlowStep;
using Steps = std::vector<SettingsFlowStep>;
using State = SettingsFlowState;
using C = SettingsFlowCoordinator;

// A state at the last of `steps`, with that history, changed by `fields`.
State stateOf(const Steps& steps, const std::function<void(State&)>& fields = nullptr) {
  // The steps must not be empty, because back() on an empty vector is undefined. The fields
  // callback runs last, so it sees the finished step and history and may overwrite them.
  State state;
  state.currentStep = steps.back();
  state.navigation = lumar::FlowHistory<Step>::restore(steps);
  if (fields) fields(state);
  return state;
}

// The state without its history, to compare the other eleven fields.
State withoutHistory(State state) {
  // Works on a by-value copy and gives it a fixed empty history. Two states passed through here
  // therefore compare equal whenever their remaining fields do, even if their visit ids or
  // revisions differ.
  state.navigation = lumar::FlowHistory<Step>{{}, ""};
  return state;
}

// The reference points into the given state and is valid only as long as that state is. An index
// past the last visit throws from at() instead of reading out of bounds.
const std::string& visitId(const State& state, std::size_t index) { return state.navigation.visits.at(index).id; }

// One table entry, filled by position, so the order of the members matters to every table below.
// Rows that leave out the trailing members expect a move with no field changes.
struct Row {
  const char* name;
  State from;
  std::function<void(C&, const State&)> act;
  // Must hold at least one step unless unchanged is set, since check() takes its last element as
  // the expected current step. Unchanged rows pass {} because it is never read.
  Steps history;                                   // expected afterwards
  // Null means that nothing but the history and the current step may differ from the start state.
  std::function<void(State&)> fields = nullptr;    // the expected field changes
  bool unchanged = false;                          // the very same state, revision included
};

// Runs one row on its own coordinator, so rows can't influence each other and their order in a
// table is free.
void check(const Row& row) {
  SCOPED_TRACE(row.name);
  C settings;
  settings.setCurrentState(row.from);
  row.act(settings, row.from);
  const State after = settings.currentState();
  // A refused call is compared with the whole start state, history included. The early return is
  // also needed because such rows carry an empty history, on which back() below would be
  // undefined.
  if (row.unchanged) {
    EXPECT_EQ(after, row.from);
    return;
  }
  // The step is stored beside the history, so both are checked: a move that updated one and not
  // the other fails here.
  EXPECT_EQ(after.history(), row.history);
  EXPECT_EQ(after.currentStep, row.history.back());
  // Starting from row.from makes unmentioned fields part of the expectation. If a call also
  // cleared a flag that the row doesn't list, the last comparison would report it.
  State expected = row.from;
  expected.currentStep = row.history.back();
  if (row.fields) row.fields(expected);
  EXPECT_EQ(withoutHistory(after), withoutHistory(expected));
}

// Adapts a coordinator method without arguments to the signature of Row::act and drops the start
// state. Actions that need an argument or a visit id are written as lambdas instead.
auto call(void (C::*op)()) {
  return [op](C& c, const State&) { (c.*op)(); };
}

const Steps kEmailPath{Step::SETTINGS_MAIN, Step::EDIT_EMAIL, Step::CONFIRM_EMAIL_CHANGE, Step::VERIFY_EMAIL_CHANGE};
const Steps kCloud{Step::SETTINGS_MAIN, Step::CLOUD_SYNC};

// These two setters serve both as the fields argument of stateOf() or a row and as plain calls
// inside larger lambdas.
void emailSending(State& s) { s.isEmailChangeInProgress = true; }
void signingOut(State& s) { s.isSignOutInProgress = true; }

TEST(SettingsFlow, ANewFlowIsAtTheMainPage) {
  C settings;
  EXPECT_EQ(settings.currentState().currentStep, Step::SETTINGS_MAIN);
  EXPECT_EQ(settings.currentState().history(), Steps{Step::SETTINGS_MAIN});
  EXPECT_FALSE(settings.currentState().isBlockingOperationInProgress());
  // Moves away first, so that reset() has a second visit to remove; on an untouched flow the check
  // after it would prove nothing.
  settings.onLegalSelected();
  settings.reset();
  EXPECT_EQ(settings.currentState().history(), Steps{Step::SETTINGS_MAIN});
}

TEST(SettingsFlow, NavigationAndRefusals) {
  // The default state has to contain one visit already: a row below asks for visit 0 of it, and
  // at(0) would throw on an empty history.
  const State fresh = State{};
  // Selecting a page already in the history goes back to it instead of adding a second visit. From
  // main, cloud sync, runner, legal, selecting cloud sync leaves two visits, main and cloud sync.
  // Selecting the runner from main, legal has no earlier visit to use, so the history grows to
  // three.
  const std::vector<Row> rows{
      {"devices only below cloud sync", fresh, call(&C::onDevicesSelected), {}, nullptr, true},
      {"pop to the only visit", fresh, [](C& c, const State& s) { c.popTo(visitId(s, 0)); }, {}, nullptr, true},
      {"deletion back with no earlier visit", fresh, call(&C::onDeletionBack), {}, nullptr, true},
      {"back to the current visit's step", fresh,
       [](C& c, const State&) { c.onBackNavigationRequested(Step::SETTINGS_MAIN); }, {}, nullptr, true},
      {"selecting the page showing", stateOf({Step::SETTINGS_MAIN, Step::LEGAL}), call(&C::onLegalSelected), {},
       nullptr, true},
      {"pop to an unknown id", stateOf(kCloud), [](C& c, const State&) { c.popTo("nobody"); }, {}, nullptr, true},
      {"pop to the current visit", stateOf(kCloud), [](C& c, const State& s) { c.popTo(visitId(s, 1)); }, {},
       nullptr, true},
      {"pop to an earlier visit", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::DEVICES}),
       [](C& c, const State& s) { c.popTo(visitId(s, 1)); }, kCloud},
      {"back to main from devices", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::DEVICES}),
       [](C& c, const State&) { c.onBackNavigationRequested(Step::SETTINGS_MAIN); }, {Step::SETTINGS_MAIN}},
      {"back to a step never visited", stateOf(kCloud),
       [](C& c, const State&) { c.onBackNavigationRequested(Step::LEGAL); }, {}, nullptr, true},
      {"deletion back to the previous visit", stateOf({Step::SETTINGS_MAIN, Step::LEGAL, Step::DELETE_ACCOUNT}),
       call(&C::onDeletionBack), {Step::SETTINGS_MAIN, Step::LEGAL}},
      {"a move back to an earlier visit cuts the history",
       stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::RUNNER, Step::LEGAL}), call(&C::onCloudSyncSelected),
       kCloud},
      {"runner from any page", stateOf({Step::SETTINGS_MAIN, Step::LEGAL}), call(&C::onRunnerSelected),
       {Step::SETTINGS_MAIN, Step::LEGAL, Step::RUNNER}},
      {"devices from cloud sync", stateOf(kCloud), call(&C::onDevicesSelected),
       {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::DEVICES}},
      {"dismiss", stateOf(kCloud), call(&C::onDismiss), {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::DISMISS}},
      {"preferred name done", stateOf({Step::SETTINGS_MAIN, Step::EDIT_PREFERRED_NAME}),
       call(&C::onEditPreferredNameCompleted), {Step::SETTINGS_MAIN}},
      {"preferred name done elsewhere", stateOf({Step::SETTINGS_MAIN, Step::LEGAL}),
       call(&C::onEditPreferredNameCompleted), {}, nullptr, true},
  };
  for (const Row& row : rows) check(row);
}

TEST(SettingsFlow, TheEmailChange) {
  // The flag isEmailChangeInProgress decides several rows here: while it is set, a new
  // confirmation and a cancel are both refused, and a failed send clears it without leaving the
  // confirmation page.
  const std::vector<Row> rows{
      {"cancelling verification cuts back to editing", stateOf(kEmailPath),
       call(&C::onEmailChangeVerificationCancelled), {Step::SETTINGS_MAIN, Step::EDIT_EMAIL}},
      {"editing clears what a change left", stateOf({Step::SETTINGS_MAIN}, [](State& s) {
         // All three fields start filled, since clearing a field that is already empty couldn't be
         // told apart from leaving it alone.
         s.pendingEmail = "a@b.co";
         s.deepLinkedCode = "123456";
         s.isEmailChangeInProgress = true;
       }),
       call(&C::onEditEmailSelected), {Step::SETTINGS_MAIN, Step::EDIT_EMAIL}, [](State& s) {
         s.pendingEmail.reset();
         s.deepLinkedCode.reset();
         s.isEmailChangeInProgress = false;
       }},
      {"confirmation asked", stateOf({Step::SETTINGS_MAIN, Step::EDIT_EMAIL}),
       [](C& c, const State&) { c.onEmailChangeConfirmationRequested("new@b.co"); },
       {Step::SETTINGS_MAIN, Step::EDIT_EMAIL, Step::CONFIRM_EMAIL_CHANGE},
       [](State& s) { s.pendingEmail = "new@b.co"; }},
      {"no new confirmation while sending", stateOf({Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}, emailSending),
       [](C& c, const State&) { c.onEmailChangeConfirmationRequested("x@b.co"); }, {}, nullptr, true},
      {"no cancel while sending",
       stateOf({Step::SETTINGS_MAIN, Step::EDIT_EMAIL, Step::CONFIRM_EMAIL_CHANGE}, emailSending),
       call(&C::onEmailChangeConfirmationCancelled), {}, nullptr, true},
      {"sending starts on the confirmation", stateOf({Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}),
       call(&C::onEmailChangeStarted), {Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}, emailSending},
      {"sending starts nowhere else", stateOf({Step::SETTINGS_MAIN, Step::EDIT_EMAIL}), call(&C::onEmailChangeStarted),
       {}, nullptr, true},
      {"a failed send", stateOf({Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}, emailSending),
       call(&C::onEmailChangeFailed), {Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE},
       [](State& s) { s.isEmailChangeInProgress = false; }},
      {"the change requested", stateOf({Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}, [](State& s) {
         emailSending(s);
         // A code from an earlier link is present when the new change is requested. It must be
         // gone afterwards, or the verification step would open with a code that doesn't belong to
         // the new address.
         s.deepLinkedCode = "old";
       }),
       [](C& c, const State&) { c.onEmailChangeRequested("new@b.co"); },
       {Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE, Step::VERIFY_EMAIL_CHANGE}, [](State& s) {
         s.pendingEmail = "new@b.co";
         s.deepLinkedCode.reset();
         s.isEmailChangeInProgress = false;
       }},
      {"the linked code taken", stateOf(kEmailPath, [](State& s) { s.deepLinkedCode = "123456"; }),
       call(&C::clearDeepLinkedCode), kEmailPath, [](State& s) { s.deepLinkedCode.reset(); }},
      {"the pending address verified", stateOf(kEmailPath, [](State& s) {
         s.pendingEmail = "a@b.co";
         s.deepLinkedCode = "123456";
       }),
       [](C& c, const State&) { EXPECT_TRUE(c.onEmailChangeVerified("a@b.co")); }, {Step::SETTINGS_MAIN},
       [](State& s) {
         s.pendingEmail.reset();
         s.deepLinkedCode.reset();
       }},
      {"an address no longer pending verified", stateOf(kEmailPath, [](State& s) { s.pendingEmail = "new@b.co"; }),
       [](C& c, const State&) { EXPECT_FALSE(c.onEmailChangeVerified("a@b.co")); }, {}, nullptr, true},
      {"verified after leaving the code step",
       stateOf({Step::SETTINGS_MAIN, Step::EDIT_EMAIL}, [](State& s) { s.pendingEmail = "a@b.co"; }),
       [](C& c, const State&) { EXPECT_FALSE(c.onEmailChangeVerified("a@b.co")); }, {}, nullptr, true},
  };
  for (const Row& row : rows) check(row);
}

// Each operation that changes fields and moves publishes one state: a follower never sees the
// fields changed at the old step (the verification step without its address, which sends the
// verifier back to the main page), and no late move can land after a newer change.
TEST(SettingsFlow, AChangeAndItsMoveArePublishedAsOneState) {
  // Fills both fields so that the operations which clear them have a visible field change to
  // publish along with their move.
  const auto pending = [](State& s) {
    s.pendingEmail = "a@b.co";
    s.deepLinkedCode = "123456";
  };
  // These rows give only a name, a start state and an action. Their history is empty while
  // unchanged is false, so they must not be passed to check(), which would call back() on it.
  const std::vector<Row> rows{
      {"editing", stateOf({Step::SETTINGS_MAIN}, pending), call(&C::onEditEmailSelected)},
      {"the verified change", stateOf(kEmailPath, pending), call(&C::onEditEmailCompleted)},
      {"a confirmation", stateOf({Step::SETTINGS_MAIN, Step::EDIT_EMAIL}),
       [](C& c, const State&) { c.onEmailChangeConfirmationRequested("new@b.co"); }},
      {"the change requested", stateOf({Step::SETTINGS_MAIN, Step::CONFIRM_EMAIL_CHANGE}, emailSending),
       [](C& c, const State&) { c.onEmailChangeRequested("new@b.co"); }},
      {"signing out", stateOf(kEmailPath, emailSending), call(&C::onSignOutSelected)},
  };
  // Nothing in this test drains the manual dispatcher, so the states have to reach the follower
  // during the call itself. The assertions right after the action depend on that.
  auto main = std::make_shared<platform::ManualDispatcher>();
  auto inline_ = std::make_shared<platform::ImmediateMainDispatcher>(main);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    C settings;
    settings.setCurrentState(row.from);
    // Declared before the subscription because the callback holds a reference to it.
    std::vector<State> seen;
    auto follower = settings.state().subscribe(inline_, [&](const State& state) { seen.push_back(state); });
    // Drops whatever the subscription itself delivered, such as the state at that moment, so the
    // count below covers the action alone.
    seen.clear();
    row.act(settings, row.from);
    // An operation that published its fields and its move separately would give 2 here. ASSERT
    // rather than EXPECT, because the next lines index seen[0], which must not happen on an empty
    // vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], settings.currentState());
    // The single state must already be at the new step, which shows that the move is part of it
    // and not still to come.
    EXPECT_NE(seen[0].currentStep, row.from.currentStep);
    // Ends the subscription before the vector and the coordinator it refers to are destroyed at
    // the end of the iteration.
    follower.cancel();
  }
}

TEST(SettingsFlow, AVerificationLinkStartsAFreshFlow) {
  C settings;
  // Starts from a busy flow, deep in the family pages, with two flags and two ids set, so that
  // anything carried over into the new flow shows up.
  settings.setCurrentState(stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::REMOVE_FAMILY_MEMBER}, [](State& s) {
    s.isMemberRemovalInProgress = true;
    s.isDeletionInProgress = true;
    s.familyMemberToRemove = "member-1";
    s.familyAccessRequestId = "request-1";
  }));
  settings.startEmailChangeVerification("a@b.co", "123456");
  State state = settings.currentState();
  EXPECT_EQ(state.history(), (Steps{Step::SETTINGS_MAIN, Step::VERIFY_EMAIL_CHANGE}));
  // Built from a default state, not from the previous one as in check(): the link must discard the
  // old flags and ids, and just the step, the address and the code may differ from the defaults.
  State expected;
  expected.currentStep = Step::VERIFY_EMAIL_CHANGE;
  expected.pendingEmail = "a@b.co";
  expected.deepLinkedCode = "123456";
  EXPECT_EQ(withoutHistory(state), withoutHistory(expected));

  // Nothing to cut back to: cancelling adds the editing page.
  settings.onEmailChangeVerificationCancelled();
  state = settings.currentState();
  EXPECT_EQ(state.history(), (Steps{Step::SETTINGS_MAIN, Step::VERIFY_EMAIL_CHANGE, Step::EDIT_EMAIL}));
  // Cancelling moves the flow but keeps the address and the code. They are cleared later, when
  // editing is selected or a change is verified.
  EXPECT_EQ(state.pendingEmail, "a@b.co");
  EXPECT_EQ(state.deepLinkedCode, "123456");
}

TEST(SettingsFlow, SignOutAndDeletion) {
  // A running sign-out holds every kind of move tried in the first rows. The ways out differ once
  // nothing is running: cancelling a sign-out opened from the legal page goes to main, not back to
  // legal, while onDeletionBack returns to the previous visit.
  const std::vector<Row> rows{
      {"sign-out running holds pop", stateOf(kCloud, signingOut), [](C& c, const State& s) { c.popTo(visitId(s, 0)); },
       {}, nullptr, true},
      {"sign-out running holds dismissal", stateOf(kCloud, signingOut), call(&C::onDismiss), {}, nullptr, true},
      {"sign-out running holds the runner page", stateOf(kCloud, signingOut), call(&C::onRunnerSelected), {},
       nullptr, true},
      {"sign-out running holds back", stateOf(kCloud, signingOut),
       [](C& c, const State&) { c.onBackNavigationRequested(Step::SETTINGS_MAIN); }, {}, nullptr, true},
      {"sign-out running holds deletion", stateOf(kCloud, signingOut), call(&C::onDeleteAccountSelected), {},
       nullptr, true},
      {"sign-out selected while busy", stateOf(kCloud, [](State& s) {
         // Selecting sign-out is not held by these flags. With both set it still moves from cloud
         // sync to the sign-out page, and it clears both, so the page starts out idle.
         signingOut(s);
         emailSending(s);
       }),
       call(&C::onSignOutSelected), {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::SIGN_OUT}, [](State& s) {
         s.isSignOutInProgress = false;
         s.isEmailChangeInProgress = false;
       }},
      {"no cancel while signing out", stateOf({Step::SETTINGS_MAIN, Step::LEGAL, Step::SIGN_OUT}, signingOut),
       call(&C::onSignOutCancelled), {}, nullptr, true},
      {"cancelled sign-out", stateOf({Step::SETTINGS_MAIN, Step::LEGAL, Step::SIGN_OUT}), call(&C::onSignOutCancelled),
       {Step::SETTINGS_MAIN}},
      {"sign-out starts", stateOf({Step::SETTINGS_MAIN, Step::SIGN_OUT}), call(&C::onSignOutStarted),
       {Step::SETTINGS_MAIN, Step::SIGN_OUT}, signingOut},
      {"sign-out fails", stateOf({Step::SETTINGS_MAIN, Step::SIGN_OUT}, signingOut), call(&C::onSignOutFailed),
       {Step::SETTINGS_MAIN, Step::SIGN_OUT}, [](State& s) { s.isSignOutInProgress = false; }},
      {"sign-out completes", stateOf({Step::SETTINGS_MAIN, Step::SIGN_OUT}, signingOut), call(&C::onSignOutCompleted),
       {Step::SETTINGS_MAIN}, [](State& s) { s.isSignOutInProgress = false; }},
      {"deletion starts", stateOf({Step::SETTINGS_MAIN, Step::DELETE_ACCOUNT}), call(&C::onDeletionStarted),
       {Step::SETTINGS_MAIN, Step::DELETE_ACCOUNT}, [](State& s) { s.isDeletionInProgress = true; }},
      {"deletion fails anywhere", stateOf({Step::SETTINGS_MAIN}, [](State& s) { s.isDeletionInProgress = true; }),
       call(&C::onDeletionFailed), {Step::SETTINGS_MAIN}, [](State& s) { s.isDeletionInProgress = false; }},
      {"deletion completes", stateOf({Step::SETTINGS_MAIN, Step::DELETE_ACCOUNT}, [](State& s) {
         s.isDeletionInProgress = true;
       }),
       call(&C::onDeletionCompleted), {Step::SETTINGS_MAIN}, [](State& s) { s.isDeletionInProgress = false; }},
      {"deletion running holds deletion back",
       stateOf({Step::SETTINGS_MAIN, Step::DELETE_ACCOUNT}, [](State& s) { s.isDeletionInProgress = true; }),
       call(&C::onDeletionBack), {}, nullptr, true},
  };
  for (const Row& row : rows) check(row);
}

TEST(SettingsFlow, FamilyPagesRunnerAndPinSetup) {
  const Steps removing{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::REMOVE_FAMILY_MEMBER};
  const Steps request{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::FAMILY_ACCESS_REQUEST};
  const std::vector<Row> rows{
      {"member removal running: finishing stays and clears the id",
       stateOf(removing, [](State& s) {
         // With the removal still running, finishing clears the member id but doesn't move. The
         // row's setter leaves the flag alone, so it is expected to remain true. The next row has
         // no flag set and does go back to cloud sync.
         s.isMemberRemovalInProgress = true;
         s.familyMemberToRemove = "member-1";
       }),
       call(&C::onRemoveFamilyMemberFinished), removing, [](State& s) { s.familyMemberToRemove.reset(); }},
      {"member removed", stateOf(removing, [](State& s) { s.familyMemberToRemove = "member-1"; }),
       call(&C::onRemoveFamilyMemberFinished), kCloud, [](State& s) { s.familyMemberToRemove.reset(); }},
      {"member selected", stateOf(kCloud), [](C& c, const State&) { c.onRemoveFamilyMemberSelected("member-2"); },
       removing, [](State& s) { s.familyMemberToRemove = "member-2"; }},
      {"request selected", stateOf(kCloud), [](C& c, const State&) { c.onFamilyAccessRequestSelected("request-1"); },
       request, [](State& s) { s.familyAccessRequestId = "request-1"; }},
      {"request finished", stateOf(request, [](State& s) { s.familyAccessRequestId = "request-1"; }),
       call(&C::onFamilyAccessRequestFinished), kCloud, [](State& s) { s.familyAccessRequestId.reset(); }},
      {"request finished elsewhere", stateOf(kCloud, [](State& s) { s.familyAccessRequestId = "request-1"; }),
       call(&C::onFamilyAccessRequestFinished), {}, nullptr, true},
      {"family pages refused while busy", stateOf(kCloud, [](State& s) { s.isRunnerUpdateInProgress = true; }),
       call(&C::onInviteSelected), {}, nullptr, true},
      {"invite finished", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::INVITE}), call(&C::onInviteFinished),
       kCloud},
      {"leaving the family ends the flow even while busy",
       stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY}, [](State& s) {
         // Two flags are set but the row expects just the departure flag to be cleared. The
         // deletion flag must still be true after the flow has moved to DISMISS.
         s.isFamilyDepartureInProgress = true;
         s.isDeletionInProgress = true;
       }),
       call(&C::onLeaveFamilyFinished), {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY, Step::DISMISS},
       [](State& s) { s.isFamilyDepartureInProgress = false; }},
      {"pin setup as the whole flow dismisses it", stateOf({Step::PIN_SETUP}), call(&C::onPinSetupFinished),
       {Step::PIN_SETUP, Step::DISMISS}},
      {"pin setup from cloud sync returns there", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::PIN_SETUP}),
       call(&C::onPinSetupFinished), kCloud},
      {"runner flag false away from the runner page stays",
       stateOf(kCloud, [](State& s) { s.isRunnerUpdateInProgress = true; }),
       [](C& c, const State&) { c.setRunnerUpdateInProgress(false); }, {}, nullptr, true},
      {"runner flag at the runner page", stateOf({Step::SETTINGS_MAIN, Step::RUNNER}),
       [](C& c, const State&) { c.setRunnerUpdateInProgress(true); }, {Step::SETTINGS_MAIN, Step::RUNNER},
       [](State& s) { s.isRunnerUpdateInProgress = true; }},
      {"member removal true away from its page", stateOf(kCloud),
       [](C& c, const State&) { c.setMemberRemovalInProgress(true); }, {}, nullptr, true},
      {"member removal and departure cleared anywhere", stateOf(kCloud, [](State& s) {
         // Setting the removal flag to true is ignored away from its page, as the row before
         // shows, but false is accepted anywhere. Otherwise an operation that ends after the user
         // has moved on would leave the flow busy.
         s.isMemberRemovalInProgress = true;
         s.isFamilyDepartureInProgress = true;
       }),
       [](C& c, const State&) {
         // Two calls in one action: check() looks at the state after both, so each has to keep
         // what the other changed.
         c.setMemberRemovalInProgress(false);
         c.setFamilyDepartureInProgress(false);
       },
       kCloud, [](State& s) {
         s.isMemberRemovalInProgress = false;
         s.isFamilyDepartureInProgress = false;
       }},
      {"departure true at its page", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY}),
       [](C& c, const State&) { c.setFamilyDepartureInProgress(true); },
       {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY},
       [](State& s) { s.isFamilyDepartureInProgress = true; }},
  };
  for (const Row& row : rows) check(row);

  // One coordinator can serve all cases, since setCurrentState() replaces the state before each
  // question.
  C settings;
  // PIN setup counts as the root only while it is the sole visit. A main page before it or a
  // DISMISS after it both make the answer false.
  const std::vector<std::pair<Steps, bool>> roots{{{Step::PIN_SETUP}, true},
                                                   {{Step::SETTINGS_MAIN, Step::PIN_SETUP}, false},
                                                   {{Step::PIN_SETUP, Step::DISMISS}, false},
                                                   {{Step::SETTINGS_MAIN}, false}};
  for (const auto& [steps, root] : roots) {
    settings.setCurrentState(stateOf(steps));
    // The steps are printed on failure because the loop has no row name to identify the case.
    EXPECT_EQ(settings.isPinSetupRoot(), root) << platform::toText(steps);
  }
}

// The account out of its family: a page of the family goes back to it (the ids cleared) or, the
// departure page, ends the flow as a finished departure; other pages and a busy flow stay.
TEST(SettingsFlow, TheFamilyGone) {
  const Steps invite{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::INVITE};
  const Steps removing{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::REMOVE_FAMILY_MEMBER};
  const Steps request{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::FAMILY_ACCESS_REQUEST};
  const Steps leaving{Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY};
  const auto gone = call(&C::onFamilyGone);
  // Going back needs a cloud sync visit to return to. Main, cloud sync, invite becomes main, cloud
  // sync, but main, invite has no such visit and stays unchanged. The departure page is the
  // exception: it adds DISMISS instead of going back.
  const std::vector<Row> rows{
      {"invite", stateOf(invite), gone, kCloud},
      {"member removal", stateOf(removing, [](State& s) { s.familyMemberToRemove = "member-1"; }), gone, kCloud,
       [](State& s) { s.familyMemberToRemove.reset(); }},
      {"access request", stateOf(request, [](State& s) { s.familyAccessRequestId = "request-1"; }), gone, kCloud,
       [](State& s) { s.familyAccessRequestId.reset(); }},
      {"departure", stateOf(leaving), gone, {Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::LEAVE_FAMILY, Step::DISMISS}},
      {"departure running", stateOf(leaving, [](State& s) { s.isFamilyDepartureInProgress = true; }), gone, {},
       nullptr, true},
      {"member removal running",
       stateOf(removing, [](State& s) {
         // The id has to survive here, since the running removal makes the call a full refusal.
         // That differs from onRemoveFamilyMemberFinished, which clears the id even while the
         // removal runs.
         s.isMemberRemovalInProgress = true;
         s.familyMemberToRemove = "member-1";
       }),
       gone, {}, nullptr, true},
      {"the Family page", stateOf(kCloud), gone, {}, nullptr, true},
      {"the family host", stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::RUNNER}), gone, {}, nullptr, true},
      {"the main page", stateOf({Step::SETTINGS_MAIN}), gone, {}, nullptr, true},
      {"invite opened without the Family page", stateOf({Step::SETTINGS_MAIN, Step::INVITE}), gone, {}, nullptr, true},
  };
  for (const Row& row : rows) check(row);
}

TEST(SettingsFlow, TextFormInDeclarationOrder) {
  State state = stateOf({Step::RUNNER}, [](State& s) {
    s.pendingEmail = "a@b.co";
    s.isRunnerUpdateInProgress = true;
  });
  // Replaces the history with one whose visit id and revision are fixed, because both appear in
  // the expected text.
  state.navigation = lumar::FlowHistory<Step>{{{Step::RUNNER, "v"}}, "r"};
  // The whole string is compared, so adding, renaming or reordering a field means changing this
  // text as well. It also pins that empty optionals print as null and set ones without quotes.
  EXPECT_EQ(platform::toText(state),
            "SettingsFlowState(currentStep=RUNNER, navigation=FlowHistory(visits=[FlowVisit(step=RUNNER, id=v)], "
            "revision=r), pendingEmail=a@b.co, deepLinkedCode=null, isEmailChangeInProgress=false, "
            "isSignOutInProgress=false, isDeletionInProgress=false, isRunnerUpdateInProgress=true, "
            "isMemberRemovalInProgress=false, isFamilyDepartureInProgress=false, familyAccessRequestId=null, "
            "familyMemberToRemove=null)");
}

// Rounds of eight threads, each making one call per round against the same start state: five
// change a field of their own, three are refused (and must not write back what they read).
// After every round each change must be there.
TEST(SettingsFlowThreads, ConcurrentChangesOfDifferentFieldsAreAllKept) {
  constexpr int kRounds = 1'000;
  // Every field that a thread changes starts with the opposite of its target value, so a lost
  // change is visible. The flow stands on the runner page, where the runner flag can be set.
  const State start = stateOf({Step::SETTINGS_MAIN, Step::CLOUD_SYNC, Step::RUNNER}, [](State& s) {
    s.deepLinkedCode = "123456";
    s.isDeletionInProgress = true;
    s.isMemberRemovalInProgress = true;
    s.isFamilyDepartureInProgress = true;
    s.isSignOutInProgress = true;  // nobody clears it: the flow stays busy all round
  });
  // A copy of start, history and revision included. The comparison therefore also fails if one of
  // the refused moves gets through or a field change touches the history.
  State expected = start;
  expected.deepLinkedCode.reset();
  expected.isDeletionInProgress = false;
  expected.isMemberRemovalInProgress = false;
  expected.isFamilyDepartureInProgress = false;
  expected.isRunnerUpdateInProgress = true;

  C settings;
  settings.setCurrentState(start);
  // The first five calls change one field each. The last three would move the flow, but the
  // sign-out flag in the start state refuses them. The lambdas hold references to settings and
  // start, which have to outlive the threads.
  const std::vector<std::function<void()>> calls{
      [&] { settings.setRunnerUpdateInProgress(true); },
      [&] { settings.clearDeepLinkedCode(); },
      [&] { settings.onDeletionFailed(); },
      [&] { settings.setMemberRemovalInProgress(false); },
      [&] { settings.setFamilyDepartureInProgress(false); },
      [&] { settings.popTo(visitId(start, 0)); },
      [&] { settings.onDismiss(); },
      [&] { settings.onBackNavigationRequested(Step::CLOUD_SYNC); },
  };
  std::atomic<int> lostRounds{0};
  // The barrier size must equal the number of threads, eight here, or a round would never complete
  // or would complete early. The completion function runs once per round while all eight wait, so
  // its check and its reset race with no call. std::barrier requires it to be noexcept.
  std::barrier round(static_cast<std::ptrdiff_t>(calls.size()), [&]() noexcept {
    // If a call wrote back a whole state it had read earlier, another thread's change would
    // vanish: the code 123456 would reappear, for example, and the round would count as lost.
    if (settings.currentState() != expected) ++lostRounds;
    // Comes after the comparison and before any thread is released, so each round starts from the
    // same state.
    settings.setCurrentState(start);
  });
  std::vector<std::thread> threads;
  for (const auto& callOnce : calls) {
    // callOnce refers to the element inside calls, not to a loop copy, so it remains valid after
    // this iteration. The loop counter belongs to each thread.
    threads.emplace_back([&round, &callOnce] {
      for (int i = 0; i < kRounds; ++i) {
        callOnce();
        // No thread starts its next call until all have finished this one and the state has been
        // reset.
        round.arrive_and_wait();
      }
    });
  }
  // All threads must be joined before the counter is read and before the barrier and the calls
  // they refer to go out of scope. Destroying a thread that is still joinable would end the
  // program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(lostRounds.load(), 0);
}

}  // namespace
}  // namespace vorla::flowcoordinator::settings_flow_test
