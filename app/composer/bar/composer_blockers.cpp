/*
 * Turns the chat's and the family's states into what the composer strip draws: a card, the slot
 * that wins, and the audience alert's texts and buttons. Each card starts in card() with an icon,
 * a tint and two texts, and the rule for its state then adds buttons and busy flags. familyBlocker
 * is the hub: it branches on the host's phase and passes to heldFamilyBlocker, or to pinBlocker
 * when there is no phase. composerSlot sees the sync and family cards only as two booleans, so its
 * caller settles those first. No state is kept between calls.
 */
#include "app/composer/bar/composer_blockers.hpp"

#include <utility>

#include "app/components/agent_logos.hpp"
#include "platform/qt/localized_plural.hpp"

namespace vorla::app {

using family::PinSettingState;
using family::RunnerSettingsPhase;
using sharedviewmodel::AudienceNotice;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::HeldFamilyCard;

namespace {

constexpr const char* kHostReadsOnly =
    "Your family\u2019s host reads your chats only to answer them. No one else in your family can.";
constexpr const char* kFixFailed = "That didn\u2019t finish. Try again.";
constexpr const char* kPinMatters = "Your PIN is how you get back into your chats on a new device.";

NamedColor accent() { return AppAssets::shared().color("accent"); }
// NamedColor's two values get the same colour, which is what keeps this tint alike in light and
// dark.
NamedColor amber() { return NamedColor{composerAmber(), composerAmber()}; }

// Leaves both buttons unset and both flags false, so a card shows no button until its rule gives
// it a title and an action.
ComposerBlocker card(std::string icon, NamedColor tint, std::string title, std::string message) {
  ComposerBlocker blocker;
  blocker.icon = std::move(icon);
  blocker.tint = std::move(tint);
  blocker.title = std::move(title);
  blocker.message = std::move(message);
  return blocker;
}

// The host's own phases: the fix as the primary button, working while it fixes; a failed fix
// says so and offers the family host flow.
ComposerBlocker fixCard(std::string icon, NamedColor tint, std::string title, std::string message,
                        std::string actionTitle, const FamilyBlockerInputs& inputs,
                        const FamilyBlockerActions& actions) {
  ComposerBlocker blocker = card(std::move(icon), std::move(tint), std::move(title), std::move(message));
  blocker.actionTitle = std::move(actionTitle);
  blocker.action = actions.fix;
  blocker.isWorking = inputs.isFixing;
  // A failed fix swaps the message only: the title and the primary button stay, so the same press
  // tries again. The flag is read apart from isFixing, so with both set the card works and still
  // shows the failure text.
  if (inputs.fixFailed) {
    blocker.message = kFixFailed;
    blocker.secondaryTitle = "Details";
    blocker.secondaryAction = actions.openFamilyHost;
  }
  return blocker;
}

}  // namespace

// The render program compares the drawn PIN badge with this value, while the UI test holds its own
// 245, 166, 35; a new colour has to be changed there too.
QColor composerAmber() { return QColor::fromRgb(245, 166, 35); }

std::optional<ComposerBlocker> cloudSyncBlocker(const sharedviewmodel::CloudSyncUiState& state,
                                                std::function<void()> performPrimaryAction) {
  // Both are needed: without a label the card would have no button title, and so no way for the
  // person to act on it.
  if (!state.requiresAttention || !state.primaryActionLabel) return std::nullopt;
  // The title and the message fall back separately: an issue with a title but no summary shows
  // issueTitle above the general summary.
  ComposerBlocker blocker = card("ic_cloud_alert", AppAssets::shared().color("errorColor"),
                                 state.issueTitle.value_or(state.title), state.issueSummary.value_or(state.summary));
  blocker.actionTitle = state.primaryActionLabel;
  blocker.action = std::move(performPrimaryAction);
  return blocker;
}

ComposerBlocker heldFamilyBlocker(const sharedviewmodel::HeldFamilyAccessUiState& state,
                                  const HeldFamilyActions& actions) {
  // These are the pending request's texts; the DECLINED and ASK_AGAIN branches overwrite them,
  // while PENDING keeps them.
  ComposerBlocker blocker = card("ic_users", accent(), "Waiting for your family to let you back in",
                                 "Someone in your family needs to approve your request before Vorla can answer you "
                                 "again.");
  blocker.isWorking = state.isWorking;
  // The fallback only picks the branch. state.card itself stays empty, and the PENDING branch
  // reads it again.
  switch (state.card.value_or(HeldFamilyCard::PENDING)) {
    case HeldFamilyCard::PENDING:
      blocker.showsProgress = state.isWorking;
      // Tells a known pending request from a state with no card yet: both show the waiting text,
      // but only the known one can be cancelled.
      if (state.card) {
        blocker.secondaryTitle = "Cancel request";
        blocker.secondaryAction = actions.cancelRequest;
      }
      break;
    case HeldFamilyCard::DECLINED:
      blocker.title = "Your family declined your request";
      blocker.message = "Ask again, or leave the family to start your own.";
      blocker.actionTitle = "Ask again";
      blocker.action = actions.askAgain;
      blocker.secondaryTitle = "Leave family";
      blocker.secondaryAction = actions.confirmLeaving;
      break;
    case HeldFamilyCard::ASK_AGAIN:
      blocker.title = "Ask your family to let you back in";
      blocker.message = "Your last request ended. Someone in your family can approve a new one.";
      blocker.actionTitle = "Ask again";
      blocker.action = actions.askAgain;
      break;
  }
  // Comes after the switch so that an error replaces whichever message the branch chose; the title
  // and the buttons stay as they were.
  if (state.errorMessage) blocker.message = *state.errorMessage;
  return blocker;
}

std::optional<ComposerBlocker> pinBlocker(const std::optional<PinSettingState>& state,
                                          std::function<void()> setPinFromChat) {
  if (!state) return std::nullopt;
  std::string title;
  // OFF and NEEDS_SET_AGAIN keep this reason; LOCKED replaces it, as the person first needs to
  // know why the PIN stopped working.
  std::string message = kPinMatters;
  switch (*state) {
    case PinSettingState::OFF:
      title = "Set a PIN to keep chatting";
      break;
    case PinSettingState::LOCKED:
      title = "Your PIN is locked";
      message = "Too many wrong attempts. Set a new PIN to keep chatting.";
      break;
    case PinSettingState::NEEDS_SET_AGAIN:
      title = "Set your PIN again to keep chatting";
      break;
    // Returns from inside the switch, so the card below is built only by the branches that set a
    // title.
    case PinSettingState::ON:
      return std::nullopt;
  }
  ComposerBlocker blocker = card("ic_key_round", amber(), std::move(title), std::move(message));
  blocker.actionTitle = "Set PIN";
  blocker.action = std::move(setPinFromChat);
  return blocker;
}

std::optional<ComposerBlocker> familyBlocker(const FamilyBlockerInputs& inputs, const FamilyBlockerActions& actions) {
  // The PIN is looked at only here: once there is a phase, even READY, inputs.pin is not read.
  if (!inputs.phase) return pinBlocker(inputs.pin, actions.setPinFromChat);
  switch (*inputs.phase) {
    case RunnerSettingsPhase::FAMILY_HELD:
      return heldFamilyBlocker(inputs.heldFamily, actions.heldFamily);
    // No primary button, since there is nothing here for the person to fix. One refresh flag
    // drives both the busy state and the progress display.
    case RunnerSettingsPhase::FAMILY_WAITING: {
      ComposerBlocker blocker =
          card("ic_users", accent(), "Getting access to your family\u2019s chats",
               "Your family\u2019s keys are on their way to this device. This can take a minute.");
      blocker.isWorking = inputs.isRefreshing;
      blocker.showsProgress = inputs.isRefreshing;
      blocker.secondaryTitle = "Check again";
      blocker.secondaryAction = actions.refresh;
      return blocker;
    }
    case RunnerSettingsPhase::FAMILY_REQUIRED:
      // Asked before the set-up card, or someone whose join is under way would be told to set up a
      // family. Other join states give a null pointer and fall through to that card.
      if (const auto* waiting = std::get_if<sharedviewmodel::join_state::Waiting>(&inputs.join)) {
        // The name is optional and is handled in both texts. With no name and hosted false, the
        // card reads "Joining your family" and "Your inviter adds you the next time they open
        // Vorla."
        const auto& name = waiting->inviterName;
        ComposerBlocker blocker =
            card("ic_users", accent(), name ? "Joining " + *name + "\u2019s family" : "Joining your family",
                 waiting->hosted ? "Your family\u2019s host is adding you."
                                 : name.value_or("Your inviter") + " adds you the next time they open Vorla.");
        blocker.isWorking = waiting->checking;
        blocker.showsProgress = waiting->checking;
        blocker.secondaryTitle = "Check again";
        blocker.secondaryAction = actions.checkAgain;
        return blocker;
      }
      return fixCard("ic_users", accent(), "Set up your family to start chatting",
                     "Vorla runs on a private host for your family. Your personal chats stay yours.", "Set up", inputs,
                     actions);
    case RunnerSettingsPhase::PERSONAL_ACCESS:
      // One half has to be a std::string, as two string literals held as pointers cannot be joined
      // with +.
      return fixCard("ic_server", amber(), "Reconnect to keep chatting",
                     std::string("Vorla can\u2019t answer for you right now. ") + kHostReadsOnly, "Reconnect", inputs,
                     actions);
    case RunnerSettingsPhase::REPLACE_HOST:
      return fixCard("ic_server", amber(), "Approve your family\u2019s new host",
                     std::string("Your family moved to a new verified host. ") + kHostReadsOnly, "Approve", inputs,
                     actions);
    case RunnerSettingsPhase::CONNECT_HOST:
      // Here the title follows the fix as well; the other fix cards keep theirs and show the work
      // through isWorking alone.
      return fixCard("ic_server", amber(),
                     inputs.isFixing ? "Connecting to your family\u2019s host" : "Connect to your family\u2019s host",
                     kHostReadsOnly, "Connect", inputs, actions);
    case RunnerSettingsPhase::LOADING:
    case RunnerSettingsPhase::UNAVAILABLE:
    case RunnerSettingsPhase::READY:
      break;
  }
  return std::nullopt;
}

ComposerBlocker agentConversationBlocker(const std::optional<std::string>& agentName, const std::string& iconName,
                                         const NamedColor& fallbackTint, std::function<void()> openAgents) {
  // The icon name serves twice: as the card's picture and as the key agentBrandTint is asked with.
  ComposerBlocker blocker = card(iconName, agentBrandTint(iconName, fallbackTint),
                                 agentName ? "From " + *agentName : std::string("From an agent"),
                                 "An agent you linked started this conversation. Only it can add to it.");
  blocker.actionTitle = "Open Agents";
  blocker.action = std::move(openAgents);
  return blocker;
}

// Order is the whole rule, as several conditions can hold at once. With an agent conversation, a
// missing model and a recovery all set, the slot is AGENT; clear the first and it is MODEL_CARD;
// clear the second too and it is RECOVERY, provided cloud sync does not block.
ComposerSlot composerSlot(const ChatUiState& state, bool cloudSyncBlocks, bool familyBlocks) {
  if (state.rest().agentConversation) return ComposerSlot::AGENT;
  if (state.rest().isModelMissing) return ComposerSlot::MODEL_CARD;
  if (cloudSyncBlocks) return ComposerSlot::CLOUD_SYNC;
  if (state.rest().commandRecovery) return ComposerSlot::RECOVERY;
  // A review being shared gives up the slot, so the strip moves on to the family card or the input
  // bar while the sharing runs.
  if (state.rest().sharedReview && !state.rest().sharedReview->sharing) return ComposerSlot::REVIEW;
  if (familyBlocks) return ComposerSlot::FAMILY;
  return ComposerSlot::INPUT_BAR;
}

// QML and the tests match these strings, so a changed name has to change there as well.
QString composerSlotName(ComposerSlot slot) {
  switch (slot) {
    case ComposerSlot::AGENT:
      return QStringLiteral("agent");
    case ComposerSlot::MODEL_CARD:
      return QStringLiteral("modelCard");
    case ComposerSlot::CLOUD_SYNC:
      return QStringLiteral("cloudSync");
    case ComposerSlot::RECOVERY:
      return QStringLiteral("recovery");
    case ComposerSlot::REVIEW:
      return QStringLiteral("review");
    case ComposerSlot::FAMILY:
      return QStringLiteral("family");
    // Leaves the switch for the shared return, which also gives a value outside the enum a name.
    case ComposerSlot::INPUT_BAR:
      break;
  }
  return QStringLiteral("inputBar");
}

bool composerShowsProgress(const ChatUiState& state) {
  return state.rest().isMovingToFamily || (state.rest().isSyncing && state.rest().messages.empty());
}

QString audienceTitle(AudienceNotice notice) {
  switch (notice) {
    case AudienceNotice::MOVE_TO_FAMILY:
      return QStringLiteral("Move this chat to your family?");
    case AudienceNotice::FAMILY_IS_FINAL:
      return QStringLiteral("This chat is in your family");
    case AudienceNotice::MOVE_NOTE_TO_FAMILY:
      return QStringLiteral("Move this note to your family?");
    case AudienceNotice::FAMILY_NOTE_IS_FINAL:
      break;
  }
  return QStringLiteral("This note is in your family");
}

QString audienceMessage(AudienceNotice notice, int movableNotes) {
  const QString wholeChat = QStringLiteral(
      "Everyone in your family will see this whole chat, and you can\u2019t make it private again.");
  switch (notice) {
    case AudienceNotice::MOVE_TO_FAMILY:
      // Zero and negative counts read alike. The limit matches the one in audienceButtons, so the
      // sentence about notes appears together with the button that moves them.
      return movableNotes < 1 ? wholeChat
                              : wholeChat + QStringLiteral(" Moving its notes puts them on your family\u2019s home.");
    case AudienceNotice::FAMILY_IS_FINAL:
      return QStringLiteral(
          "A family chat can\u2019t be made private. Start a new chat to talk with Vorla privately.");
    case AudienceNotice::MOVE_NOTE_TO_FAMILY:
      return QStringLiteral("Your family will see it, and you can\u2019t make it private again.");
    case AudienceNotice::FAMILY_NOTE_IS_FINAL:
      break;
  }
  return QStringLiteral(
      "A family note can\u2019t be made private. Start a new chat from home to talk with Vorla privately.");
}

std::vector<AudienceButton> audienceButtons(AudienceNotice notice, int movableNotes) {
  const AudienceButton cancel{QStringLiteral("Cancel"), AudienceCall::DISMISS, true};
  // Also serves the single note's notice, where CONFIRM_WITHOUT_NOTES is simply the one
  // confirmation.
  const AudienceButton moveToFamily{QStringLiteral("Move to family"), AudienceCall::CONFIRM_WITHOUT_NOTES, false};
  switch (notice) {
    case AudienceNotice::MOVE_TO_FAMILY:
      // With notes to move, the two confirmations come first and Cancel last; with a single
      // confirmation, Cancel leads.
      if (movableNotes >= 1) {
        platform::PluralForms forms;
        // The count fills %lld in the chosen form: 1 gives "Move chat and its 1 note", 2 gives
        // "Move chat and its 2 notes".
        forms.one = QStringLiteral("Move chat and its %lld note");
        forms.other = QStringLiteral("Move chat and its %lld notes");
        return {{platform::localizedPlural("Move chat and its %lld note(s)", movableNotes, forms),
                 AudienceCall::CONFIRM_WITH_NOTES, false},
                {QStringLiteral("Move chat only"), AudienceCall::CONFIRM_WITHOUT_NOTES, false},
                cancel};
      }
      return {cancel, moveToFamily};
    case AudienceNotice::MOVE_NOTE_TO_FAMILY:
      return {cancel, moveToFamily};
    case AudienceNotice::FAMILY_IS_FINAL:
    case AudienceNotice::FAMILY_NOTE_IS_FINAL:
      break;
  }
  // OK counts as the cancel button because it only dismisses. The outer braces make the list, the
  // inner ones its single button.
  return {{QStringLiteral("OK"), AudienceCall::DISMISS, true}};
}

}  // namespace vorla::app
