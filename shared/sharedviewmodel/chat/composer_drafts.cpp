/*
 * Keeps what the composer holds in a draft repository, by owner and slot, and swaps drafts when
 * the chat shown changes. follow() sends changes of the draft to settle(), which stores them if
 * the composer is already settled on that slot and owner, and otherwise first decides whether the
 * typed text or the stored draft wins. transition() changes the state through a Switch, which
 * notes the writes to make, and carries them out after the update. The settled slot and owner say
 * whose text the composer holds; a counter holds settle() back during transitions, and one lock
 * orders the writes.
 */
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"

#include <algorithm>
#include <utility>

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat/chat_composer.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr std::string_view kComposerDraftsTag = "ComposerDrafts";

bool isNewChat(const std::optional<chat::ChatDraftSlot>& slot) {
  return slot && std::holds_alternative<chat::ChatDraftSlot::NewChat>(slot->value);
}

// Cursors and mention ranges count UTF-16 units, not bytes: an emoji outside the basic plane is 2
// units but 4 bytes in UTF-8.
std::int32_t lengthOf(const std::string& text) { return static_cast<std::int32_t>(platform::utf16Length(text)); }

}  // namespace

// Takes just what a draft consists of, so follow() can drop state changes that leave the draft
// alone, such as a streamed reply. The selected capabilities are left out because they are derived
// from the mentions.
ComposerDrafts::DraftContent ComposerDrafts::DraftContent::of(const ChatUiState& state) {
  return DraftContent{state.rest().draftSlot, state.inputText, state.inputCursor, state.draftMentions,
                      state.rest().agentConversation.has_value()};
}

std::string ComposerDrafts::DraftContent::toText() const {
  return "DraftContent(slot=" + platform::toText(slot) + ", text=" + text + ", cursor=" + std::to_string(cursor) +
         ", mentions=" + platform::toText(mentions) + ", readOnly=" + (readOnly ? "true" : "false") + ")";
}

std::size_t ComposerDrafts::DraftContent::hash() const { return std::hash<std::string>()(toText()); }

std::string ComposerDrafts::Settled::toText() const {
  return "Settled(slot=" + platform::toText(slot) + ", owner=" + platform::toText(owner) + ")";
}

chat::ChatDraftSlot ComposerDrafts::defaultSlot() { return chat::ChatDraftSlot{chat::ChatDraftSlot::NewChat{}}; }

ComposerDrafts::ComposerDrafts(std::shared_ptr<chat::IChatDraftRepo> drafts,
                               std::function<bool(const std::string&)> offersCapability, platform::Scope scope,
                               platform::MutableStateStream<ChatUiState> state)
    : drafts_(std::move(drafts)),
      offersCapability_(std::move(offersCapability)),
      scope_(std::move(scope)),
      state_(std::move(state)) {}

// Does nothing without a repository. The launched job holds this object's pointer, so the object
// must outlive it.
void ComposerDrafts::follow() {
  if (!drafts_) return;
  state_.update([](ChatUiState s) {
    // Content without a slot is neither settled nor stored, so a state that has none gets the new
    // chat's slot before the following starts.
    if (!s.rest().draftSlot) s.editRest().draftSlot = defaultSlot();
    return s;
  });
  auto contents = platform::distinct(platform::map(state_.asFlow(), &DraftContent::of));
  // The owner is combined in for its changes alone: a new owner must run settle() again even if no
  // key was pressed. Its value is dropped, as settle() reads the current one.
  auto combined = platform::combine(std::move(contents), drafts_->owner().asFlow(),
                                    [](const DraftContent& content, const std::optional<Owner>&) { return content; });
  scope_.launch([this, combined = std::move(combined)] {
    try {
      combined.collect([this](const DraftContent& content) {
        // One failing settle must not end the follower: the composer would stop being kept.
        try {
          settle(drafts_, content);
        } catch (...) {
          // Cancellation has to leave the collect, or the follower would outlive its scope; other
          // failures are logged and the next content is still handled.
          platform::rethrowIfCancelled();
          lumar::logWarning(kComposerDraftsTag,
                            "Settling a draft failed: " + platform::shortTypeName(std::current_exception()));
        }
      });
    } catch (...) {
      // The scope ends (the quit closes it) with the last keys not yet followed: what the
      // composer holds is stored now, or it would be lost.
      if (platform::isCurrentJobCancelled()) keepLast();
      throw;
    }
  });
}

void ComposerDrafts::keepLast() {
  try {
    // The job is already cancelled here, so waiting for the write lock as usual could end before
    // anything is stored. store() still applies its own checks, so text of an unsettled slot is
    // not written.
    platform::withNonCancellable([this] { store(DraftContent::of(state_.value())); });
  } catch (...) {
    platform::rethrowIfCancelled();
    lumar::logWarning(kComposerDraftsTag,
                      "Keeping the last draft failed: " + platform::shortTypeName(std::current_exception()));
  }
}

// Brings the composer and the repository to one slot and owner. With no owner settled and "hi"
// typed, the first owner keeps "hi" and it is stored; with an empty composer that owner's stored
// draft is shown instead.
void ComposerDrafts::settle(const std::shared_ptr<chat::IChatDraftRepo>& drafts, const DraftContent& content) {
  // A transition has changed the state but may not have written yet. Skipping loses nothing, since
  // transition() settles the then current state once it is done.
  if (!drafts || switches_.load() > 0) return;
  auto settled = settled_.load();
  auto owner = drafts->owner().value();
  if (!owner) {
    // Forgets the slot but keeps the owner: storing stops, and the next owner can still be told
    // apart from this one.
    if (settled->slot) settled_.store(std::make_shared<const Settled>(Settled{std::nullopt, settled->owner}));
    return;
  }
  auto open = drafts->openOwner();
  if (!open || *open != *owner) {
    bool expected = false;
    // Many keys may arrive while the two owners differ; the exchange lets one of them start the
    // wait.
    if (awaitingAgreement_.compare_exchange_strong(expected, true)) {
      scope_.launch([this, drafts] {
        drafts->awaitAgreement();
        // Lowered before settling, so that settle() can start another wait if the owners differ
        // again. The state is read anew because the content that began the wait may be old.
        awaitingAgreement_.store(false);
        settle(drafts, DraftContent::of(state_.value()));
      });
    }
    return;
  }
  if (settled->owner == owner && content.slot == settled->slot) {
    store(content);
    return;
  }
  // Having had no owner counts as the same one, so text typed before an owner was known is kept.
  bool sameOwner = !settled->owner || *settled->owner == *owner;
  auto isHeldBack = heldBack(!sameOwner);
  auto next = state_.update([&](const ChatUiState& s) {
    const auto& slot = s.rest().draftSlot;
    if (!slot || (sameOwner && slot == settled->slot) || isHeldBack(slot)) return s;
    if (sameOwner) {
      // Typed text wins over the stored draft, and the store below then replaces that draft.
      if (holdsContent(s)) return s;
      return showDraft(s, drafts->draft(*owner, *slot));
    }
    // The old owner's text is cleared first, because showDraft() leaves the composer as it is when
    // the new owner has no draft for the slot.
    return showDraft(applyDraft(s, chat::ChatDraft{}), drafts->draft(*owner, *slot));
  });
  // The checks are repeated on the updated state, which may be newer than the content passed in. A
  // read-only chat or a held-back slot stays unsettled.
  if (!next.rest().draftSlot || next.rest().agentConversation || isHeldBack(next.rest().draftSlot)) return;
  // Must come before the store, which drops content whose slot is not the settled one.
  settled_.store(std::make_shared<const Settled>(Settled{next.rest().draftSlot, owner}));
  store(DraftContent::of(next));
}

// The transform can run more than once when another update gets in between, so it must do no
// writes of its own but leave them in the switch's effects.
void ComposerDrafts::transition(const Transform& transform) {
  Switch change(*this);
  // Raised before the update, so a follower that sees the new state cannot settle it ahead of the
  // writes below.
  switches_.fetch_add(1);
  // Lowers the counter even when the transform or a write throws. Its block ends before the
  // closing settle(), which would otherwise return at once.
  struct Release {
    std::atomic<std::int32_t>& switches;
    ~Release() { switches.fetch_sub(1); }
  };
  {
    Release release{switches_};
    auto next = state_.update([&](const ChatUiState& current) {
      // Drops what an earlier attempt recorded and takes a fresh snapshot, so the effects match
      // the attempt that took hold.
      change.effects.reset();
      change.snapshot = settled_.load();
      return transform(change, current);
    });
    if (change.effects) {
      const auto& effects = *change.effects;
      writing([&] {
        if (effects.owner) {
          // A slot about to be cleared is not saved first.
          if (effects.save && effects.save->slot != effects.clear) save(*effects.save, *effects.owner);
          if (effects.clear && drafts_) drafts_->put(*effects.owner, *effects.clear, std::nullopt);
        }
        auto expected = change.snapshot;
        // The settled value moves on only if the state still shows this slot and no one has
        // replaced the snapshot; otherwise the later change keeps its own.
        if (state_.value().rest().draftSlot == effects.slot && effects.settled) {
          settled_.compareExchange(expected, effects.settled);
        }
      });
    }
    (void)next;
  }
  if (drafts_) settle(drafts_, DraftContent::of(state_.value()));
}

// False means nothing was changed: there is no repository, or another owner or none is open. True
// means the message is stored in the slot's draft, whether or not the composer shows that slot.
bool ComposerDrafts::giveBack(const Owner& owner, const chat::ChatDraftSlot& slot, const ComposedText& given) {
  if (!drafts_) return false;
  const auto open = drafts_->openOwner();
  if (!open || *open != owner) return false;
  // Stored first, under the lock of a transition's writes: a slot left meanwhile has been saved.
  ComposedText stored;
  writing([&] {
    // Read and written under one hold of the lock, so a draft saved in between is joined and not
    // overwritten.
    const auto draft = drafts_->draft(owner, slot);
    ComposedText typed = draft ? ComposedText{draft->text, draft->cursor, draft->mentions} : ComposedText{};
    stored = joinGivenBack(given, typed);
    drafts_->put(owner, slot, chat::ChatDraft{stored.text, stored.cursor, stored.mentions, 0});
  });
  // Then one update that always changes the state: a transition to the slot that read the draft
  // before it was stored runs again after this one (and reads it), or has shown the slot by now,
  // without the message, which then goes into the composer here. The composer's draft is stored
  // from there, as it always is.
  state_.update([&](ChatUiState s) {
    ++s.editRest().draftsGivenBack;
    // A composer that already shows the stored text has the message; joining again would put it in
    // twice.
    if (s.rest().draftSlot != slot || s.rest().agentConversation || s.inputText == stored.text) return s;
    // Joins with what the composer holds now, which may be newer than the draft read above.
    const auto joined = joinGivenBack(given, ComposedText{s.inputText, s.inputCursor, s.draftMentions});
    const std::string before = s.inputText;
    s.inputText = joined.text;
    s.inputCursor = joined.cursor;
    s.draftMentions = joined.mentions;
    s.selectedCapabilities = ChatComposer::selectionOf(joined.mentions);
    // The suggestions belonged to the text and cursor just replaced.
    s.mentionSuggestions.clear();
    s.editRest().givenBack = GivenBackText{before, s.inputText};
    return s;
  });
  return true;
}

// A read-only chat counts as holding content, so settle() does not put a draft into it.
bool ComposerDrafts::holdsContent(const ChatUiState& state) {
  return !state.inputText.empty() || !state.draftMentions.empty() || state.rest().agentConversation.has_value();
}

ChatUiState ComposerDrafts::applyDraft(ChatUiState state, const chat::ChatDraft& draft) {
  state.inputText = draft.text;
  // The cursor is brought into the text: 9 in "hello" becomes 5, and -1 becomes 0.
  state.inputCursor = std::clamp<std::int32_t>(draft.cursor, 0, lengthOf(draft.text));
  state.draftMentions = draft.mentions;
  state.selectedCapabilities = ChatComposer::selectionOf(draft.mentions);
  state.mentionSuggestions.clear();
  return state;
}

// Without a draft, or in a read-only chat, the state comes back unchanged. Mentions that no longer
// fit are dropped, but their words stay in the text.
ChatUiState ComposerDrafts::showDraft(ChatUiState state, const std::optional<chat::ChatDraft>& draft) const {
  if (!draft || state.rest().agentConversation) return state;
  auto length = lengthOf(draft->text);
  std::vector<model::DraftToolMention> kept;
  for (const auto& mention : draft->mentions) {
    if (kept.size() == MAX_MENTIONS) break;
    if (mention.start < 0 || mention.start >= mention.end || mention.end > length) continue;
    auto covered = platform::substringUtf16(draft->text, static_cast<std::size_t>(mention.start),
                                            static_cast<std::size_t>(mention.end));
    // The range must cover exactly the name with its sign: for a capability "Web" in "@Web hi",
    // start 0 and end 4 give "@Web" and pass, while end 5 takes in the space and fails.
    if (covered != "@" + mention.capability.name) continue;
    if (!offersCapability_ || !offersCapability_(mention.capability.id)) continue;
    kept.push_back(mention);
  }
  auto filtered = *draft;
  filtered.mentions = std::move(kept);
  return applyDraft(std::move(state), filtered);
}

// After a change of owner, a slot other than the new chat's is held back, as it was opened under
// the previous owner. With the same owner nothing is held back.
std::function<bool(const std::optional<chat::ChatDraftSlot>&)> ComposerDrafts::heldBack(bool ownerChanged) {
  return [ownerChanged](const std::optional<chat::ChatDraftSlot>& slot) {
    return ownerChanged && slot.has_value() && !isNewChat(slot);
  };
}

void ComposerDrafts::store(const DraftContent& content) {
  if (!content.slot || content.readOnly || !drafts_) return;
  // Checked and written under the lock of a transition's writes: a store that has checked lands
  // before the transition clears or saves the slot it leaves, and one that checks after them
  // finds the settled slot moved on.
  writing([&] {
    auto settled = settled_.load();
    // Saves under the settled owner, not the repository's current one, so late content stays with
    // the owner it was typed for.
    if (settled->owner && content.slot == settled->slot) save(content, *settled->owner);
  });
}

void ComposerDrafts::writing(const std::function<void()>& write) {
  // Not a cancellation point: a cancelled caller's writes land as they did without the lock.
  platform::withNonCancellable([&] { writes_.withLock(write); });
}

// Takes no lock itself; both callers already run inside writing().
void ComposerDrafts::save(const DraftContent& content, const Owner& owner) {
  if (!content.slot || content.readOnly || !drafts_) return;
  drafts_->put(owner, *content.slot, chat::ChatDraft{content.text, content.cursor, content.mentions, 0});
}

std::optional<chat::ChatDraft> ComposerDrafts::draftOf(const Owner& owner, const chat::ChatDraftSlot& slot) const {
  if (!drafts_) return std::nullopt;
  return drafts_->draft(owner, slot);
}

// Leaves the current slot for another within a transition, whose snapshot must be set by then. A
// seed becomes the new text; without one the target's stored draft is shown.
ChatUiState ComposerDrafts::Switch::moveTo(const ChatUiState& current, ChatUiState base,
                                           const chat::ChatDraftSlot& slot, const std::optional<std::string>& seed) {
  auto content = DraftContent::of(current);
  std::optional<DraftContent> toSave;
  // Text of a slot that was not settled is not saved, as it may not be that slot's draft yet.
  if (content.slot && content.slot == snapshot->slot && !content.readOnly) toSave = content;
  base.editRest().draftSlot = slot;
  if (seed && !seed->empty()) {
    std::optional<chat::ChatDraftSlot> clear;
    // Seeding moves the text on, so the slot left behind is emptied. Going from slot A to B, save
    // and clear both name A, and transition() then skips the save. Seeding the same slot clears
    // nothing.
    if (current.rest().draftSlot && *current.rest().draftSlot != slot) clear = current.rest().draftSlot;
    record(std::move(toSave), std::move(clear), slot);
    return applyDraft(std::move(base), chat::ChatDraft{*seed, lengthOf(*seed), {}, 0});
  }
  std::optional<Owner> open = drafts_.drafts_ ? drafts_.drafts_->openOwner() : std::nullopt;
  // A read-only chat gets no owner, so it settles without a slot and nothing typed there is
  // stored.
  std::optional<Owner> owner = base.rest().agentConversation ? std::nullopt : open;
  auto settledNext = owner ? std::make_shared<const Settled>(Settled{slot, owner})
                           : std::make_shared<const Settled>(Settled{std::nullopt, open});
  // The old text is saved under the snapshot's owner even if another owner is open by now; the new
  // slot settles under the open one.
  effects = Effects{std::move(toSave), snapshot->owner, std::nullopt, slot, std::move(settledNext)};
  std::optional<chat::ChatDraft> stored;
  if (owner) stored = drafts_.draftOf(*owner, slot);
  return drafts_.showDraft(std::move(base), stored);
}

void ComposerDrafts::Switch::record(std::optional<DraftContent> save, std::optional<chat::ChatDraftSlot> clear,
                                    std::optional<chat::ChatDraftSlot> slot) {
  std::optional<Owner> open = drafts_.drafts_ ? drafts_.drafts_->openOwner() : std::nullopt;
  // With no owner settled yet, the writes go to the open owner.
  auto owner = snapshot->owner ? snapshot->owner : open;
  SettledPtr settledNext;
  // The slot settles only if the open owner is the settled one or the first. Otherwise the old
  // owner stays without a slot, so the next settle() sees the change and clears the composer or
  // holds the slot back.
  if (open && (!snapshot->owner || *open == *snapshot->owner)) {
    settledNext = std::make_shared<const Settled>(Settled{slot, open});
  } else {
    settledNext = std::make_shared<const Settled>(Settled{std::nullopt, snapshot->owner});
  }
  effects = Effects{std::move(save), std::move(owner), std::move(clear), std::move(slot), std::move(settledNext)};
}

}  // namespace vorla::sharedviewmodel
