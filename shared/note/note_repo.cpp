/*
 * Holds one account's notes by space, brings them up to date by comparing revisions, and publishes
 * the result as a state. A stored snapshot, when there is a store, is loaded at construction and
 * shown until a refresh replaces it. A refresh reads and publishes under lock_, then stores the
 * new snapshot and links notes to their conversations. follow runs refreshes in a loop, on a wake
 * signal or at an interval, and slows down after failures.
 */
#include "shared/note/note_repo.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/note/refresh_following.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::note {

namespace {

void wait(std::int64_t ms) { platform::delay(std::chrono::milliseconds(ms)); }

// Rethrows what ordinary code must not absorb (cancellations, fatal errors).
void rethrowUnlessOrdinary() {
  // A bare throw rethrows the exception being handled, so this may be called only from inside a
  // catch block.
  if (!platform::isOrdinaryFailure(std::current_exception())) throw;
}

}  // namespace

// Rethrows the error just to learn its type; nothing escapes, and any other exception answers
// false. The pointer must not be null.
bool NoteRepo::recordChanged(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const model::AccountRpcException& refused) {
    return refused.reason() == "record_changed";
  } catch (...) {
    return false;
  }
}

NoteRepo::NoteRepo(Collaborators k)
    : records_(std::move(k.records)),
      crypto_(std::move(k.crypto)),
      spaces_(std::move(k.spaces)),
      announced_(k.announced),
      linkNotes_(std::move(k.linkNotes)),
      onFailure_(std::move(k.onFailure)),
      intervalMs_(k.intervalMs),
      snapshots_(std::move(k.snapshots)),
      homes_(std::move(k.homes)),
      isRecordChanged_(k.isRecordChanged ? std::move(k.isRecordChanged) : IsRecordChanged(recordChanged)),
      tasks_(platform::Scope::child(k.scope.job())) {
  // Without a snapshot store keptLoad_ stays empty, and refresh then has nothing to wait for.
  if (!snapshots_) return;
  keptLoad_ = tasks_.async([this] { return loadKept(); });
  tasks_.launch([this, load = *keptLoad_] {
    try {
      showKept(load.await());
    } catch (...) {
      rethrowUnlessOrdinary();
      onFailure_(std::current_exception());
    }
  });
}

// Joins as well as cancels: the tasks capture `this`, so they must have ended before the members
// go.
NoteRepo::~NoteRepo() { tasks_.job()->cancelAndJoin("The notes were closed"); }

// An ordinary failure is reported and becomes none, so a refresh awaiting this load goes on
// without a snapshot.
std::optional<notes_state::Ready> NoteRepo::loadKept() {
  try {
    return snapshots_->kept();
  } catch (...) {
    rethrowUnlessOrdinary();
    onFailure_(std::current_exception());
    return std::nullopt;
  }
}

void NoteRepo::follow(platform::Flow<bool> active) {
  std::lock_guard guard(followMutex_);
  std::shared_ptr<platform::Job> earlier = std::move(following_);
  if (earlier) earlier->cancel("Replaced by a newer following");
  // The new task first waits for the cancelled one: two loops never overlap.
  following_ = tasks_.launch([this, earlier, active = std::move(active)] {
    if (earlier) earlier->join();
    // watch loops until it is cancelled, so a new value must cancel the running one: false stops
    // the refreshes, true starts them.
    platform::collectLatest(platform::distinct(active), [this](const bool& on) {
      if (on) watch();
    });
  });
}

// Leaves only by an exception. After a failure the wake signal is not awaited; retries go by time
// until one succeeds. With an interval of 1000 ms the waits are 2000, then 4000 for each further
// failure, or MAX_WAIT_MS where that is less.
void NoteRepo::watch() {
  int failures = 0;
  for (;;) {
    if (announced_ && failures == 0) wake.receive();
    if (attempt()) {
      failures = 0;
      if (!announced_) wait(intervalMs_);
    } else {
      failures = std::min(failures + 1, 2);
      wait(std::min(intervalMs_ << failures, MAX_WAIT_MS));
    }
  }
}

bool NoteRepo::attempt() {
  try {
    refresh();
    return true;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (platform::isCancellation(failure)) {
      // Cancellation of this very job must end the loop. One that came from something awaited
      // counts as a failed attempt and is not reported.
      if (platform::isCurrentJobCancelled()) throw;
      return false;
    }
    rethrowUnlessOrdinary();
    onFailure_(failure);
    return false;
  }
}

void NoteRepo::followRefreshes(account::IAccountRefresh& accountRefresh) {
  followRepositoryRefreshes(accountRefresh, [this] { refresh(); });
}

void NoteRepo::refresh() {
  // The snapshot goes in first, so that the comparison below starts from its records and reads
  // only what changed since.
  if (keptLoad_) showKept(keptLoad_->await());
  const std::optional<NoteSpaces> spaces = spaces_();
  if (!spaces) {
    forgetUnlessKept();
    return;
  }
  std::exception_ptr failure;
  std::vector<NoteRecord> all;
  lock_.withLock([&] {
    // Records of another account are not carried over: after a switch every space is read afresh.
    const SpaceRecords prior = held_ && held_->first == spaces->accountId ? held_->second : SpaceRecords{};
    SpaceRecords changes;
    for (const std::string& spaceId : spaces->spaceIds()) {
      const auto found = prior.find(spaceId);
      const Records before = found != prior.end() ? found->second : Records{};
      try {
        changes[spaceId] = readChanges(*spaces, spaceId, before);
      } catch (...) {
        rethrowUnlessOrdinary();
        // One failing space does not stop the others: it keeps its earlier records, and the first
        // failure is rethrown at the very end, after publishing and linking.
        if (!failure) failure = std::current_exception();
        changes[spaceId] = before;
      }
    }
    // Replaces the whole map, so a space no longer listed loses its records here.
    held_.emplace(spaces->accountId, changes);
    keptSettled_ = true;
    const std::optional<HomeRecord> home = readHome(*spaces);
    shownKeptAccount_.reset();
    publish(readState(*spaces, prior, changes, home, failure != nullptr));
    for (const auto& [spaceId, records] : changes) {
      for (const auto& [objectId, record] : records) all.push_back(record);
    }
  });
  if (!failure) {
    // The lock is free again, so another call may have published meanwhile: only a Ready state of
    // this account is stored.
    const NotesState shown = stateStream_.value();
    const auto* ready = std::get_if<notes_state::Ready>(&shown);
    if (ready && ready->spaces.accountId == spaces->accountId) keep(*ready);
  }
  link(*spaces, all);
  if (failure) std::rethrow_exception(failure);
}

// Gives the space's new records, reading only those whose revision differs. Held a1, b2, c1
// against listed a1, b3, d1: a is carried over, b and d are read, and c is dropped because it is
// no longer listed.
NoteRepo::Records NoteRepo::readChanges(const NoteSpaces& spaces, const std::string& spaceId, const Records& held) {
  const std::map<std::string, std::int64_t> revisions = records_->revisions(spaces.accountId, spaceId);
  std::vector<std::string> changed;
  for (const auto& [objectId, revision] : revisions) {
    const auto found = held.find(objectId);
    if (found == held.end() || found->second.revision != revision) changed.push_back(objectId);
  }
  Records result;
  // Both lists ascend by object id: the unchanged held records are those listed and not changed.
  auto next = changed.begin();
  for (const auto& [objectId, record] : held) {
    while (next != changed.end() && *next < objectId) ++next;
    if (revisions.count(objectId) != 0 && (next == changed.end() || *next != objectId)) {
      result.emplace(objectId, record);
    }
  }
  if (changed.empty()) return result;
  const bool family = spaces.familySpaceId == spaceId;
  for (NoteRecord& record : records_->read(spaces.accountId, spaceId, changed)) {
    // Left out of the result, a suggestion in the family space is never held, so it counts as
    // changed and is read again at the next refresh.
    if (family && record.payload.state == NoteState::SUGGESTED) continue;
    std::string objectId = record.objectId;
    result.insert_or_assign(std::move(objectId), std::move(record));
  }
  return result;
}

std::optional<HomeRecord> NoteRepo::readHome(const NoteSpaces& spaces) {
  if (!homes_) return std::nullopt;
  const std::optional<HeldHome> cached =
      heldHome_ && heldHome_->accountId == spaces.accountId ? heldHome_ : std::nullopt;
  try {
    std::optional<std::pair<std::string, std::int64_t>> key;
    for (const auto& [objectId, revision] : homes_->revisions(spaces.accountId, spaces.personalSpaceId)) {
      // The highest revision wins, and the greater id breaks a tie: h1 and h2 both at revision 4
      // give h2, whatever the listing order.
      if (!key || revision > key->second || (revision == key->second && objectId > key->first)) {
        key.emplace(objectId, revision);
      }
    }
    std::optional<HomeRecord> home;
    if (key) {
      // Id and revision both unchanged: the held record is reused without a read.
      home = cached && cached->key == key ? cached->home
                                          : homes_->read(spaces.accountId, spaces.personalSpaceId, key->first);
    }
    heldHome_ = HeldHome{spaces.accountId, key, home};
    return home;
  } catch (...) {
    rethrowUnlessOrdinary();
    onFailure_(std::current_exception());
    // heldHome_ is untouched when reading fails, so the last home of this account stays on show.
    return cached ? cached->home : std::nullopt;
  }
}

NotesState NoteRepo::readState(const NoteSpaces& spaces, const SpaceRecords& prior, const SpaceRecords& changes,
                               const std::optional<HomeRecord>& home, bool failed) const {
  const bool nothingRead =
      std::all_of(changes.begin(), changes.end(), [](const auto& entry) { return entry.second.empty(); });
  if (failed && prior.empty() && nothingRead) return notes_state::Unavailable{};
  std::vector<NoteRecord> notes = ordered(changes);
  std::map<std::string, std::string> movedToFamily = moved(spaces, notes);
  return notes_state::Ready{spaces, std::move(notes), std::move(movedToFamily), home};
}

namespace {

// Pinned first, then heavier, then by ids. The ids settle equal weights, so the order does not
// shift between refreshes.
bool shownBefore(const NoteRecord& a, const NoteRecord& b) {
  if (a.payload.pinned != b.payload.pinned) return a.payload.pinned;
  if (a.payload.weight != b.payload.weight) return a.payload.weight > b.payload.weight;
  if (a.spaceId != b.spaceId) return a.spaceId < b.spaceId;
  return a.objectId < b.objectId;
}

}  // namespace

std::vector<NoteRecord> NoteRepo::ordered(const SpaceRecords& records) {
  // The records are large: the order is found over pointers, then each is copied once.
  std::vector<const NoteRecord*> order;
  for (const auto& [spaceId, space] : records) {
    for (const auto& [objectId, record] : space) order.push_back(&record);
  }
  std::sort(order.begin(), order.end(), [](const NoteRecord* a, const NoteRecord* b) { return shownBefore(*a, *b); });
  std::vector<NoteRecord> notes;
  notes.reserve(order.size());
  for (const NoteRecord* record : order) notes.push_back(*record);
  return notes;
}

void NoteRepo::showKept(const std::optional<notes_state::Ready>& snapshot) {
  if (!snapshot) return;
  lock_.withLock([&] {
    // Once settled, a snapshot is never shown: not after a sign-out dropped what was read.
    if (keptSettled_ || held_ || std::holds_alternative<notes_state::Ready>(stateStream_.value())) return;
    keptSettled_ = true;
    // The snapshot also fills held_ and heldHome_, as if it had been read, so the next refresh can
    // compare revisions with it.
    SpaceRecords bySpace;
    for (const std::string& spaceId : snapshot->spaces.spaceIds()) {
      Records& records = bySpace[spaceId];
      for (const NoteRecord& note : snapshot->notes) {
        if (note.spaceId == spaceId) records.insert_or_assign(note.objectId, note);
      }
    }
    const std::string& accountId = snapshot->spaces.accountId;
    held_.emplace(accountId, std::move(bySpace));
    std::optional<std::pair<std::string, std::int64_t>> key;
    if (snapshot->home) key.emplace(snapshot->home->objectId, snapshot->home->revision);
    heldHome_ = HeldHome{accountId, key, snapshot->home};
    shownKeptAccount_ = accountId;
    notes_state::Ready shown = *snapshot;
    // Worked out anew from the snapshot's notes, not taken as stored.
    shown.movedToFamily = moved(shown.spaces, shown.notes);
    publish(std::move(shown));
  });
}

void NoteRepo::publish(NotesState state) {
  if (const auto* ready = std::get_if<notes_state::Ready>(&state)) {
    // Set together with the stream, and the callers here hold lock_, so the two change as one.
    shownReady_.emplace(ready->spaces, ready->home);
  } else {
    shownReady_.reset();
  }
  stateStream_.set(std::move(state));
}

void NoteRepo::forgetUnlessKept() {
  lock_.withLock([&] {
    // A snapshot shown at start survives refreshes that find no spaces. The first refresh with
    // spaces clears this mark, and from then on having none drops everything.
    if (shownKeptAccount_) return;
    held_.reset();
    heldHome_.reset();
    publish(notes_state::NotReady{});
  });
}

// A failed store is only reported: the refresh itself has succeeded.
void NoteRepo::keep(const notes_state::Ready& ready) {
  if (!snapshots_) return;
  try {
    snapshots_->keep(ready);
  } catch (...) {
    rethrowUnlessOrdinary();
    onFailure_(std::current_exception());
  }
}

void NoteRepo::link(const NoteSpaces& spaces, const std::vector<NoteRecord>& notes) {
  // Points into the caller's vector, which outlives this call. The lock is held only to consult
  // linked_, not while linkNotes_ runs.
  std::vector<const NoteRecord*> pending;
  lock_.withLock([&] {
    for (const NoteRecord& note : notes) {
      if (note.payload.state == NoteState::HELD && linked_.count({note.spaceId, note.objectId, note.revision}) == 0) {
        pending.push_back(&note);
      }
    }
  });
  static const std::set<std::string> none;
  for (const NoteRecord* note : pending) {
    const auto space = spaces.conversations.find(note->spaceId);
    const std::set<std::string>& known = space != spaces.conversations.end() ? space->second : none;
    std::vector<std::string> conversations;
    for (const NoteSource& source : note->payload.sources) {
      if (!source.conversationId || known.count(*source.conversationId) == 0) continue;
      // Several sources may name one conversation; it is linked once, in order of first mention.
      if (std::find(conversations.begin(), conversations.end(), *source.conversationId) != conversations.end()) {
        continue;
      }
      conversations.push_back(*source.conversationId);
    }
    bool linkedAll = true;
    for (const std::string& conversationId : conversations) {
      try {
        linkNotes_(spaces.accountId, note->spaceId, conversationId, {note->objectId});
      } catch (...) {
        rethrowUnlessOrdinary();
        onFailure_(std::current_exception());
        linkedAll = false;
        // Leaves this note unmarked and goes on to the next. The following refresh starts it over,
        // so linkNotes_ can be called again for a conversation that already succeeded.
        break;
      }
    }
    // The revision is part of the mark, so an edited note is linked again.
    if (linkedAll) lock_.withLock([&] { linked_.insert({note->spaceId, note->objectId, note->revision}); });
  }
}

}  // namespace vorla::note
