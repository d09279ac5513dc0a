/*
 * Lets a test drive a real NoteRepo and see what it asked of its surroundings. NoteRepoWorld owns
 * the fakes, the clock and the scope, and make connects them to a repository whose callbacks point
 * back into the world, so the world must outlive the repository. A test fills the fakes with put,
 * lets the repository work, then compares the logged calls, links and failures. Each fake and the
 * world guard their state with a mutex of their own, so the test and the repository may run on
 * different threads.
 */
#pragma once
// Fakes behind the notes repository: records and homes held in memory, per space, with every
// call logged and failures the test switches on; snapshots the test fills; and a fixture that
// builds the repository over them on a virtual clock.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/tests/forwarding_crypto_box.hpp"
#include "shared/model/account_access.hpp"
#include "shared/note/note_repo.hpp"

namespace vorla::note {
// GoogleTest finds this through the argument's namespace, so it has to stand in vorla::note and
// not in the testing namespace below. Failed comparisons then show the record's own text form.
inline void PrintTo(const NoteRecord& record, std::ostream* out) { *out << record.toText(); }
}  // namespace vorla::note

namespace vorla::note::testing {

// The first letter tells the kind of id in a failure message: a for accounts, b and c for spaces,
// e for conversations, and d for the notes made by noteId.
inline constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
inline constexpr const char* kOtherAccount = "a2222222-2222-4222-8222-222222222222";
inline constexpr const char* kPersonal = "b1111111-1111-4111-8111-111111111111";
inline constexpr const char* kFamily = "c1111111-1111-4111-8111-111111111111";
inline constexpr const char* kChatA = "e1111111-1111-4111-8111-111111111111";
inline constexpr const char* kChatB = "e2222222-2222-4222-8222-222222222222";
inline constexpr const char* kChatC = "e3333333-3333-4333-8333-333333333333";
inline constexpr const char* kChatX = "e4444444-4444-4444-8444-444444444444";

// Pads to twelve hexadecimal digits, so noteId(10) ends in 00000000000a. For numbers from zero up,
// the ids sort as text in the same order as the numbers.
inline std::string noteId(int n) { return fmt::format("d0000000-0000-4000-8000-{:012x}", n); }

inline NoteSource chat(const std::string& conversationId) {
  NoteSource source;
  source.conversationId = conversationId;
  return source;
}

// Builds a record without storing it; FakeNoteRecords::put does that. The text contains the
// number, so two notes with different numbers also differ in content.
inline NoteRecord note(int n, std::int64_t revision, const std::string& space = kPersonal,
                       NoteState state = NoteState::HELD) {
  NoteRecord record;
  record.spaceId = space;
  record.objectId = noteId(n);
  record.revision = revision;
  record.createdBy = kAccount;
  record.updatedBy = kAccount;
  record.payload.text = "note " + std::to_string(n);
  record.payload.state = state;
  return record;
}

// Keeps order and duplicates, so a test can check sorting as well as membership.
inline std::vector<std::string> idsOf(const std::vector<NoteRecord>& notes) {
  std::vector<std::string> ids;
  for (const NoteRecord& record : notes) ids.push_back(record.objectId);
  return ids;
}

// Notes by space; a write follows the record store's rules (revision + 1, "record_changed"
// when the stored revision is not the expected one).
class FakeNoteRecords final : public INoteRecords {
 public:
  // Answers in the order of the ids asked for and skips those that are missing or unreadable, so
  // the result may be shorter than the request. The account is ignored.
  std::vector<NoteRecord> read(const std::string&, const std::string& spaceId,
                               const std::vector<std::string>& objectIds) override {
    // Declared outside the locked block because it must run after the lock is released: a hook
    // that calls put or remove takes the same mutex and would otherwise deadlock.
    std::function<void()> hook;
    std::vector<NoteRecord> out;
    {
      std::lock_guard lock(mutex);
      // Logged before the failure check, so failed reads appear in the log too.
      calls.push_back(fmt::format("read {} [{}]", spaceId, fmt::join(objectIds, ",")));
      if (failReads.count(spaceId) != 0) throw platform::IoError("read failed");
      for (const std::string& id : objectIds) {
        const auto found = stored[spaceId].find(id);
        if (found != stored[spaceId].end() && unreadable.count(id) == 0) out.push_back(found->second);
      }
      // Taking the hook out makes it run once. A read that failed above does not get here, so the
      // hook stays ready for the next one that succeeds.
      hook = std::exchange(afterRead, {});
    }
    // The records are already copied. If the hook stores revision 2 of a note read at revision 1,
    // this read still returns 1, as when a change arrives in the middle of a read.
    if (hook) hook();
    return out;
  }
  // Lists unreadable notes as well, so a caller can learn of a note here that read then leaves
  // out.
  std::map<std::string, std::int64_t> revisions(const std::string&, const std::string& spaceId) override {
    std::lock_guard lock(mutex);
    calls.push_back("revisions " + spaceId);
    if (failRevisions.count(spaceId) != 0) throw platform::IoError("listing failed");
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, record] : stored[spaceId]) out[id] = record.revision;
    return out;
  }
  void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
             std::int64_t expectedRevision, const NotePayload& payload, const Json& preserved) override {
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("write {} {} @{}", spaceId, objectId, expectedRevision));
    // Fails one write with the error the test supplied and clears it, leaving the stored note as
    // it was. It comes before the revision check, so it applies even to a write that would have
    // conflicted.
    if (refuseWrite) std::rethrow_exception(std::exchange(refuseWrite, nullptr));
    auto& space = stored[spaceId];
    const auto found = space.find(objectId);
    // A note that is not stored counts as revision 0, so an expected 0 creates it at revision 1.
    // With revision 3 stored, an expected 3 writes revision 4 and an expected 2 is refused with
    // 409.
    if ((found == space.end() ? 0 : found->second.revision) != expectedRevision) {
      throw model::AccountRpcException(409, "record_changed");
    }
    NoteRecord record;
    record.spaceId = spaceId;
    record.objectId = objectId;
    record.revision = expectedRevision + 1;
    // The first writer stays the creator; later writes change just updatedBy.
    record.createdBy = found == space.end() ? accountId : found->second.createdBy;
    record.updatedBy = accountId;
    record.payload = payload;
    record.preserved = preserved;
    space.insert_or_assign(objectId, record);
    // Wakes awaitRevision, which waits on this condition.
    written.notify_all();
  }
  // Waits (in real time, bounded) until the note is stored at `revision` or later.
  bool awaitRevision(const std::string& spaceId, const std::string& objectId, std::int64_t revision) {
    std::unique_lock lock(mutex);
    // The condition is tested before waiting, so a revision already stored returns at once. False
    // means that ten seconds passed without it.
    return written.wait_for(lock, std::chrono::seconds(10), [&] {
      const auto found = stored[spaceId].find(objectId);
      return found != stored[spaceId].end() && found->second.revision >= revision;
    });
  }

  // Places a record as if it came from elsewhere: no revision check, no log entry and no wake-up
  // for awaitRevision.
  void put(const NoteRecord& record) {
    std::lock_guard lock(mutex);
    stored[record.spaceId].insert_or_assign(record.objectId, record);
  }
  void remove(const std::string& spaceId, const std::string& objectId) {
    std::lock_guard lock(mutex);
    stored[spaceId].erase(objectId);
  }
  // Returns a copy without logging, and also finds notes marked unreadable.
  std::optional<NoteRecord> find(const std::string& spaceId, const std::string& objectId) {
    std::lock_guard lock(mutex);
    const auto found = stored[spaceId].find(objectId);
    if (found == stored[spaceId].end()) return std::nullopt;
    return found->second;
  }
  // Empties the log, so the next call returns just what happened in between.
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  // Leaves the log in place. Refused and conflicting writes are included, because write logs
  // before it checks.
  std::vector<std::string> writes() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind("write", 0) == 0) out.push_back(call);
    }
    return out;
  }

  // The switches below have no setters. A test that changes them while the repository is running
  // should hold this mutex.
  std::mutex mutex;
  std::condition_variable written;
  std::map<std::string, std::map<std::string, NoteRecord>> stored;
  std::vector<std::string> calls;
  // Space ids. An entry here or in failReads fails each call for that space until the test removes
  // it, unlike refuseWrite, which is used up by one write.
  std::set<std::string> failRevisions;
  std::set<std::string> failReads;
  // Listed but left out of reads, as notes that cannot be opened.
  std::set<std::string> unreadable;
  std::exception_ptr refuseWrite;
  // Runs once, after the next read has taken its records and before it returns them.
  std::function<void()> afterRead;
};

// Homes are keyed by object id alone, so the space passed in is logged by revisions but does not
// narrow the result.
class FakeHomeRecords final : public IHomeRecords {
 public:
  std::map<std::string, std::int64_t> revisions(const std::string&, const std::string& spaceId) override {
    std::lock_guard lock(mutex);
    calls.push_back("revisions " + spaceId);
    // The switch affects this listing and not read. It stays on until the test clears it.
    if (fail) throw platform::IoError("homes failed");
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, home] : stored) out[id] = home.revision;
    return out;
  }
  std::optional<HomeRecord> read(const std::string&, const std::string&, const std::string& objectId) override {
    std::lock_guard lock(mutex);
    calls.push_back("read " + objectId);
    const auto found = stored.find(objectId);
    if (found == stored.end()) return std::nullopt;
    return found->second;
  }
  // Replaces any home with the same id without comparing revisions, so a test can also set an
  // older one.
  void put(const std::string& objectId, std::int64_t revision, const std::string& doc) {
    std::lock_guard lock(mutex);
    HomeRecord home;
    home.objectId = objectId;
    home.revision = revision;
    home.home.doc = doc;
    stored.insert_or_assign(objectId, home);
  }

  std::mutex mutex;
  std::map<std::string, HomeRecord> stored;
  std::vector<std::string> calls;
  bool fail = false;
};

// What the repository saves and what it loads are kept apart: keep adds to keptStates, while kept
// returns `stored`, which just the test sets. A saved state is therefore not handed back by
// itself.
class FakeNoteSnapshots final : public INoteSnapshots {
 public:
  void keep(const notes_state::Ready& ready) override {
    std::lock_guard lock(mutex);
    keptStates.push_back(ready);
  }
  std::optional<notes_state::Ready> kept() override {
    std::lock_guard lock(mutex);
    if (failKept) throw platform::IoError("cache unreadable");
    return stored;
  }
  // Returns the states in the order they were saved and starts a new list.
  std::vector<notes_state::Ready> takeKept() {
    std::lock_guard lock(mutex);
    return std::exchange(keptStates, {});
  }

  std::mutex mutex;
  std::optional<notes_state::Ready> stored;
  bool failKept = false;
  std::vector<notes_state::Ready> keptStates;
};

// Counts the box's setup and its digests.
class CountingCryptoBox final : public family::testing::ForwardingCryptoBox {
 public:
  // The calls go on to a real libsodium box, so results are genuine and not canned.
  CountingCryptoBox() : ForwardingCryptoBox(std::make_shared<encryption::LibsodiumCryptoBox>()) {}
  void initialize() override {
    // Counted before forwarding, so a setup that throws is counted as well.
    ++initializeCalls;
    ForwardingCryptoBox::initialize();
  }
  // Atomic because it has no mutex, and a test may read it while the repository works on another
  // thread.
  std::atomic<int> initializeCalls{0};
};

// What the repository is built with; `make` builds it over the fixture's fakes.
struct NoteRepoWorld {
  std::shared_ptr<FakeNoteRecords> records = std::make_shared<FakeNoteRecords>();
  std::shared_ptr<FakeHomeRecords> homes = std::make_shared<FakeHomeRecords>();
  std::shared_ptr<FakeNoteSnapshots> snapshots = std::make_shared<FakeNoteSnapshots>();
  std::shared_ptr<CountingCryptoBox> crypto = std::make_shared<CountingCryptoBox>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Built from `clock`, so it must be declared after it: members are initialised in the order of
  // declaration.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);

  std::mutex mutex;
  std::condition_variable changed;
  // One account with a personal and a family space. Setting it to nullopt makes the callback
  // answer that there are none.
  std::optional<NoteSpaces> spaces = NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}};
  int spacesCalls = 0;
  // Each entry answers one call of `spaces`: false fails it. Empty: every call succeeds.
  std::vector<bool> script;
  std::vector<std::string> reported;
  std::vector<std::string> links;
  std::set<std::string> failLinks;
  // Calls of `spaces` may pass: negative for any number; at 0 a call waits for the next permit.
  int permits = -1;
  // What the test last noted, and what each call of `spaces` saw of it.
  std::string mark;
  std::vector<std::string> seenMarks;

  // Work in the scope may still use the callbacks, which touch the mutex, the lists and the
  // condition here. It is cancelled and waited for before those members are destroyed.
  ~NoteRepoWorld() {
    scope.cancel();
    scope.join();
  }

  // A call already held for a permit sees the new value too, because the callback reads `spaces`
  // after its wait.
  void setSpaces(std::optional<NoteSpaces> next) {
    std::lock_guard lock(mutex);
    spaces = std::move(next);
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mutex);
    return reported;
  }
  // Empties the log, whereas failures returns a copy and keeps its entries.
  std::vector<std::string> takeLinks() {
    std::lock_guard lock(mutex);
    return std::exchange(links, {});
  }
  // With 1, a single held call goes on and the count is back at 0. The wait in `spaces` does not
  // look at cancellation, so a test that sets 0 has to raise it again before the world is
  // destroyed.
  void setPermits(int count) {
    std::lock_guard lock(mutex);
    permits = count;
    changed.notify_all();
  }
  void setMark(std::string text) {
    std::lock_guard lock(mutex);
    mark = std::move(text);
  }
  std::vector<std::string> marksSeen() {
    std::lock_guard lock(mutex);
    return seenMarks;
  }
  int spacesCallCount() {
    std::lock_guard lock(mutex);
    return spacesCalls;
  }
  // Waits (in real time, bounded) until `spaces` was asked `count` times.
  bool awaitSpacesCalls(int count) {
    std::unique_lock lock(mutex);
    // Calls count on arrival, before they wait for a permit. With permits at 0 this tells the test
    // that a call is being held, so it can change something and then release it.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return spacesCalls >= count; });
  }

  // Leaving out snapshots or homes passes a null pointer, which is how the repository is tried
  // without them. The fakes are shared, so a second repository made here sees what the first one
  // stored.
  std::unique_ptr<NoteRepo> make(bool withSnapshots, bool announced = false, bool withHomes = true) {
    // Designated initialisers must follow the order in which Collaborators declares its members;
    // moving a line here can break the build.
    return std::make_unique<NoteRepo>(NoteRepo::Collaborators{
        .records = records,
        .crypto = crypto,
        .spaces = [this]() -> std::optional<NoteSpaces> {
          // A unique_lock because the wait below has to release the mutex, or setPermits could
          // never get in to change the count.
          std::unique_lock lock(mutex);
          ++spacesCalls;
          seenMarks.push_back(mark);
          // For awaitSpacesCalls, which waits on the same condition as the permits. That is why
          // the wake-ups use notify_all: waking one waiter might pick the wrong kind.
          changed.notify_all();
          bool ok = true;
          // The outcome is taken on arrival, so the script follows the order of calls even when
          // they are held. With false, true the first call fails and the second succeeds.
          if (!script.empty()) {
            ok = script.front();
            script.erase(script.begin());
          }
          changed.wait(lock, [&] { return permits != 0; });
          // A negative count is left alone and so never runs out.
          if (permits > 0) --permits;
          // Thrown after the wait, so a failing call uses up a permit too and can be held like any
          // other.
          if (!ok) throw platform::IoError("spaces failed");
          return spaces;
        },
        .scope = scope,
        .announced = announced,
        .linkNotes =
            [this](const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
                   const std::set<std::string>& noteIds) {
              std::lock_guard lock(mutex);
              // Every call is logged, also one that fails.
              links.push_back(fmt::format("{} {} {} {}", accountId == kAccount ? "A" : accountId,
                                          spaceId == kPersonal ? "P" : spaceId, conversationId,
                                          fmt::join(noteIds, ",")));
              if (failLinks.count(conversationId) != 0) {
                // Removed before throwing, so a conversation fails once and a retry succeeds.
                failLinks.erase(conversationId);
                throw platform::IoError("link failed");
              }
            },
        .onFailure =
            [this](std::exception_ptr error) {
              std::lock_guard lock(mutex);
              // An error without a message is recorded as empty text, so the number of entries
              // still equals the number of failures.
              reported.push_back(platform::messageOf(error).value_or(""));
            },
        .intervalMs = 30000,
        .snapshots = withSnapshots ? std::shared_ptr<INoteSnapshots>(snapshots) : nullptr,
        .homes = withHomes ? std::shared_ptr<IHomeRecords>(homes) : nullptr});
  }
};

}  // namespace vorla::note::testing
