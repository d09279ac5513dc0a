// The notes repository's writes: one note changed at the revision the caller saw and folded
// back into the published state, the move of a personal note into the family, and the
// conditional write of another party's edit.
#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/note/note_repo.hpp"

namespace vorla::note {

namespace {

// A rewrite sends back the payload as it was parsed here, so a note flagged as holding unread
// content is refused before anything is written.
void requireReadable(const NoteRecord& note) {
  if (note.excludedContent) throw platform::IllegalStateError("Note holds content this build does not read");
}

// Runs before the records are read or written, so a space id from the caller can only be the
// personal space or, when there is one, the family space.
void requireOwnSpace(const NoteSpaces& spaces, const std::string& spaceId) {
  const std::vector<std::string> ids = spaces.spaceIds();
  if (std::find(ids.begin(), ids.end(), spaceId) == ids.end()) {
    throw platform::IllegalArgumentError("Note is not in this account's spaces");
  }
}

// Keeps the order of the sources. A source without a conversation id is dropped as well, and an
// empty `chats` leaves nothing: from sources of chats a, b and none, the set {a} keeps only the
// first.
std::vector<NoteSource> fromChats(const std::vector<NoteSource>& sources, const std::set<std::string>& chats) {
  std::vector<NoteSource> kept;
  for (const NoteSource& source : sources) {
    if (source.conversationId && chats.count(*source.conversationId) != 0) kept.push_back(source);
  }
  return kept;
}

// What a personal note becomes in the family: held, without its wake and suggestion, with only
// the sources of the moved chats.
NotePayload familyCopy(const NotePayload& payload, const std::set<std::string>& movedChats) {
  // Starts from a full copy, so whatever is not reset below, such as `pinned`, goes along to the
  // family.
  NotePayload copy = payload;
  copy.wake.reset();
  copy.wakeBasis.clear();
  copy.sources = fromChats(payload.sources, movedChats);
  copy.state = NoteState::HELD;
  copy.suggestedAt.reset();
  copy.offerMoveToFamily = false;
  // The parts carry sources of their own; without this pass they would still name chats that were
  // not moved.
  for (NotePart& part : copy.parts) part.sources = fromChats(part.sources, movedChats);
  return copy;
}

// Takes the payload by value, so it can be handed to rewrite directly as its `change`, which letGo
// and moveToFamily both do.
NotePayload letGoPayload(NotePayload payload) {
  payload.state = NoteState::LET_GO;
  payload.suggestedAt.reset();
  return payload;
}

}  // namespace

// Asks anew on each call, so an operation works throughout with the account that was ready when it
// began. The callback may block, so call this without lock_ held.
NoteSpaces NoteRepo::readySpaces() const {
  std::optional<NoteSpaces> spaces = spaces_();
  if (!spaces) throw platform::IllegalArgumentError("No account is ready");
  return std::move(*spaces);
}

// The common path of the single-note changes: check, apply `change` to the caller's payload,
// write, then fold the result into the shown state. `change` sees the payload the caller holds,
// not a fresh read.
NoteRecord NoteRepo::rewrite(const NoteRecord& note, const std::function<NotePayload(NotePayload)>& change) {
  requireReadable(note);
  const NoteSpaces spaces = readySpaces();
  requireOwnSpace(spaces, note.spaceId);
  NotePayload payload = change(note.payload);
  // Goes out at the revision the caller saw. If the write throws, store is not reached and the
  // published state stays as it was.
  records_->write(spaces.accountId, note.spaceId, note.objectId, note.revision, payload, note.preserved);
  // Built here instead of read back: a note written at revision 7 is held as 8, with its creator
  // kept and the ready account named after it.
  NoteRecord rewritten{note.spaceId,        note.objectId,         note.revision + 1, note.createdBy,
                       spaces.accountId,    std::move(payload),    note.excludedContent, note.preserved};
  store(rewritten);
  return rewritten;
}

// Folds one written or freshly read record into the held ones and publishes again, without reading
// the other notes. Takes lock_ itself.
void NoteRepo::store(const NoteRecord& record) {
  crypto_->initialize();
  lock_.withLock([&] {
    // With no records held, or none for this space, there is nothing to fold into, and the record
    // is dropped here without an error.
    if (!held_) return;
    const auto space = held_->second.find(record.spaceId);
    if (space == held_->second.end()) return;
    // Covers both a changed note and one not held before, such as a new family copy.
    space->second.insert_or_assign(record.objectId, record);
    // While no Ready is published the record is only held; publishing from here needs the spaces
    // and home of a Ready.
    if (!shownReady_) return;
    std::vector<NoteRecord> notes = ordered(held_->second);
    // This is a copy, so the moves below do not empty shownReady_.
    auto [spaces, home] = *shownReady_;
    // Must come before the publication, which moves `spaces` and `notes` away.
    std::map<std::string, std::string> movedToFamily = moved(spaces, notes);
    publish(notes_state::Ready{std::move(spaces), std::move(notes), std::move(movedToFamily), std::move(home)});
  });
}

bool NoteRepo::holds(const std::string& spaceId, const std::string& objectId, const NotePayload& payload,
                     const std::optional<Json>& event) {
  const NoteSpaces spaces = readySpaces();
  requireOwnSpace(spaces, spaceId);
  const std::vector<NoteRecord> read = records_->read(spaces.accountId, spaceId, {objectId});
  if (read.size() != 1) return false;
  const NoteRecord& stored = read.front();
  if (stored.spaceId != spaceId || stored.objectId != objectId) return false;
  // Folded in before the comparison, so the shown state catches up with the stored note even when
  // the answer is false.
  store(stored);
  // Content that was not read is not part of the payload, so equality could not be vouched for and
  // the answer is false.
  if (stored.excludedContent || stored.payload != payload) return false;
  if (!event) return true;
  const auto found = stored.preserved.find("event");
  return found != stored.preserved.end() && *found == *event;
}

// Writes the family copy first and lets the personal note go last. If a step between fails, the
// personal note is still there, and a repeated call finds the same copy id and carries on.
NoteRecord NoteRepo::moveToFamily(const NoteRecord& note, const std::set<std::string>& movedChats) {
  requireReadable(note);
  const NoteSpaces spaces = readySpaces();
  if (!spaces.familySpaceId) throw platform::IllegalArgumentError("No family to move the note to");
  if (note.spaceId != spaces.personalSpaceId) {
    throw platform::IllegalArgumentError("Only a personal note moves to the family");
  }
  const std::string& family = *spaces.familySpaceId;
  crypto_->initialize();
  const std::string copyId = familyCopyId(*crypto_, note.objectId, family);
  const NotePayload copy = familyCopy(note.payload, movedChats);
  // A copy made by an earlier move, and possibly changed since in the family, stays as it is.
  if (records_->revisions(spaces.accountId, family).count(copyId) == 0) {
    // Revision 0, because the id is not yet among the family's revisions. The preserved members of
    // the personal note are not taken along.
    records_->write(spaces.accountId, family, copyId, 0, copy, Json::object());
  }
  // Read back instead of returning `copy`, since a copy from an earlier move may differ from it.
  std::vector<NoteRecord> stored = records_->read(spaces.accountId, family, {copyId});
  if (stored.empty()) throw platform::NoSuchElementError("List is empty.");
  if (stored.size() > 1) throw platform::IllegalArgumentError("List has more than one element.");
  store(stored.front());
  // A note already let go needs no second write, which would only raise its revision.
  if (note.payload.state != NoteState::LET_GO) rewrite(note, letGoPayload);
  return stored.front();
}

// Accepts a note in any state and also clears `mergedInto`, which track leaves alone.
NoteRecord NoteRepo::restore(const NoteRecord& note) {
  return rewrite(note, [](NotePayload payload) {
    payload.state = NoteState::HELD;
    payload.suggestedAt.reset();
    payload.mergedInto.reset();
    return payload.versioned();
  });
}

NoteRecord NoteRepo::setPinned(const NoteRecord& note, bool pinned) {
  return rewrite(note, [pinned](NotePayload payload) {
    payload.pinned = pinned;
    return payload;
  });
}

NoteRecord NoteRepo::setPartState(const NoteRecord& note, const std::string& partId, NotePartState state) {
  // Capturing by reference is enough, as rewrite calls the change before it returns.
  return rewrite(note, [&](const NotePayload& payload) { return payload.withPartState(partId, state); });
}

NoteRecord NoteRepo::letGo(const NoteRecord& note) { return rewrite(note, letGoPayload); }

NoteRecord NoteRepo::track(const NoteRecord& note) {
  // Looks at the caller's record; the stored one is guarded by the revision in rewrite.
  if (note.payload.state != NoteState::SUGGESTED) {
    throw platform::IllegalArgumentError("Only a suggested note is tracked");
  }
  return rewrite(note, [](NotePayload payload) {
    payload.state = NoteState::HELD;
    payload.suggestedAt.reset();
    return payload;
  });
}

bool NoteRepo::writeIfUnchanged(const std::string& spaceId, const std::string& objectId, std::int64_t revision,
                                const NotePayload& payload, const std::optional<Json>& event) {
  const NoteSpaces spaces = readySpaces();
  requireOwnSpace(spaces, spaceId);
  // Without a family space the optional is empty and equals no id, so suggested notes are refused
  // in the family space only.
  if (spaces.familySpaceId == spaceId && payload.state == NoteState::SUGGESTED) {
    throw platform::IllegalArgumentError("Note does not fit its space");
  }
  const std::vector<NoteRecord> read = records_->read(spaces.accountId, spaceId, {objectId});
  // Spares a write that is bound to lose: asked for revision 7 and finding 8, it returns false.
  // The write below names the revision too, for a change that lands after this read.
  if (read.size() != 1 || read.front().revision != revision) return false;
  // Only the event survives among the stored members this build does not read.
  std::optional<Json> kept = event;
  // An event from the caller replaces the stored one; without one the stored event is carried
  // over, as the write would otherwise drop it.
  if (!kept) {
    const auto found = read.front().preserved.find("event");
    if (found != read.front().preserved.end()) kept = *found;
  }
  Json preserved = Json::object();
  if (kept) preserved["event"] = *kept;
  try {
    records_->write(spaces.accountId, spaceId, objectId, revision, payload, preserved);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Only a failure recognised as a changed record means the race was lost and becomes false; any
    // other goes on to the caller.
    if (platform::isOrdinaryFailure(failure) && isRecordChanged_(failure)) return false;
    throw;
  }
  const std::vector<NoteRecord> written = records_->read(spaces.accountId, spaceId, {objectId});
  // The write has succeeded by now, so the result is true even when this read does not give
  // exactly one record to fold in.
  if (written.size() == 1) store(written.front());
  return true;
}

}  // namespace vorla::note
