#pragma once
// Keeps what the user composes in per-slot drafts: the composer's content is stored under its
// draft slot for the drafts' owner, and moving the composer to another slot stores the old
// slot's content and shows the new slot's stored draft. Other parts of the chat view model move
// the composer between slots only through `transition`.
//
// `settle` (the follower's task) and `transition` (a caller's thread) may run at once: the
// count of running transitions makes `settle` stand aside, and a transition adopts its new
// settled value only while no one replaced the one it started from (pointer identity). A store
// checks the settled slot and writes under the lock that holds a transition's writes and its
// new settled value: a store under way lands before a transition clears or saves the slot it
// leaves, never after.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_draft_repo.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/given_back.hpp"

namespace vorla::sharedviewmodel {

class ComposerDrafts {
 public:
  using Owner = chat::DraftOwner;

  // The composer as the drafts see it.
  struct DraftContent {
    std::optional<chat::ChatDraftSlot> slot;
    std::string text;
    std::int32_t cursor = 0;
    std::vector<model::DraftToolMention> mentions;
    bool readOnly = false;

    static DraftContent of(const ChatUiState& state);
    bool operator==(const DraftContent&) const = default;
    // "DraftContent(slot=..., text=..., cursor=..., mentions=[...], readOnly=...)".
    std::string toText() const;
    std::size_t hash() const;
  };

  // The slot whose draft the composer shows, and the owner it belongs to.
  struct Settled {
    std::optional<chat::ChatDraftSlot> slot;
    std::optional<Owner> owner;

    bool operator==(const Settled&) const = default;
    std::string toText() const;
  };
  using SettledPtr = std::shared_ptr<const Settled>;

  // What a transition does to the stored drafts once its state update went through.
  struct Effects {
    std::optional<DraftContent> save;
    std::optional<Owner> owner;
    std::optional<chat::ChatDraftSlot> clear;
    std::optional<chat::ChatDraftSlot> slot;
    SettledPtr settled;
  };

  // Handed to a transform: where it records the effects of a slot change.
  class Switch {
   public:
    explicit Switch(ComposerDrafts& drafts) : drafts_(drafts) {}

    // `base` moved to `slot`: with a non-empty seed the seed shows (cursor at its end) and the
    // current slot's stored draft goes; otherwise the new slot's stored draft shows.
    ChatUiState moveTo(const ChatUiState& current, ChatUiState base, const chat::ChatDraftSlot& slot,
                       const std::optional<std::string>& seed);
    // Records a slot change without loading anything.
    void record(std::optional<DraftContent> save, std::optional<chat::ChatDraftSlot> clear,
                std::optional<chat::ChatDraftSlot> slot);

    std::optional<Effects> effects;
    SettledPtr snapshot;

   private:
    ComposerDrafts& drafts_;
  };

  using Transform = std::function<ChatUiState(Switch&, const ChatUiState&)>;

  static constexpr std::size_t MAX_MENTIONS = 6;

  // A new private chat, about no note.
  static chat::ChatDraftSlot defaultSlot();

  // `drafts` may be null: then nothing is stored or loaded.
  ComposerDrafts(std::shared_ptr<chat::IChatDraftRepo> drafts, std::function<bool(const std::string&)> offersCapability,
                 platform::Scope scope, platform::MutableStateStream<ChatUiState> state);

  // Gives a state without a slot the default slot and starts the follower; nothing without a
  // drafts repository. As the scope ends, the follower stores the composer as it is then.
  void follow();
  // Reconciles the settled slot with the composer; a no-op while a transition runs.
  void settle(const std::shared_ptr<chat::IChatDraftRepo>& drafts, const DraftContent& content);
  // Runs `transform` as one update of the state, then stores and clears what it recorded.
  void transition(const Transform& transform);

  // Gives a message that did not go out back to `slot` of `owner`, in front of what that slot
  // holds (see joinGivenBack): into the composer when it shows the slot, else into the slot's
  // stored draft, which the composer shows on coming back. False when it could not be kept: no
  // drafts, or `owner` is no longer the open session's.
  bool giveBack(const Owner& owner, const chat::ChatDraftSlot& slot, const ComposedText& given);

  // Text or mentions in the composer, or an agent conversation.
  static bool holdsContent(const ChatUiState& state);
  static ChatUiState applyDraft(ChatUiState state, const chat::ChatDraft& draft);
  // The draft in the composer, keeping only mentions that still read "@" + name at their span
  // and whose tool is offered, at most six; unchanged for none or an agent conversation.
  ChatUiState showDraft(ChatUiState state, const std::optional<chat::ChatDraft>& draft) const;
  // A conversation slot is held back while the owner changed since the last settled draft.
  static std::function<bool(const std::optional<chat::ChatDraftSlot>&)> heldBack(bool ownerChanged);

  SettledPtr settled() const { return settled_.load(); }
  std::int32_t switches() const { return switches_.load(); }
  bool awaitingAgreement() const { return awaitingAgreement_.load(); }
  // Stores and transitions waiting for another's draft writes to end (tests).
  std::size_t waitingWrites() const { return writes_.queueLength(); }
  const std::shared_ptr<chat::IChatDraftRepo>& drafts() const { return drafts_; }

 private:
  void store(const DraftContent& content);
  // Stores the composer as it is now, at the end of the follower; a failure is logged.
  void keepLast();
  // Runs `write` under `writes_`.
  void writing(const std::function<void()>& write);
  void save(const DraftContent& content, const Owner& owner);
  std::optional<chat::ChatDraft> draftOf(const Owner& owner, const chat::ChatDraftSlot& slot) const;

  std::shared_ptr<chat::IChatDraftRepo> drafts_;
  std::function<bool(const std::string&)> offersCapability_;
  platform::Scope scope_;
  platform::MutableStateStream<ChatUiState> state_;
  platform::SharedCell<const Settled> settled_{std::make_shared<const Settled>()};
  std::atomic<std::int32_t> switches_{0};
  std::atomic<bool> awaitingAgreement_{false};
  // Held by a store from its check to its write, and by a transition's writes.
  mutable platform::Mutex writes_;
};

}  // namespace vorla::sharedviewmodel
