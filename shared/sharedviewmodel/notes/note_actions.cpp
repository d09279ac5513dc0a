// The note actions of the notes view model and the one write path they share: one write per
// note at a time, one more attempt after a stale revision, a follow-up after success and one
// failure flag for the screen.

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

namespace {

using flowcoordinator::NoteKey;
using note::NoteRecord;

constexpr const char* kSomeChatsStayed = "Some chats couldn\u2019t move to your family, so they stay private.";
constexpr const char* kNoteDidNotMove = "Couldn\u2019t move this note to your family. Try again.";
constexpr const char* kAlertIcon = "alert_circle";

NoteKey keyOf(const NoteRow& note) { return NoteKey{note.spaceId, note.objectId}; }

}  // namespace

// The busy entry is claimed before the launch, so a second action on the same note returns at once
// instead of queueing behind the first. The launched body gives the entry up on success, on
// failure and on cancellation; an entry left behind would block later writes to this note.
void NotesSharedViewModel::rewrite(const NoteRow& note, WriteStep step, FollowUp followUp) {
  const std::string id = note.id();
  if (!addBusy(id)) return;
  tasks_.scope().launch([this, note, id, step = std::move(step), followUp = std::move(followUp)] {
    try {
      // An empty result means the note could not be found. That is no failure: the follow-up is
      // skipped and no flag is raised. An empty `followUp`, as setPartDone and track pass it, is
      // skipped too.
      if (const auto written = writeNote(note, step); written && followUp) followUp(*written);
    } catch (...) {
      // Cancellation has to reach the scope and must not show up as a failed update. The rethrow
      // leaves the body early, so the entry is removed here first.
      if (platform::isCancellation(std::current_exception())) {
        removeBusy(id);
        throw;
      }
      notices_.update([](Notices n) { return n.noteUpdateFailed = true, n; });
    }
    removeBusy(id);
  });
}

// Looks the record up when the write runs instead of trusting the row, which may be older. Gives
// nothing when the note is gone, before the first attempt or before the second.
std::optional<NoteRecord> NotesSharedViewModel::writeNote(const NoteRow& note, const WriteStep& step) {
  const NoteKey key = keyOf(note);
  const auto record = k_.noteChats->note(key);
  if (!record) return std::nullopt;
  auto written = writeRetryingStale(key, *record, step);
  if (written) {
    // The user's own change never marks the note as new.
    seenAtLook_.update([&](const std::optional<SeenSnapshot>& snapshot) -> std::optional<SeenSnapshot> {
      if (!snapshot) return snapshot;
      SeenSnapshot next = *snapshot;
      // With 4 stored for the note and a write that yields revision 5, the entry becomes 5, so the
      // new revision already counts as seen.
      next.second[note::seenKey(*written)] = written->revision;
      return next;
    });
  }
  return written;
}

// Calls `step` at most twice. The second call is outside the try, so a second stale revision
// reaches the caller like any other error. A step must therefore bear being run again with a newer
// record.
std::optional<NoteRecord> NotesSharedViewModel::writeRetryingStale(const NoteKey& key, const NoteRecord& record,
                                                                   const WriteStep& step) {
  try {
    return step(record);
  } catch (...) {
    const auto failure = std::current_exception();
    if (platform::isCancellation(failure) || !k_.isStaleRevision(failure)) throw;
  }
  // The refresh comes before the lookup, so that the second attempt does not start from the record
  // that was just refused.
  if (notes_) notes_->refresh();
  const auto fresh = k_.noteChats->note(key);
  if (!fresh) return std::nullopt;
  return step(*fresh);
}

// Moves each chat on its own, so one failure does not stop the rest, and returns the ids that did
// move. Without a `moveChatToFamily` function none move.
std::set<std::string> NotesSharedViewModel::moveChats(const std::vector<std::string>& ids) {
  std::set<std::string> moved;
  if (ids.empty()) return moved;
  for (const auto& id : ids) {
    try {
      if (k_.moveChatToFamily) {
        k_.moveChatToFamily(id);
        moved.insert(id);
      }
    } catch (...) {
      platform::rethrowIfCancelled();
    }
  }
  // Compares a set with a list, so `ids` must hold no duplicates. With three ids and one failure,
  // 2 < 3 shows the toast and the two moved ids are still returned.
  if (moved.size() < ids.size()) model::ToastManager::shared().showToast(kSomeChatsStayed, kAlertIcon);
  if (!moved.empty() && k_.conversations) {
    try {
      k_.conversations->fetchConversations();
    } catch (...) {
      // The moves are already done, so a failed reload of the list does not undo or hide them.
      platform::rethrowIfCancelled();
    }
  }
  return moved;
}

void NotesSharedViewModel::setPinned(const NoteRow& note, bool pinned) {
  rewrite(
      note, [this, pinned](const NoteRecord& record) { return notes_->setPinned(record, pinned); },
      [this](const NoteRecord&) { raiseEpoch(); });
}

void NotesSharedViewModel::setPartDone(const NoteRow& note, const NotePartRow& part, bool done) {
  // Questions are settled through answerPart instead.
  if (part.isQuestion() || note.isSuggested) return;
  rewrite(
      note,
      [this, partId = part.id, done](const NoteRecord& record) {
        return notes_->setPartState(record, partId, done ? note::NotePartState::DONE : note::NotePartState::OPEN);
      },
      {});
}

void NotesSharedViewModel::letGo(const NoteRow& note) {
  rewrite(
      note, [this](const NoteRecord& record) { return notes_->letGo(record); },
      [this, objectId = note.objectId](const NoteRecord&) {
        // Checked after the write, because the user may have opened another note meanwhile; only
        // the screen of this note is left.
        const auto current = k_.coordinator->state().value().note;
        if (current && current->objectId == objectId) k_.coordinator->back();
      });
}

void NotesSharedViewModel::archiveForCancelledEvent(const NoteRow& note) { letGo(note); }

void NotesSharedViewModel::restore(const NoteRow& note) {
  rewrite(
      note, [this](const NoteRecord& record) { return notes_->restore(record); },
      [this](const NoteRecord&) { raiseEpoch(); });
}

void NotesSharedViewModel::track(const NoteRow& note) {
  if (!note.isSuggested || note.isReadOnly || declines_->isDeclined(declined::Note{note.id()})) return;
  rewrite(note, [this](const NoteRecord& record) { return notes_->track(record); }, {});
}

void NotesSharedViewModel::notThis(const NoteRow& note) {
  if (!note.isSuggested || note.isReadOnly || busy_.value().contains(note.id())) return;
  const auto current = k_.coordinator->state().value().note;
  // Leaves the note before the write starts, whereas letGo waits for success.
  if (current && current->objectId == note.objectId) k_.coordinator->back();
  declines_->decline(
      declined::Note{note.id()}, [this] { notices_.update([](Notices n) { return n.noteUpdateFailed = true, n; }); },
      [this, note] {
        // False when the note no longer exists. Going through writeNote keeps the retry after a
        // stale revision.
        return writeNote(note, [this](const NoteRecord& record) { return notes_->letGo(record); }).has_value();
      });
}

void NotesSharedViewModel::keepDespiteCancelledEvent(const NoteRow& note) {
  declines_->add(declined::CancelledEvent{note.id()});
}

void NotesSharedViewModel::moveToFamily(const NoteRow& note, bool withChats, const std::vector<std::string>& movedChats) {
  auto detail = state_.value().detail;
  // The open detail may belong to another note, whose chats must not move with this one. Without a
  // matching detail, `withChats` has no effect.
  if (detail && detail->note.id() != note.id()) detail.reset();
  std::vector<std::string> toMove;
  std::set<std::string> knownFamily;
  if (detail) {
    if (withChats) {
      for (const auto& chat : detail->movableChats) toMove.push_back(chat.conversationId);
    }
    for (const auto* list : {&detail->sources, &detail->conversations}) {
      for (const auto& chat : *list) {
        if (chat.isFamily) knownFamily.insert(chat.conversationId);
      }
    }
  }
  knownFamily.insert(movedChats.begin(), movedChats.end());
  // Chats move once, on the first attempt; a retry after a stale revision reuses the result.
  auto moved = std::make_shared<std::optional<std::set<std::string>>>();
  rewrite(
      note,
      [this, toMove = std::move(toMove), knownFamily = std::move(knownFamily), moved](const NoteRecord& record) {
        // The optional tells "not tried yet" from "tried, none moved". Example: a and b are to
        // move, b fails, c is already family and d comes from `movedChats`; the note is written
        // with a, c and d.
        if (!*moved) *moved = moveChats(toMove);
        std::set<std::string> chats = **moved;
        chats.insert(knownFamily.begin(), knownFamily.end());
        return notes_->moveToFamily(record, chats);
      },
      [this](const NoteRecord& written) { k_.coordinator->noteReplaced(key(written)); });
}

void NotesSharedViewModel::confirmedMove(const NoteMove& move) {
  const NotesUiState state = state_.value();
  std::optional<NoteRow> found;
  for (const auto& row : state.notes) {
    if (row.spaceId == move.key.spaceId && row.objectId == move.key.objectId) {
      found = row;
      break;
    }
  }
  // The open note may be absent from the feed rows, so the detail is the second place to look.
  if (!found && state.detail && state.detail->note.spaceId == move.key.spaceId &&
      state.detail->note.objectId == move.key.objectId) {
    found = state.detail->note;
  }
  if (!found) {
    model::ToastManager::shared().showToast(kNoteDidNotMove, kAlertIcon);
    return;
  }
  // `withChats` is false because the chats in `move.movedChats` have moved already and only need
  // to be counted as family.
  moveToFamily(*found, false, std::vector<std::string>(move.movedChats.begin(), move.movedChats.end()));
}

bool NotesSharedViewModel::answerPart(const NoteRow& note, const NotePartRow& part, const std::string& answer) {
  const std::string trimmed = platform::trim(answer);
  if (!part.isQuestion() || trimmed.empty()) return false;
  if (busy_.value().contains(note.id())) return false;
  const auto record = k_.noteChats->note(keyOf(note));
  // The state is read from the current record, not from the row; only a held note takes an answer.
  if (!record || record->payload.state != note::NoteState::HELD) return false;
  return k_.noteChats->answer(keyOf(note), part.id, trimmed);
}

void NotesSharedViewModel::dismissNoteUpdateFailure() {
  notices_.update([](Notices n) { return n.noteUpdateFailed = false, n; });
}

void NotesSharedViewModel::dismissProposalError() {
  notices_.update([](Notices n) {
    n.error.reset();
    n.errorProposal.reset();
    return n;
  });
}

}  // namespace vorla::sharedviewmodel
