/*
 * Keeps a cache of the suggested updates in the account's personal space, publishes the open ones
 * and carries out the member's decision on one. A commit wakes the worker, which lists revisions
 * and reads only records that are new or changed; account refreshes take the same path. The held
 * records and the published list are replaced together under lock_. Applying settles the family
 * side first and marks the suggestion afterwards, so a failure in between leaves it open and apply
 * can be repeated.
 */
#include "shared/note/suggested_update_repo.hpp"

#include <algorithm>
#include <set>

#include "platform/core/errors.hpp"
#include "shared/note/refresh_following.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/note/record_listing.hpp"
#include "shared/space/derived_ids.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::note {

namespace {

constexpr const char* kExcluded = "Suggested update holds content this build does not read";

}  // namespace

// ---- The records of a space.

SpaceSuggestedUpdateRecords::SpaceSuggestedUpdateRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                                         std::shared_ptr<space::SpaceRecordWriter> writer)
    : reader_(std::move(reader)), writer_(std::move(writer)) {}

void SpaceSuggestedUpdateRecords::createSharedChange(const std::string& accountId, const std::string& spaceId,
                                                     const std::string& objectId, const SharedChangePayload& payload) {
  const space::SpaceRecordAddress address{spaceId, objectId, space::SpaceRecordKind::SHARED_CHANGE, std::nullopt};
  platform::Bytes body = SharedChangeCodec::shared().encode(payload);
  // Expected revision 0 makes this a creation. shareChange relies on it: a refusal as changed
  // tells it that the record already exists.
  writer_->put(accountId, address, 0, body);
}

std::vector<SuggestedUpdateRecord> SpaceSuggestedUpdateRecords::read(const std::string& accountId,
                                                                     const std::string& spaceId,
                                                                     const std::vector<std::string>& objectIds) {
  return readInChunks<SuggestedUpdateRecord>(objectIds, [&](const std::vector<std::string>& chunk) {
    return reader_->readByIds(accountId, spaceId, space::SpaceRecordKind::SUGGESTED_UPDATE, chunk, std::nullopt,
                              [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& bytes) {
                                return SuggestedUpdateCodec::shared().decode(metadata, bytes);
                              });
  });
}

std::map<std::string, std::int64_t> SpaceSuggestedUpdateRecords::revisions(const std::string& accountId,
                                                                           const std::string& spaceId) {
  return listRevisions(*reader_, accountId, spaceId, space::SpaceRecordKind::SUGGESTED_UPDATE, MAX_PAGES,
                       "Too many suggested updates");
}

void SpaceSuggestedUpdateRecords::write(const std::string& accountId, const std::string& spaceId,
                                        const std::string& objectId, std::int64_t expectedRevision,
                                        const SuggestedUpdatePayload& payload) {
  const space::SpaceRecordAddress address{spaceId, objectId, space::SpaceRecordKind::SUGGESTED_UPDATE, std::nullopt};
  // The strict encode throws before the writer is called, for instance for a version 2 payload
  // that passed only the tolerant check when read.
  platform::Bytes body = SuggestedUpdateCodec::shared().encode(payload);
  writer_->put(accountId, address, expectedRevision, body);
}

// ---- The repository.

SuggestedUpdateRepo::SuggestedUpdateRepo(Collaborators k)
    : records_(std::move(k.records)),
      notes_(std::move(k.notes)),
      crypto_(std::move(k.crypto)),
      spaces_(std::move(k.spaces)),
      onFailure_(std::move(k.onFailure)),
      isRecordChanged_(k.isRecordChanged ? std::move(k.isRecordChanged) : IsRecordChanged(NoteRepo::recordChanged)),
      tasks_(platform::Scope::child(k.scope.job())) {
  // A single worker handles the wakes one after another. The loop has no exit of its own and ends
  // only when receive or attempt throws.
  tasks_.launch([this] {
    for (;;) {
      wake_.receive();
      attempt();
    }
  });
}

// The worker uses this object through its captured pointer, so it is joined before the members are
// destroyed.
SuggestedUpdateRepo::~SuggestedUpdateRepo() { tasks_.job()->cancelAndJoin("The suggested updates were closed"); }

// The same suggestion and family give the same id on each attempt, so a repeated apply meets its
// earlier record instead of posting a second one.
std::string SuggestedUpdateRepo::sharedChangeId(encryption::ICryptoBox& crypto, const std::string& suggestionId,
                                                const std::string& familySpaceId) {
  return space::derivedObjectId(crypto, encryption::labels::kSharedChange, suggestionId, familySpaceId, 0);
}

void SuggestedUpdateRepo::attempt() {
  try {
    refresh();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // An ordinary failure is reported and the worker waits for the next wake; anything else is
    // rethrown and ends its loop.
    if (!platform::isOrdinaryFailure(failure)) throw;
    onFailure_(failure);
  }
}

void SuggestedUpdateRepo::refresh() {
  const std::optional<NoteSpaces> spaces = spaces_();
  // onCommit reads this snapshot without taking lock_, so it is an immutable object that is
  // swapped in whole.
  loaded_.store(spaces ? std::make_shared<const NoteSpaces>(*spaces) : nullptr);
  // Held across the blocking listing and reads. Otherwise a change from publishHeld could land
  // between the listing and publish and be overwritten by the older result.
  lock_.withLock([&] {
    if (!spaces) {
      held_.reset();
      stateStream_.set(SuggestedUpdates{});
      return;
    }
    // Records held for another account are not reused: after a switch prior is empty, so
    // everything listed is read anew.
    const Records prior = held_ && held_->first == spaces->accountId ? held_->second : Records{};
    const std::map<std::string, std::int64_t> listed = records_->revisions(spaces->accountId, spaces->personalSpaceId);
    // With a at 3 and b at 1 held, and a at 4 and c at 1 listed, a and c are read and b is
    // dropped. An id that was asked for but not returned is left out, so the next refresh asks for
    // it again.
    Records merged = refreshedByRevision(prior, listed, [&](const std::vector<std::string>& changed) {
      return records_->read(spaces->accountId, spaces->personalSpaceId, changed);
    });
    publish(spaces->accountId, std::move(merged));
  });
}

// Call with lock_ held, as refresh and publishHeld do: held_ and the stream are set one after the
// other and must describe the same records.
void SuggestedUpdateRepo::publish(const std::string& accountId, Records records) {
  SuggestedUpdates shown{accountId, {}};
  // The map orders its ids by ascending byte value: the published order.
  for (const auto& [objectId, record] : records) {
    if (record.payload.state == SuggestedUpdateState::OPEN) shown.open.push_back(record);
  }
  // Closed suggestions are held too, though not shown. Their known revisions spare the next
  // refresh from reading them again.
  held_.emplace(accountId, std::move(records));
  stateStream_.set(std::move(shown));
}

void SuggestedUpdateRepo::publishHeld(const std::string& accountId, const std::function<void(Records&)>& change) {
  lock_.withLock([&] {
    // A refresh may have switched or cleared the account since the caller took its spaces; the
    // change is then dropped rather than mixed into another account's records.
    if (!held_ || held_->first != accountId) return;
    // The change works on a copy, so if it throws, held_ and the published list still agree.
    Records next = held_->second;
    change(next);
    publish(accountId, std::move(next));
  });
}

// Returns the spaces by value, so the caller finishes on the snapshot that was checked even if the
// account changes meanwhile.
NoteSpaces SuggestedUpdateRepo::requireOwn(const SuggestedUpdateRecord& update) {
  // Writing such a record back would lose the content that decoding dropped, so neither apply nor
  // dismiss accepts it.
  if (update.excludedContent) throw platform::IllegalStateError(kExcluded);
  std::optional<NoteSpaces> spaces = spaces_();
  if (!spaces) throw platform::IllegalArgumentError("No account is ready");
  if (update.spaceId != spaces->personalSpaceId) {
    throw platform::IllegalArgumentError("Suggested update is not in this account's personal space");
  }
  return std::move(*spaces);
}

std::optional<SuggestedUpdateRecord> SuggestedUpdateRepo::readOne(const NoteSpaces& spaces,
                                                                 const std::string& objectId) {
  // Reads from the store, not from held_. None also covers a record that exists but was left out
  // of the read.
  std::vector<SuggestedUpdateRecord> found = records_->read(spaces.accountId, spaces.personalSpaceId, {objectId});
  if (found.size() != 1) return std::nullopt;
  return std::move(found.front());
}

// The caller's copy may be old, so the stored record is consulted as well. If that one is closed
// or gone, the held records are corrected before the throw and the list stops offering it.
void SuggestedUpdateRepo::requireOpen(const NoteSpaces& spaces, const SuggestedUpdateRecord& update) {
  if (update.payload.state != SuggestedUpdateState::OPEN) {
    throw platform::IllegalStateError("Suggested update is not open");
  }
  const std::optional<SuggestedUpdateRecord> current = readOne(spaces, update.objectId);
  // Compares the state and not the revision: a record that is still open at a later revision
  // passes, and mark copes with the outdated revision.
  if (current && current->payload.state == SuggestedUpdateState::OPEN) return;
  publishHeld(spaces.accountId, [&](Records& records) {
    if (current) {
      records.insert_or_assign(update.objectId, *current);
    } else {
      records.erase(update.objectId);
    }
  });
  throw platform::IllegalStateError("Suggested update is no longer open");
}

SuggestionApplied SuggestedUpdateRepo::apply(const SuggestedUpdateRecord& update) {
  const NoteSpaces spaces = requireOwn(update);
  const SuggestedUpdatePayload& payload = update.payload;
  if (!spaces.familySpaceId) throw platform::IllegalArgumentError("No family to apply the change to");
  const std::string& family = *spaces.familySpaceId;
  if (payload.familySpaceId != family) throw platform::IllegalArgumentError("Suggested update is for another family");
  requireOpen(spaces, update);
  SuggestionApplied result = SuggestionApplied::PREVIEW;
  // The second test runs only if the conditional write declined. With base revision 4 and the note
  // at 4, the preview is written. If the note is at 5 because an earlier apply stopped before
  // mark, holds finds the preview there and the result stays PREVIEW. With other content at 5, the
  // change is shared instead.
  if (!notes_->writeIfUnchanged(family, payload.noteId, payload.baseRevision, payload.preview,
                                payload.previewEvent) &&
      !notes_->holds(family, payload.noteId, payload.preview, payload.previewEvent)) {
    // The note moved on: the change goes to the family beside it, never over it.
    shareChange(spaces.accountId, family, update);
    result = SuggestionApplied::SHARED_CHANGE;
  }
  mark(spaces, update, SuggestedUpdateState::APPLIED);
  return result;
}

// Touches nothing in the family space, so it needs no family and makes no read beforehand; an
// outdated copy shows up as a refused write in mark.
void SuggestedUpdateRepo::dismiss(const SuggestedUpdateRecord& update) {
  const NoteSpaces spaces = requireOwn(update);
  mark(spaces, update, SuggestedUpdateState::DISMISSED);
}

// Cancellation is rethrown from here, so a caller's catch-all cannot mistake it for a conflict
// over the revision.
bool SuggestedUpdateRepo::changedMeanwhile(const std::exception_ptr& failure) const {
  platform::rethrowIfCancelled(failure);
  return platform::isOrdinaryFailure(failure) && isRecordChanged_(failure);
}

void SuggestedUpdateRepo::shareChange(const std::string& accountId, const std::string& familySpaceId,
                                      const SuggestedUpdateRecord& update) {
  // Comes first because deriving the id below already uses crypto_.
  crypto_->initialize();
  const std::string objectId = sharedChangeId(*crypto_, update.objectId, familySpaceId);
  // The fields are set by position and four are strings, so a swapped pair would still compile.
  // The account id goes in as fromMember, which decode compares with the record's creator and last
  // updater.
  const SharedChangePayload change{1, update.payload.noteId, update.payload.change, accountId, update.objectId};
  try {
    records_->createSharedChange(accountId, familySpaceId, objectId, change);
  } catch (...) {
    // Refused as changed: an earlier attempt for this suggestion wrote it already.
    if (!changedMeanwhile(std::current_exception())) throw;
  }
}

SuggestedUpdateRecord SuggestedUpdateRepo::write(const NoteSpaces& spaces, const SuggestedUpdateRecord& update,
                                                 SuggestedUpdateState state) {
  SuggestedUpdatePayload payload = update.payload;
  payload.state = state;
  records_->write(spaces.accountId, spaces.personalSpaceId, update.objectId, update.revision, payload);
  // Gives the stored revision without reading it back: an update read at 7 is returned at 8. The
  // next refresh then sees 8 listed and has no need to fetch it.
  return SuggestedUpdateRecord{update.spaceId, update.objectId, update.revision + 1, std::move(payload),
                               update.excludedContent};
}

// Writes at most twice. After a first conflict the stored record is read: if it already has the
// wanted state, it is taken as done without a write, otherwise the state is set on that newer
// content and revision.
void SuggestedUpdateRepo::mark(const NoteSpaces& spaces, const SuggestedUpdateRecord& update,
                               SuggestedUpdateState state) {
  std::optional<SuggestedUpdateRecord> written;
  try {
    written = write(spaces, update, state);
  } catch (...) {
    if (!changedMeanwhile(std::current_exception())) throw;
  }
  if (!written) {
    // Another device wrote the suggestion meanwhile: one more try on what it wrote.
    std::optional<SuggestedUpdateRecord> current = readOne(spaces, update.objectId);
    if (!current) return;
    if (current->excludedContent) throw platform::IllegalStateError(kExcluded);
    if (current->payload.state == state) {
      written = std::move(current);
    } else {
      // Not guarded like the first write: a second conflict goes to the caller, and the held
      // records stay as they were.
      written = write(spaces, *current, state);
    }
  }
  // Updates the list at once, without waiting for a refresh; publish leaves the record out of the
  // open ones as its state is no longer OPEN.
  publishHeld(spaces.accountId, [&](Records& records) { records.insert_or_assign(written->objectId, *written); });
}

void SuggestedUpdateRepo::onCommit(const std::string& accountId, const std::string& spaceId) {
  const std::shared_ptr<const NoteSpaces> spaces = loaded_.load();
  // Skips only a commit known to concern another space of the loaded account. With nothing loaded,
  // or for another account, it wakes the worker, since a needless refresh costs little and a
  // missed one leaves the list outdated.
  if (spaces && spaces->accountId == accountId && spaces->personalSpaceId != spaceId) return;
  wake_.trySend(true);
}

void SuggestedUpdateRepo::followRefreshes(account::IAccountRefresh& refresh) {
  // Calls refresh directly and not attempt, so a failure goes to the account refresh and not to
  // onFailure_. The callback holds a plain pointer, so this object must outlive its use.
  followRepositoryRefreshes(refresh, [this] { this->refresh(); });
}

}  // namespace vorla::note
