// The composer's blocker rules and its slot choice without a window: which card wins, each
// card's texts and buttons by state, and the family audience alert's texts and buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components/agent_logos.hpp"
#include "app/composer/bar/composer_blockers.hpp"
#include "shared/chat/chat_records.hpp"

namespace vorla::app::composer_blockers_test {
namespace {

using family::PinSettingState;
using family::RunnerSettingsPhase;
using sharedviewmodel::AudienceNotice;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::HeldFamilyAccessUiState;
using sharedviewmodel::HeldFamilyCard;
using sharedviewmodel::join_state::Waiting;

// Actions that record which one ran.
struct Calls {
  // Names in the order the actions ran. Tests compare the whole list, so an extra, missing or
  // swapped call fails them.
  std::vector<std::string> made;
  // The closure holds `this`, so a Calls must stay in place for as long as anything it handed out
  // can still run. Each test declares it before the blocker that uses it. The name is captured by
  // value and needs no such care.
  std::function<void()> record(std::string name) {
    return [this, name] { made.push_back(name); };
  }
  // Filled by position, with the held family's three actions as the nested last member. The
  // entries are all built by record(), so two in the wrong order would still compile; the recorded
  // names are what tell them apart in the tests.
  FamilyBlockerActions family() {
    return {record("fix"),
            record("refresh"),
            record("checkAgain"),
            record("openFamilyHost"),
            record("setPin"),
            {record("cancelRequest"), record("askAgain"), record("confirmLeaving")}};
  }
};

// Leaves every other input at its default, so a test sets just what it is about on top of the
// phase.
FamilyBlockerInputs inPhase(std::optional<RunnerSettingsPhase> phase) {
  FamilyBlockerInputs inputs;
  inputs.phase = phase;
  return inputs;
}

TEST(ComposerSlot, TheFirstRuleThatAppliesWins) {
  // This state meets three rules at once: an agent's conversation, a missing model and a recovery.
  // The states after it each drop the condition that won before, so a row proves precedence and
  // not merely that a rule works alone.
  ChatUiState agent;
  agent.editRest().agentConversation = sharedviewmodel::AgentConversation{"link", "Scout", "ic_agent"};
  agent.editRest().isModelMissing = true;
  agent.editRest().commandRecovery =
      vorla::chat::ChatCommandRecovery{"c", "k", vorla::chat::ChatCommandAction::SEND, "hi", {}};

  ChatUiState modelMissing;
  modelMissing.editRest().isModelMissing = true;
  modelMissing.editRest().commandRecovery = agent.rest().commandRecovery;

  ChatUiState recovery;
  recovery.editRest().commandRecovery = agent.rest().commandRecovery;

  ChatUiState plain;

  struct Row {
    const char* name;
    // A reference, not a copy: the four states are declared before the rows and outlive them.
    const ChatUiState& state;
    bool cloud;
    bool family;
    ComposerSlot slot;
  };
  // Read downwards, each row takes away the winner of the row above. `recovery` with cloud and
  // family both true gives CLOUD_SYNC; with cloud false the same state gives RECOVERY, although
  // family is still true.
  const std::vector<Row> rows = {
      {"agent over everything", agent, true, true, ComposerSlot::AGENT},
      {"model card over access and family", modelMissing, true, true, ComposerSlot::MODEL_CARD},
      {"access over recovery", recovery, true, true, ComposerSlot::CLOUD_SYNC},
      {"recovery over family", recovery, false, true, ComposerSlot::RECOVERY},
      {"family blocker", plain, false, true, ComposerSlot::FAMILY},
      {"input bar", plain, false, false, ComposerSlot::INPUT_BAR},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(composerSlot(row.state, row.cloud, row.family), row.slot) << row.name;
  }
}

TEST(ComposerSlot, AReviewBeingSharedLeavesTheInputBarAndRecoveryGoesFirst) {
  ChatUiState state;
  vorla::chat::SharedReplyReview review("c", "t", "a", 1, std::nullopt, std::nullopt, {}, false, false);
  state.editRest().sharedReview = review;
  // Family is true here and still loses, which places the review above the family blocker.
  EXPECT_EQ(composerSlot(state, false, true), ComposerSlot::REVIEW);

  // A default-made recovery is enough: its presence decides the slot, not its contents.
  state.editRest().commandRecovery = vorla::chat::ChatCommandRecovery{};
  EXPECT_EQ(composerSlot(state, false, false), ComposerSlot::RECOVERY);

  // The recovery has to go first, or it would keep winning and hide what `sharing` changes.
  state.editRest().commandRecovery.reset();
  state.editRest().sharedReview = review.copy([](auto& r) { r.sharing = true; });
  EXPECT_EQ(composerSlot(state, false, false), ComposerSlot::INPUT_BAR);
  // A review being shared gives up its claim entirely, so the next rule down gets the slot: the
  // family blocker if there is one, else the input bar.
  EXPECT_EQ(composerSlot(state, false, true), ComposerSlot::FAMILY);
}

TEST(ComposerSlot, TheProgressRowShowsWhileMovingOrWhileSyncingAnEmptyChat) {
  ChatUiState state;
  EXPECT_FALSE(composerShowsProgress(state));
  state.editRest().isSyncing = true;
  EXPECT_TRUE(composerShowsProgress(state));
  model::ChatMessage message;
  message.id = "m";
  // isSyncing stays true from above. One message is enough to make the chat non-empty, and that
  // alone hides the row.
  state.editRest().messages = sharedviewmodel::ShownMessages(std::vector<model::ChatMessage>{message});
  EXPECT_FALSE(composerShowsProgress(state));
  state.editRest().isMovingToFamily = true;
  // Moving to the family does not depend on the messages: the chat still holds one here.
  EXPECT_TRUE(composerShowsProgress(state));
}

TEST(CloudSyncBlocker, NeedsAttentionAndAnActionLabelAndPrefersTheIssueTexts) {
  sharedviewmodel::CloudSyncUiState state;
  state.title = "Encrypted access";
  state.summary = "Your chats sync.";
  state.requiresAttention = true;
  // Attention without an action label yields no blocker, even with title and summary set.
  EXPECT_FALSE(cloudSyncBlocker(state, [] {}));

  state.primaryActionLabel = "Restore access";
  Calls calls;
  auto general = cloudSyncBlocker(state, calls.record("perform"));
  ASSERT_TRUE(general);
  EXPECT_EQ(general->icon, "ic_cloud_alert");
  EXPECT_EQ(general->title, "Encrypted access");
  EXPECT_EQ(general->message, "Your chats sync.");
  EXPECT_EQ(general->tint, AppAssets::shared().color("errorColor"));
  ASSERT_TRUE(general->showsAction());
  EXPECT_FALSE(general->showsSecondary());
  general->action();
  EXPECT_EQ(calls.made, std::vector<std::string>{"perform"});

  // The general title and summary stay set, so the next checks show that the issue texts take
  // their place, not that they fill a gap.
  state.issueTitle = "Access paused";
  state.issueSummary = "Sign in again.";
  const auto issue = cloudSyncBlocker(state, [] {});
  EXPECT_EQ(issue->title, "Access paused");
  EXPECT_EQ(issue->message, "Sign in again.");

  // The label and the issue texts are still there; the attention flag by itself takes the blocker
  // away.
  state.requiresAttention = false;
  EXPECT_FALSE(cloudSyncBlocker(state, [] {}));
}

TEST(HeldFamilyBlocker, EachCardItsTextsAndButtons) {
  struct Row {
    // Without a card the blocker still appears, with the waiting title and no buttons.
    std::optional<HeldFamilyCard> card;
    std::string title;
    std::optional<std::string> action;
    std::optional<std::string> secondary;
    // The names expected after pressing the primary button and then the secondary one, leaving out
    // a button that is not shown.
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {HeldFamilyCard::PENDING, "Waiting for your family to let you back in", {}, "Cancel request", {"cancelRequest"}},
      {HeldFamilyCard::DECLINED, "Your family declined your request", "Ask again", "Leave family",
       {"askAgain", "confirmLeaving"}},
      {HeldFamilyCard::ASK_AGAIN, "Ask your family to let you back in", "Ask again", {}, {"askAgain"}},
      {std::nullopt, "Waiting for your family to let you back in", {}, {}, {}},
  };
  for (const auto& row : rows) {
    Calls calls;
    HeldFamilyAccessUiState state;
    state.card = row.card;
    // The actions object is a temporary that is gone after this statement, yet they are run
    // further down, so the blocker has to own its copies of them.
    const auto blocker = heldFamilyBlocker(state, calls.family().heldFamily);
    EXPECT_EQ(blocker.title, row.title);
    EXPECT_EQ(blocker.icon, "ic_users");
    // A button that is not shown counts as having no title. For DECLINED this compares "Ask again"
    // here and "Leave family" below; for PENDING it compares nothing here and "Cancel request"
    // below.
    EXPECT_EQ(blocker.showsAction() ? blocker.actionTitle : std::nullopt, row.action) << row.title;
    EXPECT_EQ(blocker.showsSecondary() ? blocker.secondaryTitle : std::nullopt, row.secondary) << row.title;
    if (blocker.showsAction()) blocker.action();
    if (blocker.showsSecondary()) blocker.secondaryAction();
    EXPECT_EQ(calls.made, row.calls) << row.title;
  }
}

TEST(HeldFamilyBlocker, ACancelRunningSpinsAndDisablesAndAnErrorReplacesTheMessage) {
  HeldFamilyAccessUiState state;
  state.card = HeldFamilyCard::PENDING;
  // Stays true for both cards below. Both report isWorking, but the spinner belongs to the pending
  // card alone.
  state.isWorking = true;
  auto pending = heldFamilyBlocker(state, {});
  EXPECT_TRUE(pending.showsProgress);
  EXPECT_TRUE(pending.isWorking);

  state.card = HeldFamilyCard::DECLINED;
  state.errorMessage = "Couldn\u2019t reach your family.";
  const auto declined = heldFamilyBlocker(state, {});
  EXPECT_FALSE(declined.showsProgress);
  EXPECT_TRUE(declined.isWorking);
  EXPECT_EQ(declined.message, "Couldn\u2019t reach your family.");
}

TEST(PinBlocker, TheTableByStateInAmber) {
  struct Row {
    std::optional<PinSettingState> state;
    // No title means that no card is expected for this state.
    std::optional<std::string> title;
    std::string message;
  };
  const std::string matters = "Your PIN is how you get back into your chats on a new device.";
  const std::vector<Row> rows = {
      {PinSettingState::OFF, "Set a PIN to keep chatting", matters},
      {PinSettingState::LOCKED, "Your PIN is locked", "Too many wrong attempts. Set a new PIN to keep chatting."},
      {PinSettingState::NEEDS_SET_AGAIN, "Set your PIN again to keep chatting", matters},
      {PinSettingState::ON, std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& row : rows) {
    Calls calls;
    const auto blocker = pinBlocker(row.state, calls.record("setPin"));
    // Must be an ASSERT: the lines below dereference the blocker and the title, and a mismatch
    // would leave one of them empty.
    ASSERT_EQ(blocker.has_value(), row.title.has_value());
    // The rows for ON and for an unknown state end here.
    if (!blocker) continue;
    EXPECT_EQ(blocker->title, *row.title);
    EXPECT_EQ(blocker->message, row.message);
    EXPECT_EQ(blocker->icon, "ic_key_round");
    // The same amber is expected in the light and the dark scheme.
    EXPECT_EQ(blocker->tint.light, QColor(245, 166, 35));
    EXPECT_EQ(blocker->tint.dark, QColor(245, 166, 35));
    EXPECT_EQ(blocker->actionTitle, "Set PIN");
    EXPECT_FALSE(blocker->isWorking || blocker->showsProgress || blocker->showsSecondary());
    blocker->action();
    EXPECT_EQ(calls.made, std::vector<std::string>{"setPin"});
  }
}

TEST(FamilyBlocker, TheHeldFamilyWinsOverAPinThatIsOff) {
  auto inputs = inPhase(RunnerSettingsPhase::FAMILY_HELD);
  // Both reasons to block are present at once, so the title tells which one wins.
  inputs.pin = PinSettingState::OFF;
  inputs.heldFamily.card = HeldFamilyCard::PENDING;
  EXPECT_EQ(familyBlocker(inputs, {})->title, "Waiting for your family to let you back in");
  // The PIN card needs the host to need nothing.
  inputs.phase.reset();
  // heldFamily.card is still PENDING. It is the phase that brings up the held family's blocker; a
  // leftover card does not hold back the PIN's.
  EXPECT_EQ(familyBlocker(inputs, {})->title, "Set a PIN to keep chatting");
  inputs.pin = PinSettingState::ON;
  EXPECT_FALSE(familyBlocker(inputs, {}));
}

TEST(FamilyBlocker, KeysOnTheirWayOfferAForcedRefreshAndSpinWhileItRuns) {
  Calls calls;
  auto inputs = inPhase(RunnerSettingsPhase::FAMILY_WAITING);
  inputs.isRefreshing = true;
  const auto blocker = familyBlocker(inputs, calls.family());
  EXPECT_EQ(blocker->title, "Getting access to your family\u2019s chats");
  EXPECT_FALSE(blocker->showsAction());
  EXPECT_TRUE(blocker->showsProgress && blocker->isWorking);
  EXPECT_EQ(blocker->secondaryTitle, "Check again");
  // The action runs although isWorking is true: the blocker only reports that state and does not
  // itself hold back a press.
  blocker->secondaryAction();
  EXPECT_EQ(calls.made, std::vector<std::string>{"refresh"});
}

TEST(FamilyBlocker, AJoinOnItsWayReplacesTheSetUpCard) {
  struct Row {
    Waiting waiting;
    std::string title;
    std::string message;
  };
  // Without an inviter's name the texts fall back to "your family" and "Your inviter". The first
  // and third rows differ only in the last flag, which swaps the message for the host's and leaves
  // Ada in the title.
  const std::vector<Row> rows = {
      {{"Ada", false, false}, "Joining Ada\u2019s family", "Ada adds you the next time they open Vorla."},
      {{std::nullopt, true, false}, "Joining your family", "Your inviter adds you the next time they open Vorla."},
      {{"Ada", false, true}, "Joining Ada\u2019s family", "Your family\u2019s host is adding you."},
  };
  for (const auto& row : rows) {
    Calls calls;
    // The phase that otherwise gives the set-up card, so these titles come from the join.
    auto inputs = inPhase(RunnerSettingsPhase::FAMILY_REQUIRED);
    inputs.join = row.waiting;
    const auto blocker = familyBlocker(inputs, calls.family());
    EXPECT_EQ(blocker->title, row.title);
    EXPECT_EQ(blocker->message, row.message);
    EXPECT_FALSE(blocker->showsAction());
    EXPECT_EQ(blocker->showsProgress, row.waiting.checking);
    EXPECT_EQ(blocker->isWorking, row.waiting.checking);
    blocker->secondaryAction();
    // "Check again" asks about the join here, while the same label on the FAMILY_WAITING card runs
    // the refresh.
    EXPECT_EQ(calls.made, std::vector<std::string>{"checkAgain"});
  }
  auto inputs = inPhase(RunnerSettingsPhase::FAMILY_REQUIRED);
  // A finished join no longer counts as waiting, so the set-up card is back.
  inputs.join = sharedviewmodel::join_state::Joined{};
  const auto setUp = familyBlocker(inputs, {});
  EXPECT_EQ(setUp->title, "Set up your family to start chatting");
  EXPECT_EQ(setUp->actionTitle, "Set up");
}

TEST(FamilyBlocker, TheHostsPhasesFixAndAFailedFixOffersDetails) {
  struct Row {
    RunnerSettingsPhase phase;
    bool isFixing;
    std::string title;
    std::string actionTitle;
    std::string icon;
  };
  // The two CONNECT_HOST rows differ in isFixing: the title turns from "Connect to" into
  // "Connecting to", while the button keeps its label.
  const std::vector<Row> rows = {
      {RunnerSettingsPhase::FAMILY_REQUIRED, false, "Set up your family to start chatting", "Set up", "ic_users"},
      {RunnerSettingsPhase::PERSONAL_ACCESS, false, "Reconnect to keep chatting", "Reconnect", "ic_server"},
      {RunnerSettingsPhase::REPLACE_HOST, false, "Approve your family\u2019s new host", "Approve", "ic_server"},
      {RunnerSettingsPhase::CONNECT_HOST, false, "Connect to your family\u2019s host", "Connect", "ic_server"},
      {RunnerSettingsPhase::CONNECT_HOST, true, "Connecting to your family\u2019s host", "Connect", "ic_server"},
  };
  for (const auto& row : rows) {
    Calls calls;
    auto inputs = inPhase(row.phase);
    inputs.isFixing = row.isFixing;
    const auto blocker = familyBlocker(inputs, calls.family());
    ASSERT_TRUE(blocker);
    EXPECT_EQ(blocker->title, row.title);
    EXPECT_EQ(blocker->icon, row.icon);
    EXPECT_EQ(blocker->actionTitle, row.actionTitle);
    EXPECT_EQ(blocker->isWorking, row.isFixing);
    EXPECT_FALSE(blocker->showsSecondary() || blocker->showsProgress);
    if (row.icon == "ic_server") { EXPECT_EQ(blocker->tint.light, composerAmber()); }
    blocker->action();

    // isFixing is left as the row set it, so the last row also covers a failure flag during a
    // running fix: the title stays "Connecting to your family’s host" and only the message
    // changes.
    inputs.fixFailed = true;
    const auto failed = familyBlocker(inputs, calls.family());
    EXPECT_EQ(failed->title, row.title);
    EXPECT_EQ(failed->message, "That didn\u2019t finish. Try again.");
    EXPECT_EQ(failed->secondaryTitle, "Details");
    failed->secondaryAction();
    // Both blockers record into the same Calls: "fix" comes from the first one's button,
    // "openFamilyHost" from the failed one's Details.
    EXPECT_EQ(calls.made, (std::vector<std::string>{"fix", "openFamilyHost"})) << row.title;
  }
  for (const auto phase : {RunnerSettingsPhase::LOADING, RunnerSettingsPhase::UNAVAILABLE, RunnerSettingsPhase::READY}) {
    EXPECT_FALSE(familyBlocker(inPhase(phase), {}));
  }
}

TEST(AgentConversationBlocker, NamesTheAgentOrSaysAnAgentAndTakesTheBrandsTint) {
  // The two colours differ, so a mix-up of the light and dark sides would show.
  const NamedColor fallback{QColor(1, 2, 3), QColor(4, 5, 6)};
  Calls calls;
  const auto unnamed = agentConversationBlocker(std::nullopt, "ic_agent", fallback, calls.record("openAgents"));
  EXPECT_EQ(unnamed.title, "From an agent");
  EXPECT_EQ(unnamed.message, "An agent you linked started this conversation. Only it can add to it.");
  EXPECT_EQ(unnamed.icon, "ic_agent");
  EXPECT_EQ(unnamed.tint, fallback);
  EXPECT_EQ(unnamed.actionTitle, "Open Agents");
  unnamed.action();
  EXPECT_EQ(calls.made, std::vector<std::string>{"openAgents"});

  const auto named = agentConversationBlocker("Scout", "ic_agent", fallback, [] {});
  EXPECT_EQ(named.title, "From Scout");
  // The expected tint comes from agentBrandTint itself, so this checks that the icon and the
  // fallback are handed on to it, whatever the brand's colour is.
  EXPECT_EQ(agentConversationBlocker("Claude", "agent_logo_claude", fallback, [] {}).tint,
            agentBrandTint("agent_logo_claude", fallback));
}

TEST(AudienceAlert, TitlesMessagesAndButtonsByNotice) {
  using Call = AudienceCall;
  struct Row {
    AudienceNotice notice;
    int notes;
    // Compared in order, since the order is part of the rule: Cancel comes first when there are
    // two buttons and last when there are three.
    std::vector<AudienceButton> buttons;
  };
  // The last value is true for the buttons that dismiss and false for those that confirm a move.
  const AudienceButton cancel{"Cancel", Call::DISMISS, true};
  const AudienceButton move{"Move to family", Call::CONFIRM_WITHOUT_NOTES, false};
  const AudienceButton ok{"OK", Call::DISMISS, true};
  const AudienceButton chatOnly{"Move chat only", Call::CONFIRM_WITHOUT_NOTES, false};
  // The count matters for MOVE_TO_FAMILY alone: 0 gives two buttons, 1 reads "1 note" and 2 reads
  // "2 notes". MOVE_NOTE_TO_FAMILY with 3 still gets the plain pair, and FAMILY_IS_FINAL with 2
  // just OK.
  const std::vector<Row> rows = {
      {AudienceNotice::MOVE_TO_FAMILY, 0, {cancel, move}},
      {AudienceNotice::MOVE_TO_FAMILY, 2, {{"Move chat and its 2 notes", Call::CONFIRM_WITH_NOTES, false}, chatOnly, cancel}},
      {AudienceNotice::MOVE_TO_FAMILY, 1, {{"Move chat and its 1 note", Call::CONFIRM_WITH_NOTES, false}, chatOnly, cancel}},
      {AudienceNotice::MOVE_NOTE_TO_FAMILY, 3, {cancel, move}},
      {AudienceNotice::FAMILY_IS_FINAL, 2, {ok}},
      {AudienceNotice::FAMILY_NOTE_IS_FINAL, 0, {ok}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(audienceButtons(row.notice, row.notes), row.buttons) << static_cast<int>(row.notice) << " " << row.notes;
  }
  EXPECT_EQ(audienceTitle(AudienceNotice::MOVE_TO_FAMILY), "Move this chat to your family?");
  EXPECT_EQ(audienceTitle(AudienceNotice::FAMILY_NOTE_IS_FINAL), "This note is in your family");
  // The sentence about notes is added at the end, and only when there are notes to move; the next
  // check covers a count of 0.
  EXPECT_TRUE(audienceMessage(AudienceNotice::MOVE_TO_FAMILY, 1).endsWith("Moving its notes puts them on your family\u2019s home."));
  EXPECT_FALSE(audienceMessage(AudienceNotice::MOVE_TO_FAMILY, 0).contains("Moving its notes"));
  EXPECT_EQ(audienceMessage(AudienceNotice::MOVE_NOTE_TO_FAMILY, 0),
            "Your family will see it, and you can\u2019t make it private again.");
}

}  // namespace
}  // namespace vorla::app::composer_blockers_test
