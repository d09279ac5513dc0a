/*
 * Decides what happens when the user switches a chat between private and family. A new chat just
 * changes its scope, together with its draft slot; a started one can only go from private to
 * family, after a notice is confirmed; a focused note may lead to another chat about it instead.
 * Notices are shown through the state, while what they refer to waits in the pending fields under
 * `pendingMutex_` until it is confirmed or dismissed. Membership reads and the move itself run in
 * the scope.
 */
#include "shared/sharedviewmodel/chat/chat_audience.hpp"

#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"

namespace vorla::sharedviewmodel {

namespace {
constexpr std::string_view kChatAudienceTag = "ChatAudience";
}

// `toasts` is dereferenced here and kept as a reference, so it must not be null and must outlive
// this object.
ChatAudience::ChatAudience(Collaborators k)
    : scope_(std::move(k.scope)),
      chatFlow_(std::move(k.chatFlow)),
      noteChats_(std::move(k.noteChats)),
      familyMembership_(std::move(k.familyMembership)),
      openFamilyHost_(std::move(k.openFamilyHost)),
      chatRepo_(std::move(k.chatRepo)),
      conversationRepo_(std::move(k.conversationRepo)),
      drafts_(std::move(k.drafts)),
      state_(std::move(k.state)),
      toasts_(*k.toasts) {}

// Empty when there is no note support, no repository, or the notes are not ready yet. Callers
// cannot tell these cases apart from the result alone.
std::optional<note::NoteSpaces> ChatAudience::noteSpaces() const {
  if (!noteChats_) return std::nullopt;
  auto repo = noteChats_->notes();
  if (!repo) return std::nullopt;
  auto notes = repo->state().value();
  if (const auto* ready = std::get_if<note::notes_state::Ready>(&notes)) return ready->spaces;
  return std::nullopt;
}

void ChatAudience::setNotice(std::optional<AudienceNotice> notice) {
  state_.update([&](ChatUiState s) {
    s.editRest().audienceNotice = notice;
    return s;
  });
}

void ChatAudience::chooseAudience(bool family) {
  // One snapshot serves the whole decision and is passed on to `notePath`, so its checks and the
  // carried text come from the same moment.
  auto first = state_.value();
  auto note = chatFlow_->noteFocus().value();
  auto spaces = noteSpaces();
  if (note) {
    // Until the notes are ready, nobody can tell which space the note belongs to, so the choice is
    // ignored.
    if (noteChats_ && !spaces) return;
    if (spaces && spaces->familySpaceId) {
      if (family && note->spaceId == spaces->personalSpaceId) {
        {
          // The note is stored before the notice appears, so a confirmation that follows at once
          // finds it.
          std::lock_guard lock(pendingMutex_);
          pendingNote_ = note;
        }
        setNotice(AudienceNotice::MOVE_NOTE_TO_FAMILY);
        return;
      }
      if (!family && note->spaceId == *spaces->familySpaceId) {
        setNotice(AudienceNotice::FAMILY_NOTE_IS_FINAL);
        return;
      }
    }
  }
  // A started chat cannot simply change its scope. If a note is focused and the chat is not on
  // screen, the choice is about the note; otherwise it is about the open chat.
  if (!first.canChooseScope() && first.rest().conversationId) {
    if (note && noteChats_ && !chatFlow_->isShown().value()) {
      notePath(first, *note, spaces, family);
    } else {
      existingPath(family);
    }
    return;
  }
  if (note && noteChats_) {
    notePath(first, *note, spaces, family);
  } else {
    chooseScope(family, false);
  }
}

void ChatAudience::existingPath(bool family) {
  auto s = state_.value();
  // Nothing to do when the chat already has this audience, and no change is allowed during a reply
  // or a running move.
  if (!s.rest().conversationId || family == s.rest().isSharedConversation || s.rest().isResponding ||
      s.rest().isMovingToFamily)
    return;
  if (!family) {
    showAudienceNotice(*s.rest().conversationId, AudienceNotice::FAMILY_IS_FINAL);
    return;
  }
  // One attachment in any message is enough to refuse the move, before any question is asked.
  bool withPhotos = std::any_of(s.rest().messages.begin(), s.rest().messages.end(),
                                [](const model::ChatMessage& m) { return !m.attachments.empty(); });
  if (withPhotos) {
    toasts_.showToast(PHOTOS_CANNOT_MOVE, OpenConversationActions::FAILURE_ICON);
    return;
  }
  scope_.launch([this, id = *s.rest().conversationId] { askToChangeAudience(id); });
}

void ChatAudience::notePath(const ChatUiState& first, const NoteKey& note,
                            const std::optional<note::NoteSpaces>& spaces, bool family) {
  if (family == first.rest().isSharedConversation || first.rest().isResponding) return;
  // Without a known family space there can be no family chat about the note, so only the scope
  // choice remains, and it can lead to `openFamilyHost_`.
  if (family && (!spaces || !spaces->familySpaceId)) {
    chooseScope(true, false);
    return;
  }
  // Tried in this order: continue the first chat about the note with that audience, switch the
  // current chat if it has not started, or start a new one.
  auto chats = noteChats_->continuableChatsAbout(note, family);
  if (!chats.empty()) {
    // Stored before the flow changes chats, so the typed text is already there when the next chat
    // asks for it with `takeCarriedText`.
    setCarriedText(first.inputText);
    chatFlow_->selectConversation(chats.front().id, std::nullopt, note, std::nullopt);
    return;
  }
  if (first.canChooseScope()) {
    chooseScope(family, false);
    return;
  }
  setCarriedText(first.inputText);
  chatFlow_->startNewChat(family, note, std::nullopt);
}

void ChatAudience::chooseScope(bool family, bool restore) {
  auto s = state_.value();
  // Counted before the early return on purpose. If family is chosen and its membership read is
  // still running, choosing private again changes nothing in the state, but it makes the
  // generation 2, so the answer for generation 1 is dropped.
  auto generation = scopeGeneration_.fetch_add(1) + 1;
  if (!s.canChooseScope() || family == s.rest().isSharedConversation) return;
  // Captures by value because the copy used in the launched work runs after this method has
  // returned.
  auto apply = [this, family, restore](ComposerDrafts::Switch& change, const ChatUiState& current) {
    return scopeSwitch(change, current, family, restore);
  };
  if (family && familyMembership_) {
    scope_.launch([this, generation, restore, apply] {
      auto answer = readFamilyMembership();
      // A failed read is not taken as "no": the scope stays as it is and no family screen opens.
      if (!answer || scopeGeneration_.load() != generation) return;
      if (*answer) {
        drafts_->transition([&](ComposerDrafts::Switch& change, const ChatUiState& current) {
          // The chat may have started meanwhile: then it keeps its scope.
          return current.canChooseScope() ? apply(change, current) : current;
        });
      } else if (!restore && openFamilyHost_) {
        openFamilyHost_();
      }
    });
    return;
  }
  drafts_->transition(apply);
}

ChatUiState ChatAudience::scopeSwitch(ComposerDrafts::Switch& change, const ChatUiState& state, bool family,
                                      bool restore) const {
  auto next = state;
  next.editRest().isSharedConversation = family;
  // Only the draft slot of a new chat depends on the audience. With any other slot, or none,
  // changing the flag is enough.
  if (!state.rest().draftSlot || !std::holds_alternative<chat::ChatDraftSlot::NewChat>(state.rest().draftSlot->value))
    return next;
  auto newChat = std::get<chat::ChatDraftSlot::NewChat>(state.rest().draftSlot->value);
  newChat.family = family;
  chat::ChatDraftSlot slot{newChat};
  if (slot == *state.rest().draftSlot) return next;
  if (restore) {
    // Content under a slot other than the snapshot's is not to be replaced by a restore, so the
    // state is returned unchanged, including its old audience.
    if (ComposerDrafts::holdsContent(state) && state.rest().draftSlot != change.snapshot->slot) return state;
    return change.moveTo(state, ComposerDrafts::applyDraft(next, chat::ChatDraft{}), slot, std::nullopt);
  }
  // Text already typed goes along: the fields stay as they are and only the slot they are saved
  // under changes. An empty composer takes the `moveTo` path below instead.
  if (ComposerDrafts::holdsContent(state)) {
    change.record(std::nullopt, state.rest().draftSlot, slot);
    next.editRest().draftSlot = slot;
    return next;
  }
  return change.moveTo(state, next, slot, std::nullopt);
}

// Three answers: true, false, or empty when there is no reader or it failed. Cancellation is
// passed on and not turned into an empty answer.
std::optional<bool> ChatAudience::readFamilyMembership() {
  if (!familyMembership_) return std::nullopt;
  try {
    return familyMembership_();
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

void ChatAudience::askToChangeAudience(const std::string& conversationId) {
  auto member = readFamilyMembership();
  // An empty answer does not equal false, so with unknown membership the question is still asked.
  // `chooseScope` does the opposite and drops an unknown answer.
  if (member == false) {
    if (openFamilyHost_) openFamilyHost_();
    return;
  }
  showAudienceNotice(conversationId, AudienceNotice::MOVE_TO_FAMILY);
}

void ChatAudience::showAudienceNotice(const std::string& conversationId, AudienceNotice notice) {
  std::vector<NoteKey> notes;
  // Only the question about moving to the family offers notes, so with the other notices the count
  // in the state is 0.
  if (notice == AudienceNotice::MOVE_TO_FAMILY && noteChats_) notes = noteChats_->privateNotesFrom(conversationId);
  auto result = state_.update([&](ChatUiState s) {
    if (s.rest().conversationId == conversationId && !s.rest().isMovingToFamily) {
      s.editRest().audienceNotice = notice;
      s.editRest().movableNotes = static_cast<std::int32_t>(notes.size());
    }
    return s;
  });
  // The user may have changed chats while membership was read. The pending move is stored only if
  // the notice really landed on this conversation, so a later confirmation cannot act on a chat
  // that is no longer shown.
  if (result.rest().conversationId == conversationId && result.rest().audienceNotice == notice &&
      !result.rest().isMovingToFamily) {
    std::lock_guard lock(pendingMutex_);
    pendingConversationId_ = conversationId;
    pendingNotes_ = std::move(notes);
  }
}

void ChatAudience::confirmMoveToFamily(bool withNotes) {
  if (state_.value().rest().audienceNotice == AudienceNotice::MOVE_NOTE_TO_FAMILY) {
    std::optional<NoteKey> note;
    {
      std::lock_guard lock(pendingMutex_);
      // Taking the note out empties the field, so a second confirmation finds nothing and the move
      // is asked for once.
      note = std::exchange(pendingNote_, std::nullopt);
    }
    setNotice(std::nullopt);
    if (note && noteChats_) noteChats_->confirmMove(*note, {});
    return;
  }
  std::optional<std::string> conversation;
  {
    std::lock_guard lock(pendingMutex_);
    conversation = pendingConversationId_;
  }
  bool started = false;
  state_.update([&](ChatUiState s) {
    // Checked inside the update, against the state being changed: only the first of two
    // confirmations sees the notice and no running move, so only one starts. The notice is cleared
    // in either case.
    started = conversation && s.rest().conversationId == conversation &&
              s.rest().audienceNotice == AudienceNotice::MOVE_TO_FAMILY && !s.rest().isMovingToFamily &&
              !s.rest().isSharedConversation;
    s.editRest().audienceNotice.reset();
    if (started) s.editRest().isMovingToFamily = true;
    return s;
  });
  std::vector<NoteKey> notes;
  {
    std::lock_guard lock(pendingMutex_);
    pendingConversationId_.reset();
    // Without `withNotes` only the chat moves. The pending values are dropped even when no move
    // starts.
    if (withNotes) notes = pendingNotes_;
    pendingNotes_.clear();
  }
  if (!started) return;
  scope_.launch([this, id = *conversation, notes = std::move(notes)] {
    // Clears the moving flag however the work ends, by return or by exception. The id check leaves
    // another chat's flag alone if the user has switched meanwhile.
    struct MoveEnded {
      ChatAudience& audience;
      const std::string& id;
      ~MoveEnded() {
        audience.state_.update([&](ChatUiState s) {
          if (s.rest().conversationId == id) s.editRest().isMovingToFamily = false;
          return s;
        });
      }
    } ended{*this, id};
    try {
      moveChatToFamily(id, notes);
    } catch (...) {
      auto failure = std::current_exception();
      // A refused move is already handled in `tryMoveToFamily`, so this covers the steps after it.
      // Anything that is not an ordinary failure, such as cancellation, is thrown on.
      if (!platform::isOrdinaryFailure(failure)) throw;
      lumar::logWarning(kChatAudienceTag, "Finishing a move to the family failed: " + platform::shortTypeName(failure));
    }
  });
}

void ChatAudience::dismissAudienceNotice() {
  {
    std::lock_guard lock(pendingMutex_);
    pendingConversationId_.reset();
    pendingNote_.reset();
    pendingNotes_.clear();
  }
  setNotice(std::nullopt);
}

void ChatAudience::moveChatToFamily(const std::string& conversationId, const std::vector<NoteKey>& notes) {
  auto listed = conversationRepo_->conversations().value();
  auto entry = std::find_if(listed.begin(), listed.end(),
                            [&](const model::ChatListItem& item) { return item.id == conversationId; });
  // The pin is read before the move and the refetch, either of which may change the list. A chat
  // missing from the list counts as not pinned.
  bool pinned = entry != listed.end() && entry->pinnedAt.has_value();
  // The notes follow only after the chat has moved, so a failed move leaves them private.
  if (!tryMoveToFamily(conversationId)) return;
  if (noteChats_) {
    for (const auto& note : notes) noteChats_->confirmMove(note, {conversationId});
  }
  conversationRepo_->fetchConversations();
  // The moved chat keeps its pin; a pin the store refused is told, not lost in silence.
  if (pinned && !conversationRepo_->setConversationPinned(conversationId, true)) {
    toasts_.showToast(OpenConversationActions::PIN_FAILED, OpenConversationActions::FAILURE_ICON);
  }
}

bool ChatAudience::tryMoveToFamily(const std::string& conversationId) {
  try {
    chatRepo_->moveToFamily(conversationId);
    return true;
  } catch (...) {
    auto failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
    lumar::logWarning(kChatAudienceTag, "Moving a chat to the family failed: " +
                                            chat::RunnerChatTiming::failureReason(failure) + " (" +
                                            platform::shortTypeName(failure) + ")");
    // Said in the chat itself, where it stays until the next send, and as a toast.
    const auto cause = ChatFailureMessages::userMessage(failure);
    // With a known cause the chat shows both sentences, otherwise only the general one. The toast
    // always stays short.
    const std::string text = cause ? std::string(MOVE_FAILED) + " " + *cause : std::string(MOVE_FAILED);
    state_.update([&](ChatUiState s) {
      if (s.rest().conversationId == conversationId) s.editRest().sendFailure = text;
      return s;
    });
    toasts_.showToast(MOVE_FAILED, OpenConversationActions::FAILURE_ICON);
    return false;
  }
}

std::optional<std::string> ChatAudience::takeCarriedText() {
  // The exchange hands the text out once: a second call gets nothing. Carried text that is empty
  // still counts as carried, since only a null pointer means none.
  auto taken = carriedText_.exchange(nullptr);
  if (!taken) return std::nullopt;
  return *taken;
}

// A newer text replaces one that was not taken yet.
void ChatAudience::setCarriedText(std::string text) {
  carriedText_.store(std::make_shared<const std::string>(std::move(text)));
}

// Forgets the chat move and its notes but keeps `pendingNote_` and the notice, unlike
// `dismissAudienceNotice`, which clears them all.
void ChatAudience::clearPendingMove() {
  std::lock_guard lock(pendingMutex_);
  pendingConversationId_.reset();
  pendingNotes_.clear();
}

// This and the two readers below return copies made under the lock, so the caller's value may be
// out of date but is never half written.
std::optional<std::string> ChatAudience::pendingConversationId() const {
  std::lock_guard lock(pendingMutex_);
  return pendingConversationId_;
}

std::optional<ChatAudience::NoteKey> ChatAudience::pendingNote() const {
  std::lock_guard lock(pendingMutex_);
  return pendingNote_;
}

std::vector<ChatAudience::NoteKey> ChatAudience::pendingNotes() const {
  std::lock_guard lock(pendingMutex_);
  return pendingNotes_;
}

}  // namespace vorla::sharedviewmodel
