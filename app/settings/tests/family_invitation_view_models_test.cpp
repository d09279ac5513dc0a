// The family invitation view models over scripted calls: the invitations' mirror, the address
// forwarded even with no entry open, the invite flow opened together with the settings flow's
// invite step only when a flow opened, closed unless the settings flow stands at it, finished
// in order, and the cancel confirmation's binding; the join view model's mirror, its
// presentation binding (covered, state moved on) and its calls.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/designkit/keyboard_return.hpp"
#include "app/settings/family_invitations_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::family_invitation_view_models_test {
namespace {

using flowcoordinator::SettingsFlowStep;
using platform::uitest::waitUntil;
using sharedviewmodel::InvitationsUiState;
using sharedviewmodel::JoinUiState;
namespace flow = sharedviewmodel::invite_flow;
namespace js = sharedviewmodel::join_state;

// Each call recorded by name; startInvite opens an entry when `opens`; the recorded closeInvite
// and onInviteFinished note whether the shared flow was still open.
class ScriptedInvitations {
 public:
  // The callbacks capture `this`, so the script must outlive the view model built from them. Each
  // test declares the script first for that reason.
  FamilyInvitationsCalls calls() {
    // The view model listens to the script's own state, so an `edit` reaches it the way a change
    // in the shared view model would.
    FamilyInvitationsCalls c{.states = state.asStateStream()};
    c.setEmail = [this](const std::string& email) { record("setEmail " + email); };
    c.startInvite = [this] {
      record("startInvite");
      // The entry opens inside the call, before it returns. With `opens` false the call is
      // recorded but the state stays as it was, like a start that was turned down.
      if (opens) edit([](InvitationsUiState& s) { s.flow = flow::EnterEmail{.checkingHost = true}; });
    };
    c.createInvite = [this] { record("createInvite"); };
    c.closeInvite = [this] {
      // The suffix is taken before the flow is reset. "closeInvite open" therefore means that this
      // call closed a flow, and a plain "closeInvite" that there was none left.
      record(std::string("closeInvite") + (state.value().flow ? " open" : ""));
      edit([](InvitationsUiState& s) { s.flow.reset(); });
    };
    c.keepInvite = [this] { record("keepInvite"); };
    // A query, so it is not recorded. It reads `step` at the moment of the call, which lets a test
    // move the settings flow between two calls on the same view model.
    c.settingsStep = [this] { return step; };
    c.onInviteSelected = [this] { record("onInviteSelected"); };
    // Leaves the flow alone and notes whether it was open, which is how the tests tell the order
    // of finishing and closing.
    c.onInviteFinished = [this] { record(std::string("onInviteFinished") + (state.value().flow ? " open" : "")); };
    return c;
  }
  // Changes a copy of the current state and stores it, so the fields a test does not touch keep
  // their values.
  template <class F>
  void edit(F change) {
    state.update([&](InvitationsUiState s) {
      change(s);
      return s;
    });
  }
  void record(std::string call) { calls_.push_back(std::move(call)); }

  platform::MutableStateStream<InvitationsUiState> state{InvitationsUiState{}};
  bool opens = true;
  // Any step but INVITE lets closeInvite through, so by default a close is not held back.
  SettingsFlowStep step = SettingsFlowStep::CLOUD_SYNC;
  std::vector<std::string> calls_;
};

TEST(FamilyInvitationsViewModel, MirrorsTheSharedStateInQmlsForm) {
  ScriptedInvitations script;
  script.edit([](InvitationsUiState& s) {
    s.visible = true;
    // The enumerators reach QML in camel case: FAMILY_FULL is read back as "familyFull", and
    // further down NOT_SENT as "notSent".
    s.flow = flow::EnterEmail{.email = "a@b.c", .error = sharedviewmodel::InviteError::FAMILY_FULL, .emails = true};
  });
  FamilyInvitationsViewModel viewModel(script.calls());
  // The current value, before any delivery.
  QVariantMap entry = viewModel.uiStateForQml().value("flow").toMap();
  EXPECT_EQ(entry.value("kind"), "enterEmail");
  EXPECT_EQ(entry.value("error"), "familyFull");
  EXPECT_TRUE(entry.value("emails").toBool());
  EXPECT_TRUE(viewModel.uiStateForQml().value("visible").toBool());

  script.edit([](InvitationsUiState& s) {
    s.flow = flow::Share{.email = "a@b.c", .link = "https://x.test/j#k",
                         .emailStatus = sharedviewmodel::InviteEmailStatus::NOT_SENT};
  });
  // Changes made after construction arrive on a later turn, so the mirror has to be waited for;
  // the first state could be read at once.
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiStateForQml().value("flow").toMap().value("kind") == "share"; }));
  const QVariantMap share = viewModel.uiStateForQml().value("flow").toMap();
  EXPECT_EQ(share.value("emailStatus"), "notSent");
  EXPECT_EQ(share.value("link"), "https://x.test/j#k");

  script.edit([](InvitationsUiState& s) { s.flow.reset(); });
  ASSERT_TRUE(waitUntil([&] { return !viewModel.uiState().flow; }));
  // A closed flow reads as a null value in the map, which QML can test before asking for its kind.
  EXPECT_TRUE(viewModel.uiStateForQml().value("flow").isNull());
}

TEST(FamilyInvitationsViewModel, TheAddressIsKeptAndForwardedEvenWithNoEntryOpen) {
  ScriptedInvitations script;
  FamilyInvitationsViewModel viewModel(script.calls());
  QSignalSpy changes(&viewModel, &FamilyInvitationsViewModel::emailChanged);
  // Written through the property system, as a text field's binding would do, and not by calling
  // the setter.
  viewModel.setProperty("email", "bea@example.test");
  EXPECT_EQ(viewModel.email(), "bea@example.test");
  EXPECT_EQ(changes.count(), 1);
  // The flow is empty here. The view model does not filter by it but passes the address on and
  // leaves that decision to the shared side.
  EXPECT_EQ(script.calls_, std::vector<std::string>{"setEmail bea@example.test"});
}

TEST(FamilyInvitationsViewModel, StartingClearsTheAddressFirstAndMovesTheSettingsFlowOnlyWhenAFlowOpened) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    ScriptedInvitations script;
    script.opens = opens;
    FamilyInvitationsViewModel viewModel(script.calls());
    // Stands for an address left by an earlier entry. The log is cleared afterwards so that it
    // holds just what startInvite does.
    viewModel.setEmail("left@over.test");
    script.calls_.clear();
    viewModel.startInvite();
    EXPECT_EQ(viewModel.email(), "");
    // Clearing is forwarded as an empty address, hence the trailing space. It comes before
    // startInvite, so the new entry cannot open with the old address.
    std::vector<std::string> want{"setEmail ", "startInvite"};
    if (opens) want.push_back("onInviteSelected");
    // Checked without a wait: whether a flow opened is decided within startInvite itself, not on a
    // later delivery.
    EXPECT_EQ(script.calls_, want);
  }
}

TEST(FamilyInvitationsViewModel, ClosingLeavesTheFlowAloneWhileTheSettingsFlowStandsAtItsInviteStep) {
  ScriptedInvitations script;
  FamilyInvitationsViewModel viewModel(script.calls());
  viewModel.startInvite();
  script.calls_.clear();
  // At this step the invite screen belongs to the settings flow, so a close, such as one from a
  // view going away, must not end the invitation.
  script.step = SettingsFlowStep::INVITE;
  viewModel.closeInvite();
  EXPECT_TRUE(script.calls_.empty());
  script.step = SettingsFlowStep::CLOUD_SYNC;
  viewModel.closeInvite();
  // The flow was still open when this call came, which also confirms that the first close left it
  // untouched.
  EXPECT_EQ(script.calls_, std::vector<std::string>{"closeInvite open"});
}

TEST(FamilyInvitationsViewModel, FinishingEndsTheSettingsStepBeforeTheSharedFlowCloses) {
  ScriptedInvitations script;
  FamilyInvitationsViewModel viewModel(script.calls());
  viewModel.startInvite();
  script.step = SettingsFlowStep::INVITE;
  script.calls_.clear();
  viewModel.finishInvite();
  // Both entries say "open", so the settings step ended first. In the other order the log would
  // read "closeInvite open" and then a plain "onInviteFinished".
  EXPECT_EQ(script.calls_, (std::vector<std::string>{"onInviteFinished open", "closeInvite open"}));
}

// The shared flow ending by itself (the account out of its family) while Settings stands at the
// invite step takes Settings back to the Family page once; anywhere else (the onboarding's
// sheet, the Family page) it moves nothing.
TEST(FamilyInvitationsViewModel, AFlowEndedByItselfAtTheInviteStepEndsTheStep) {
  struct Case {
    const char* name;
    SettingsFlowStep step;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"at the invite step", SettingsFlowStep::INVITE, {"onInviteFinished"}},
      {"on the Family page", SettingsFlowStep::CLOUD_SYNC, {}},
      {"outside Settings", SettingsFlowStep::SETTINGS_MAIN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedInvitations script;
    FamilyInvitationsViewModel viewModel(script.calls());
    viewModel.startInvite();
    // The view model must have seen the flow open, as the end is recognised by the change from
    // open to closed. Without this wait both edits could reach it as one state with no flow.
    ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().flow.has_value(); }));
    script.step = c.step;
    script.calls_.clear();
    // The state is edited directly and not through closeInvite, so nothing enters the log unless
    // the view model reacts by itself.
    script.edit([](InvitationsUiState& s) {
      s.flow.reset();
      s.visible = false;
    });
    ASSERT_TRUE(waitUntil([&] { return !viewModel.uiState().flow.has_value(); }));
    // The entry has no " open" suffix because the flow had already gone, and the single entry
    // shows that the step is ended once. No closeInvite follows, as there is nothing left to
    // close.
    EXPECT_EQ(script.calls_, c.calls);
  }
}

// "Done" on the invite's last screen leads the keyboard to the new invitation's row: back on the
// Family page in Settings (its options), and on the onboarding's family step as its sheet closes;
// a flow closed without one made leads nowhere.
TEST(FamilyInvitationsViewModel, DoneInSettingsLeadsTheKeyboardBackToTheNewInvitationsRow) {
  struct Row {
    const char* name;
    SettingsFlowStep step;
    bool made;  // the flow stands at its share or sent screen
    bool finished;  // "Done", else the screen closed
    const char* expected;
  };
  const Row rows[] = {
      {"Settings, sent, Done", SettingsFlowStep::INVITE, true, true, "invitationTo_dana@example.test"},
      {"the onboarding's sheet, Done", SettingsFlowStep::CLOUD_SYNC, true, true, "invitationTo_dana@example.test"},
      {"Settings, no invite made, closed", SettingsFlowStep::CLOUD_SYNC, false, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The target is shared by the whole process. It is cleared for each row so that the last one,
    // which expects an empty target, does not read what the row before it left.
    PageFocusReturn::leadBackTo(QString());
    ScriptedInvitations script;
    FamilyInvitationsViewModel viewModel(script.calls());
    viewModel.startInvite();
    if (row.made) {
      script.edit([](InvitationsUiState& s) {
        s.flow = flow::Share{.email = "dana@example.test", .link = "https://example.test/i",
                             .emailStatus = sharedviewmodel::InviteEmailStatus::SENT};
      });
      ASSERT_TRUE(platform::uitest::waitUntil([&] { return viewModel.uiStateForQml().value("flow").toMap().value("kind") == "share"; }));
    }
    // Set just before the final call. The first row finishes at the invite step and the second
    // elsewhere, and both must give the same target.
    script.step = row.step;
    if (row.finished) {
      viewModel.finishInvite();
    } else {
      viewModel.closeInvite();
    }
    EXPECT_EQ(PageFocusReturn::leadingBackTo().toStdString(), row.expected);
  }
  // Leaves no target behind for other tests in this process.
  PageFocusReturn::leadBackTo(QString());
}

TEST(FamilyInvitationsViewModel, TheCancelConfirmationReadsTheStateAndWritingFalseKeepsTheInvite) {
  ScriptedInvitations script;
  FamilyInvitationsViewModel viewModel(script.calls());
  EXPECT_FALSE(viewModel.property("cancelConfirmationBinding").toBool());
  // The state holds the id of the invitation being cancelled, and the binding turns that into a
  // plain yes or no for the dialog.
  script.edit([](InvitationsUiState& s) { s.confirmingCancel = "inv-1"; });
  ASSERT_TRUE(waitUntil([&] { return viewModel.property("cancelConfirmationBinding").toBool(); }));
  EXPECT_EQ(viewModel.uiStateForQml().value("confirmingCancel"), "inv-1");
  // Opening is up to the shared state, so writing true asks for nothing. Only a dismissal, writing
  // false, is passed on, and it means "keep the invite".
  viewModel.setProperty("cancelConfirmationBinding", true);
  EXPECT_TRUE(script.calls_.empty());
  viewModel.setProperty("cancelConfirmationBinding", false);
  EXPECT_EQ(script.calls_, std::vector<std::string>{"keepInvite"});
}

class ScriptedJoin {
 public:
  // Each callback just records its name and leaves the state alone, so after a call such as
  // `close` the flow still asks for its sheet until the test moves the state itself.
  JoinInvitationCalls calls() {
    JoinInvitationCalls c{.states = state.asStateStream()};
    c.join = [this] { calls_.push_back("join"); };
    c.notNow = [this] { calls_.push_back("notNow"); };
    c.close = [this] { calls_.push_back("close"); };
    c.setAcknowledged = [this](bool value) { calls_.push_back(value ? "setAcknowledged true" : "setAcknowledged false"); };
    return c;
  }
  platform::MutableStateStream<JoinUiState> state{JoinUiState{js::Hidden{}}};
  std::vector<std::string> calls_;
};

TEST(JoinInvitationViewModel, MirrorsTheJoinStateAndWhetherItAsksForItsSheet) {
  ScriptedJoin script;
  // A preview that also carries an error still asks for its sheet; the error is shown within it
  // and does not replace it.
  script.state.set(js::Preview{.inviterName = "Ada", .error = sharedviewmodel::JoinUnavailable::FAMILY_NOT_ENDED,
                               .endsFamily = true});
  JoinInvitationViewModel viewModel(script.calls());
  QVariantMap state = viewModel.uiStateForQml();
  EXPECT_EQ(state.value("kind"), "preview");
  EXPECT_EQ(state.value("inviterName"), "Ada");
  EXPECT_EQ(state.value("error"), "familyNotEnded");
  EXPECT_TRUE(state.value("presentsFlow").toBool());
  EXPECT_TRUE(viewModel.presentsFlow());

  // The states that need the user's attention ask for the sheet. Waiting, held and joined do not,
  // although they are not hidden, so `presentsFlow` cannot be derived from "anything but hidden".
  const struct {
    JoinUiState state;
    const char* kind;
    bool presents;
  } rows[] = {{js::Checking{}, "checking", true},          {js::Waiting{}, "waiting", false},
              {js::Held{}, "held", false},                 {js::Joined{}, "joined", false},
              {js::AlreadyMember{}, "alreadyMember", true}, {js::Unavailable{}, "unavailable", true},
              {js::Hidden{}, "hidden", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    script.state.set(row.state);
    // Each row's state differs from the one before it, so the wait cannot end on the previous
    // row's value.
    ASSERT_TRUE(waitUntil([&] { return viewModel.uiState() == row.state; }));
    EXPECT_EQ(viewModel.uiStateForQml().value("kind"), row.kind);
    EXPECT_EQ(viewModel.presentsFlow(), row.presents);
  }
}

TEST(JoinInvitationViewModel, TheSheetsBindingClosesOnlyAnUncoveredFlowThatStillAsksForIt) {
  ScriptedJoin script;
  // Checking asks for the sheet, so in the first half of the test any difference comes from the
  // covering alone.
  script.state.set(js::Checking{});
  JoinInvitationViewModel viewModel(script.calls());

  // Covered: reads false though the flow asks, and a dismissal calls nothing.
  const FlowPresentationBinding covered = viewModel.presentationBinding(true);
  // Asking for a binding also records on the view model whether the sheet is covered; the next
  // request, with false, takes that back.
  EXPECT_TRUE(viewModel.isCovered());
  EXPECT_FALSE(covered.value());
  // A covered sheet may be dismissed by whatever covers it. That is not the user closing the
  // invitation, so it must not reach the shared flow.
  covered.set(false);
  EXPECT_TRUE(script.calls_.empty());

  const FlowPresentationBinding shown = viewModel.presentationBinding(false);
  EXPECT_FALSE(viewModel.isCovered());
  EXPECT_TRUE(shown.value());
  // Presenting is the state's decision, so writing true is ignored even though the flow asks for
  // its sheet.
  shown.set(true);
  EXPECT_TRUE(script.calls_.empty());
  shown.set(false);
  EXPECT_EQ(script.calls_, std::vector<std::string>{"close"});

  // The state moved on: the binding reads false and a late dismissal calls nothing.
  script.calls_.clear();
  script.state.set(js::Waiting{});
  ASSERT_TRUE(waitUntil([&] { return !viewModel.presentsFlow(); }));
  // This is the binding made before the change. It reads the view model's present state and not a
  // value kept from its creation, so a sheet still animating away cannot close a flow that has
  // gone on.
  EXPECT_FALSE(shown.value());
  shown.set(false);
  EXPECT_TRUE(script.calls_.empty());
}

TEST(JoinInvitationViewModel, EachActionIsOneCallAndWithoutASharedViewModelNothingHappens) {
  ScriptedJoin script;
  JoinInvitationViewModel viewModel(script.calls());
  viewModel.join();
  viewModel.notNow();
  viewModel.close();
  viewModel.setAcknowledged(true);
  EXPECT_EQ(script.calls_, (std::vector<std::string>{"join", "notNow", "close", "setAcknowledged true"}));

  // No container in this process: hidden, asking nothing, calling nothing.
  JoinInvitationViewModel alone;
  // Relies on no test in this process having started a container. Unlike the host prompt, whose
  // constructor throws in that case, this view model settles for a hidden state.
  EXPECT_EQ(alone.shared(), nullptr);
  EXPECT_FALSE(alone.presentsFlow());
  EXPECT_EQ(alone.uiStateForQml().value("kind"), "hidden");
  // With nobody to forward to, the actions are still callable and simply do nothing, so a view
  // needs no check of its own.
  EXPECT_NO_THROW(alone.close());
  EXPECT_NO_THROW(alone.presentationBinding(false).set(false));
}

}  // namespace
}  // namespace vorla::app::family_invitation_view_models_test
