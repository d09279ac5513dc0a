#pragma once
// What the composer bar shows in place of the input bar while the assistant cannot answer, and
// which of its cards the strip holds. A blocker is a card's record (ComposerBlocker); the rules
// turn the account's and the family's states into one: encrypted access (cloudSyncBlocker), the
// family host's phase with the held family, the join and the PIN (familyBlocker, which asks
// heldFamilyBlocker and pinBlocker), and a conversation a linked agent started
// (agentConversationBlocker). composerSlot decides, first rule first, what the strip holds.
// The family audience alert's texts and buttons by notice (audienceAlert). Pure; any thread
// (the actions are the caller's and run where it calls them).

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/resources/app_assets.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"

namespace vorla::app {

// The warning colour of the PIN and host cards: sRGB 245/166/35, fully opaque, in both schemes.
QColor composerAmber();

struct ComposerBlocker {
  std::string icon;
  NamedColor tint;
  std::string title;
  std::string message;
  std::optional<std::string> actionTitle;
  std::function<void()> action;
  bool isWorking = false;
  std::optional<std::string> secondaryTitle;
  std::function<void()> secondaryAction;
  bool showsProgress = false;

  // A button shows only with both its title and its action.
  bool showsAction() const { return actionTitle.has_value() && static_cast<bool>(action); }
  bool showsSecondary() const { return secondaryTitle.has_value() && static_cast<bool>(secondaryAction); }
};

// The card of an encrypted-access state that requires attention and offers an action label.
std::optional<ComposerBlocker> cloudSyncBlocker(const sharedviewmodel::CloudSyncUiState& state,
                                                std::function<void()> performPrimaryAction);

struct HeldFamilyActions {
  std::function<void()> cancelRequest;
  std::function<void()> askAgain;
  // Shows the leave-family confirmation.
  std::function<void()> confirmLeaving;
};
// The held family's card; a state without a card reads as a pending request.
ComposerBlocker heldFamilyBlocker(const sharedviewmodel::HeldFamilyAccessUiState& state,
                                  const HeldFamilyActions& actions);

// The PIN card; none while the PIN is on or its state is not known yet.
std::optional<ComposerBlocker> pinBlocker(const std::optional<family::PinSettingState>& state,
                                          std::function<void()> setPinFromChat);

struct FamilyBlockerInputs {
  // The host prompt's composer phase; none: the host needs nothing from the composer.
  std::optional<family::RunnerSettingsPhase> phase;
  bool isFixing = false;
  bool fixFailed = false;
  bool isRefreshing = false;
  sharedviewmodel::HeldFamilyAccessUiState heldFamily;
  sharedviewmodel::JoinUiState join = sharedviewmodel::join_state::Hidden{};
  std::optional<family::PinSettingState> pin;
};
struct FamilyBlockerActions {
  std::function<void()> fix;
  // The host's forced background refresh.
  std::function<void()> refresh;
  std::function<void()> checkAgain;
  std::function<void()> openFamilyHost;
  std::function<void()> setPinFromChat;
  HeldFamilyActions heldFamily;
};
std::optional<ComposerBlocker> familyBlocker(const FamilyBlockerInputs& inputs, const FamilyBlockerActions& actions);

// The card of a conversation a linked agent started; `fallbackTint` is the "accent" colour.
ComposerBlocker agentConversationBlocker(const std::optional<std::string>& agentName, const std::string& iconName,
                                         const NamedColor& fallbackTint, std::function<void()> openAgents);

// What the strip holds, in the order the rules are asked.
enum class ComposerSlot { AGENT, MODEL_CARD, CLOUD_SYNC, RECOVERY, REVIEW, FAMILY, INPUT_BAR };
ComposerSlot composerSlot(const sharedviewmodel::ChatUiState& state, bool cloudSyncBlocks, bool familyBlocks);
// The slot's QML name: "agent", "modelCard", "cloudSync", "recovery", "review", "family", "inputBar".
QString composerSlotName(ComposerSlot slot);

// The progress row above the slot: while the chat moves to the family, or syncs with nothing listed.
bool composerShowsProgress(const sharedviewmodel::ChatUiState& state);

// The family audience alert of a notice: the title (from the presented notice), the message and
// the buttons (from the current one), in order.
enum class AudienceCall { CONFIRM_WITH_NOTES, CONFIRM_WITHOUT_NOTES, DISMISS };
struct AudienceButton {
  QString title;
  AudienceCall call = AudienceCall::DISMISS;
  bool isCancel = false;
  bool operator==(const AudienceButton&) const = default;
};
QString audienceTitle(sharedviewmodel::AudienceNotice notice);
QString audienceMessage(sharedviewmodel::AudienceNotice notice, int movableNotes);
std::vector<AudienceButton> audienceButtons(sharedviewmodel::AudienceNotice notice, int movableNotes);

}  // namespace vorla::app
