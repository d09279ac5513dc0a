// The suggested update repository over fake records and a fake note repository: what a refresh
// reads, keeps and publishes, the checks before a suggestion is applied or dismissed, the three
// ways an application reaches the family note, write-backs that lose a race, and the refresh
// signals of change notices.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/model/account_access.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::note {
// GoogleTest finds this by the argument's namespace, so it stands outside the unnamed one. Failed
// comparisons then print the record's short text.
void PrintTo(const SuggestedUpdateRecord& record, std::ostream* out) { *out << record.toText(); }

namespace {

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kOtherAccount = "a2222222-2222-4222-8222-222222222222";
constexpr const char* kPersonal = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kOtherPersonal = "b2222222-2222-4222-8222-222222222222";
constexpr const char* kFamily = "c1111111-1111-4111-8111-111111111111";
constexpr const char* kOtherFamily = "c2222222-2222-4222-8222-222222222222";

// The number is zero-padded hexadecimal, so ids sort as n does. Expected read lists depend on
// that, since the fake's map lists in id order.
std::string suggestionId(int n) { return fmt::format("d0000000-0000-4000-8000-{:012x}", n); }
std::string familyNoteId(int n) { return fmt::format("e0000000-0000-4000-8000-{:012x}", n); }

NotePayload text(const std::string& body) {
  NotePayload payload;
  payload.text = body;
  payload.weight = 0.5;
  payload.size = NoteSize::FULL;
  return payload;
}

// Suggestion n is about family note n and was made at note revision 2. A test that stores the note
// at revision 2 gets an unchanged note; one that stores it at 5 gets a note that has moved on.
SuggestedUpdateRecord suggestion(int n, std::int64_t revision,
                                 SuggestedUpdateState state = SuggestedUpdateState::OPEN) {
  SuggestedUpdateRecord record;
  record.spaceId = kPersonal;
  record.objectId = suggestionId(n);
  record.revision = revision;
  record.payload.familySpaceId = kFamily;
  record.payload.noteId = familyNoteId(n);
  record.payload.baseRevision = 2;
  record.payload.change = "change " + std::to_string(n);
  record.payload.preview = text("preview " + std::to_string(n));
  record.payload.createdAt = "2026-12-19T09:30:00Z";
  record.payload.state = state;
  return record;
}

// The same record after a write: the payload differs in its state alone.
SuggestedUpdateRecord withState(SuggestedUpdateRecord record, SuggestedUpdateState state, std::int64_t revision) {
  record.payload.state = state;
  record.revision = revision;
  return record;
}

// The refusal for a revision that does not match or for an id already taken.
model::AccountRpcException changed() { return model::AccountRpcException(409, "record_changed"); }

// The personal space's suggestions and the shared changes posted, following the record store's
// rules: a write lands at expected + 1 or is refused "record_changed". Every call is logged; a
// listing can be held at a gate, and the next write can fail or run a hook first.
class FakeRecords final : public ISuggestedUpdateRecords {
 public:
  // Logged before the check, so a refused attempt appears in the calls too. An existing id is
  // refused whatever the payload says.
  void createSharedChange(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                          const SharedChangePayload& payload) override {
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("share {} {} as {}", spaceId, objectId, accountId));
    if (sharedChanges.count(objectId) != 0) throw changed();
    sharedChanges.emplace(objectId, payload);
  }
  // Missing and unreadable ids are simply absent from the answer; the caller has to notice the gap
  // itself.
  std::vector<SuggestedUpdateRecord> read(const std::string&, const std::string& spaceId,
                                          const std::vector<std::string>& objectIds) override {
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("read {} [{}]", spaceId, fmt::join(objectIds, ",")));
    std::vector<SuggestedUpdateRecord> out;
    for (const std::string& id : objectIds) {
      if (stored.count(id) != 0 && unreadable.count(id) == 0) out.push_back(stored.at(id));
    }
    return out;
  }
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override {
    std::unique_lock lock(mutex);
    calls.push_back(fmt::format("list {} {}", accountId, spaceId));
    // Counted and announced before the gate, so a test can wait for a listing that is still being
    // held.
    ++listings;
    signal.notify_all();
    std::map<std::string, std::int64_t> out;
    // The snapshot is taken before the wait. A record put while the listing is held is therefore
    // missing from it, and needs another refresh to show.
    for (const auto& [id, record] : stored) out[id] = record.revision;
    // Waiting releases the mutex, so a test can go on storing records and can open the gate.
    signal.wait(lock, [&] { return !gateClosed || closing; });
    if (failListing) throw platform::IoError("listing failed");
    return out;
  }
  void write(const std::string&, const std::string& spaceId, const std::string& objectId,
             std::int64_t expectedRevision, const SuggestedUpdatePayload& payload) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      calls.push_back(fmt::format("write {} {} @{} {}", spaceId, objectId, expectedRevision,
                                  static_cast<int>(payload.state)));
      // Taken out as it is read, so the hook runs for one write and not for the retry that may
      // follow.
      hook = std::exchange(beforeWrite, {});
    }
    // Runs without the lock, because the mutex is not recursive and a hook that called `put` would
    // block itself. It comes before the revision check, so what it stores acts like another
    // device's write that got in first.
    if (hook) hook();
    std::lock_guard lock(mutex);
    // Fails once and stores nothing; the next write goes through again.
    if (failWrite) std::rethrow_exception(std::exchange(failWrite, nullptr));
    const auto found = stored.find(objectId);
    // An absent record counts as revision 0. A record at revision 1 accepts an expected 1 and
    // becomes 2; with any other expectation the write is refused.
    if ((found == stored.end() ? 0 : found->second.revision) != expectedRevision) throw changed();
    SuggestedUpdateRecord record{spaceId, objectId, expectedRevision + 1, payload, false};
    stored.insert_or_assign(objectId, record);
  }

  // Stores a record as it is, past the revision check and the log, as if it came from elsewhere.
  void put(const SuggestedUpdateRecord& record) {
    std::lock_guard lock(mutex);
    stored.insert_or_assign(record.objectId, record);
  }
  // Empties the log as it returns it, so each check sees the calls made since the previous one.
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  // Counts listings since the fake was made; taking the calls does not reset it.
  void awaitListings(int count) {
    std::unique_lock lock(mutex);
    signal.wait(lock, [&] { return listings >= count; });
  }
  void setGate(bool closed) {
    std::lock_guard lock(mutex);
    gateClosed = closed;
    signal.notify_all();
  }
  // Opens the gate for good, so no listing stays blocked while the repository is being destroyed.
  void close() {
    std::lock_guard lock(mutex);
    closing = true;
    signal.notify_all();
  }

  std::mutex mutex;
  std::condition_variable signal;
  std::map<std::string, SuggestedUpdateRecord> stored;
  std::map<std::string, SharedChangePayload> sharedChanges;
  // Ids that are listed but left out when read, like a record that cannot be decoded.
  std::set<std::string> unreadable;
  std::vector<std::string> calls;
  std::function<void()> beforeWrite;
  std::exception_ptr failWrite;
  int listings = 0;
  bool gateClosed = false;
  bool closing = false;
  bool failListing = false;
};

// The family notes as the note repository holds them: a conditional write lands only at the
// stored revision; holds compares the body and, when one is given, the event.
class FakeNotes final : public INoteRepo {
 public:
  struct Held {
    std::int64_t revision;
    NotePayload payload;
    std::optional<Json> event;
  };

  platform::StateStream<NotesState> state() const override { return states.asStateStream(); }
  void follow(platform::Flow<bool>) override {}
  // False for a note that does not exist. The event is compared when one is given and ignored
  // otherwise.
  bool holds(const std::string& spaceId, const std::string& objectId, const NotePayload& payload,
             const std::optional<Json>& event) override {
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("holds {} {}", spaceId, objectId));
    const auto found = notes.find({spaceId, objectId});
    return found != notes.end() && found->second.payload == payload && (!event || found->second.event == event);
  }
  // Answers false both for a missing note and for another revision, so the caller cannot tell the
  // two apart from the result alone.
  bool writeIfUnchanged(const std::string& spaceId, const std::string& objectId, std::int64_t revision,
                        const NotePayload& payload, const std::optional<Json>& event) override {
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("write {} {} @{}", spaceId, objectId, revision));
    auto found = notes.find({spaceId, objectId});
    if (found == notes.end() || found->second.revision != revision) return false;
    // Without a new event the stored one is kept, so writing a preview does not erase it.
    found->second = Held{revision + 1, payload, event ? event : found->second.event};
    return true;
  }
  NoteRecord letGo(const NoteRecord&) override { throw std::logic_error("not used"); }
  NoteRecord moveToFamily(const NoteRecord&, const std::set<std::string>&) override {
    throw std::logic_error("not used");
  }
  void refresh() override {}
  NoteRecord restore(const NoteRecord&) override { throw std::logic_error("not used"); }
  NoteRecord setPartState(const NoteRecord&, const std::string&, NotePartState) override {
    throw std::logic_error("not used");
  }
  NoteRecord setPinned(const NoteRecord&, bool) override { throw std::logic_error("not used"); }
  NoteRecord track(const NoteRecord&) override { throw std::logic_error("not used"); }

  // Stores note n in the family space at a chosen revision, which is how a test decides whether it
  // has moved past the suggestion's base.
  void put(int n, std::int64_t revision, NotePayload payload) {
    std::lock_guard lock(mutex);
    notes.insert_or_assign({kFamily, familyNoteId(n)}, Held{revision, std::move(payload), std::nullopt});
  }
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }

  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Held> notes;
  std::vector<std::string> calls;
  platform::MutableStateStream<NotesState> states{notes_state::Loading{}};
};

// Builds a real repository over the two fakes. A direct `refresh`, `apply` or `dismiss` has taken
// effect when it returns; refreshes signalled by `onCommit` are waited for.
class SuggestedUpdateRepoThreads : public ::testing::Test {
 protected:
  SuggestedUpdateRepoThreads() { crypto->initialize(); }
  // The order matters: the gate opens first so that a held listing can end, then the repository
  // goes, then the scope is cancelled and joined. The callbacks use this fixture's fields, so this
  // has to happen before those are destroyed.
  ~SuggestedUpdateRepoThreads() override {
    records->close();
    repo.reset();
    scope.cancel();
    scope.join();
  }

  // Changes what the repository's next question about the account and its spaces will get; it does
  // not trigger a refresh.
  void setSpaces(std::optional<NoteSpaces> next) {
    std::lock_guard lock(mutex);
    spaces = std::move(next);
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mutex);
    return reported;
  }
  std::vector<SuggestedUpdateRecord> shown() { return repo->state().value().open; }
  // The failure's type and message, or "none".
  template <class F>
  std::string failure(F&& action) {
    // The two specific types are caught before their common base. The prefix keeps a bad argument
    // apart from a bad state with the same message.
    try {
      action();
    } catch (const platform::IllegalArgumentError& e) {
      return std::string("argument: ") + e.what();
    } catch (const platform::IllegalStateError& e) {
      return std::string("state: ") + e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
    return "none";
  }
  // Derived from the suggestion and the family, so applying the same suggestion again arrives at
  // the same record. The repository has to derive it with the same inputs for these tests to find
  // it.
  std::string sharedChangeId(int n) {
    return space::derivedObjectId(*crypto, "vorla-shared-change ", suggestionId(n), kFamily, 0);
  }
  // Must match the format the fake logs, where the state appears as its number.
  std::string written(int n, std::int64_t expected, SuggestedUpdateState state) {
    return fmt::format("write {} {} @{} {}", kPersonal, suggestionId(n), expected, static_cast<int>(state));
  }

  std::shared_ptr<FakeRecords> records = std::make_shared<FakeRecords>();
  std::shared_ptr<FakeNotes> notes = std::make_shared<FakeNotes>();
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::mutex mutex;
  // Starts with an account, its personal space and a family; tests replace it to take the account
  // or the family away.
  std::optional<NoteSpaces> spaces = NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}};
  std::vector<std::string> reported;
  platform::Scope scope = platform::Scope::create();
  // Declared last because it takes the members above. The check for a changed record is left at
  // its default here, which recognizes the fakes' 409 refusal.
  std::unique_ptr<SuggestedUpdateRepo> repo = std::make_unique<SuggestedUpdateRepo>(
      SuggestedUpdateRepo::Collaborators{.records = records,
                                         .notes = notes,
                                         .crypto = crypto,
                                         .spaces =
                                             [this] {
                                               std::lock_guard lock(mutex);
                                               return spaces;
                                             },
                                         .scope = scope,
                                         .onFailure =
                                             [this](std::exception_ptr error) {
                                               std::lock_guard lock(mutex);
                                               reported.push_back(platform::messageOf(error).value_or(""));
                                             }});
};

// A refresh lists revisions first and then reads the records whose revision it does not hold yet,
// which the logged calls make visible.
TEST_F(SuggestedUpdateRepoThreads, ARefreshPublishesTheOpenOnesAndReadsOnlyWhatChanged) {
  EXPECT_EQ(repo->state().value(), SuggestedUpdates{});
  records->put(suggestion(3, 1));
  records->put(suggestion(1, 2));
  records->put(suggestion(2, 1, SuggestedUpdateState::APPLIED));
  records->put(suggestion(4, 1, SuggestedUpdateState::DISMISSED));
  repo->refresh();
  EXPECT_EQ(repo->state().value(), (SuggestedUpdates{kAccount, {suggestion(1, 2), suggestion(3, 1)}}))
      << "open ones only, by object id";
  // The two closed ones are read as well, since the listing does not tell their state. They are
  // then held, and are not read again while their revision stays the same.
  EXPECT_EQ(records->takeCalls(),
            (std::vector<std::string>{fmt::format("list {} {}", kAccount, kPersonal),
                                      fmt::format("read {} [{},{},{},{}]", kPersonal, suggestionId(1), suggestionId(2),
                                                  suggestionId(3), suggestionId(4))}));

  repo->refresh();
  EXPECT_EQ(records->takeCalls(), std::vector<std::string>{fmt::format("list {} {}", kAccount, kPersonal)})
      << "an unchanged listing reads nothing";
  EXPECT_EQ(shown(), (std::vector<SuggestedUpdateRecord>{suggestion(1, 2), suggestion(3, 1)}));

  // A held one that reopens elsewhere comes back; a vanished one goes; an unreadable one is
  // asked for again every time.
  records->put(suggestion(2, 2));
  records->stored.erase(suggestionId(3));
  records->put(suggestion(5, 1));
  records->unreadable.insert(suggestionId(5));
  repo->refresh();
  // Suggestion 1 still has revision 2 and is not read; 2 has a new revision and 5 is new.
  EXPECT_EQ(records->takeCalls().back(), fmt::format("read {} [{},{}]", kPersonal, suggestionId(2), suggestionId(5)));
  EXPECT_EQ(shown(), (std::vector<SuggestedUpdateRecord>{suggestion(1, 2), suggestion(2, 2)}));
  records->unreadable.clear();
  repo->refresh();
  // Suggestion 5 could not be read before, so no revision is held for it and it is asked for
  // again, although its listing did not change.
  EXPECT_EQ(records->takeCalls().back(), fmt::format("read {} [{}]", kPersonal, suggestionId(5)));
  // Now 1, 2 and 5 are open.
  EXPECT_EQ(shown().size(), 3u);

  // A failing listing raises and changes nothing.
  const SuggestedUpdates before = repo->state().value();
  records->failListing = true;
  // The failure reaches a direct caller, and the published value stays as it was.
  EXPECT_THROW(repo->refresh(), platform::IoError);
  records->failListing = false;
  EXPECT_EQ(repo->state().value(), before);

  // Another account starts from nothing.
  setSpaces(NoteSpaces{kOtherAccount, kOtherPersonal, std::nullopt, {}});
  // Drops the earlier calls, so the count below belongs to the other account's refresh.
  records->takeCalls();
  repo->refresh();
  // One listing and one read of everything: nothing held for the first account is carried over.
  EXPECT_EQ(records->takeCalls().size(), 2u) << "everything is read again";
  EXPECT_EQ(repo->state().value().accountId, kOtherAccount);
}

// Losing the account clears the published list and the held records, and both decisions are
// refused before a record is touched.
TEST_F(SuggestedUpdateRepoThreads, WithoutAnAccountNothingIsPublishedAndNothingCanBeDecided) {
  records->put(suggestion(1, 1));
  repo->refresh();
  setSpaces(std::nullopt);
  records->takeCalls();
  repo->refresh();
  EXPECT_EQ(repo->state().value(), SuggestedUpdates{});
  EXPECT_EQ(failure([&] { repo->apply(suggestion(1, 1)); }), "argument: No account is ready");
  EXPECT_EQ(failure([&] { repo->dismiss(suggestion(1, 1)); }), "argument: No account is ready");
  // The refresh without an account did not even list.
  EXPECT_TRUE(records->takeCalls().empty());
  // The same account later reads everything again: what it held was let go.
  setSpaces(NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}});
  repo->refresh();
  // A listing and a read: had the earlier records been kept, the listing would have been enough.
  EXPECT_EQ(records->takeCalls().size(), 2u);
}

// The first group is refused from the given suggestion alone, without a call. The second is
// refused after reading the stored record, because the given copy still looks open.
TEST_F(SuggestedUpdateRepoThreads, ASuggestionThatIsNotTheMembersOwnOrNotOpenIsRefusedWithoutAWrite) {
  notes->put(1, 2, text("note 1"));
  records->put(suggestion(1, 1));
  records->put(suggestion(2, 1));
  records->put(suggestion(3, 1));
  repo->refresh();
  records->takeCalls();

  // Four copies of a valid suggestion, each changed in one field, so that one check at a time can
  // refuse it.
  SuggestedUpdateRecord inFamily = suggestion(1, 1);
  inFamily.spaceId = kFamily;
  SuggestedUpdateRecord ofAnother = suggestion(1, 1);
  ofAnother.spaceId = kOtherPersonal;
  SuggestedUpdateRecord unread = suggestion(1, 1);
  unread.excludedContent = true;
  SuggestedUpdateRecord otherFamily = suggestion(1, 1);
  otherFamily.payload.familySpaceId = kOtherFamily;
  const struct {
    const char* name;
    SuggestedUpdateRecord update;
    const char* applied;
    // Null where the table does not try a dismissal.
    const char* dismissed;
  } cases[] = {
      {"in the family space", inFamily, "argument: Suggested update is not in this account's personal space",
       "argument: Suggested update is not in this account's personal space"},
      {"in another account's space", ofAnother, "argument: Suggested update is not in this account's personal space",
       "argument: Suggested update is not in this account's personal space"},
      {"with content not read", unread, "state: Suggested update holds content this build does not read",
       "state: Suggested update holds content this build does not read"},
      {"for another family", otherFamily, "argument: Suggested update is for another family", nullptr},
      {"applied here already", suggestion(1, 2, SuggestedUpdateState::APPLIED), "state: Suggested update is not open",
       nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure([&] { repo->apply(c.update); }), c.applied) << c.name;
    if (c.dismissed) {
      EXPECT_EQ(failure([&] { repo->dismiss(c.update); }), c.dismissed) << c.name;
    }
  }
  // No read and no write: these refusals do not depend on what is stored.
  EXPECT_TRUE(records->takeCalls().empty());

  setSpaces(NoteSpaces{kAccount, kPersonal, std::nullopt, {}});
  // Applying needs a family note to change, so it is refused while the account has no family.
  EXPECT_EQ(failure([&] { repo->apply(suggestion(1, 1)); }), "argument: No family to apply the change to");
  setSpaces(NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}});

  // Stored as no longer open (another device decided it) or gone: refused, out of the list.
  records->put(suggestion(2, 2, SuggestedUpdateState::DISMISSED));
  records->stored.erase(suggestionId(3));
  EXPECT_EQ(failure([&] { repo->apply(suggestion(2, 1)); }), "state: Suggested update is no longer open");
  EXPECT_EQ(failure([&] { repo->apply(suggestion(3, 1)); }), "state: Suggested update is no longer open");
  // Each refusal also removes the suggestion from the published list, without waiting for a
  // refresh.
  EXPECT_EQ(shown(), std::vector<SuggestedUpdateRecord>{suggestion(1, 1)});
  EXPECT_EQ(records->takeCalls(), (std::vector<std::string>{fmt::format("read {} [{}]", kPersonal, suggestionId(2)),
                                                            fmt::format("read {} [{}]", kPersonal, suggestionId(3))}));
  EXPECT_TRUE(notes->takeCalls().empty()) << "the family note was never touched";
  // The one held as dismissed now is not read again by the next refresh.
  repo->refresh();
  // One listing and no read: the revision found by the refused call is already held.
  EXPECT_EQ(records->takeCalls().size(), 1u);
}

// Three notes take the three ways. A conditional write at the base revision comes first; if it is
// refused, the note may already hold the preview; otherwise the change is posted for the family.
TEST_F(SuggestedUpdateRepoThreads, ApplyingWritesThePreviewOrPostsASharedChangeThenMarksItApplied) {
  notes->put(1, 2, text("note 1"));                  // still at the base revision
  notes->put(2, 5, suggestion(2, 1).payload.preview);  // moved on, and reads as the preview already
  notes->put(3, 5, text("note 3, changed since"));   // moved on
  for (int n : {1, 2, 3, 4}) records->put(suggestion(n, 1));
  repo->refresh();
  records->takeCalls();

  // The note is at revision 2, the suggestion's base, so the write lands and makes it 3. `holds`
  // is not asked.
  EXPECT_EQ(repo->apply(suggestion(1, 1)), SuggestionApplied::PREVIEW);
  EXPECT_EQ(notes->notes.at({kFamily, familyNoteId(1)}).payload, suggestion(1, 1).payload.preview);
  EXPECT_EQ(notes->notes.at({kFamily, familyNoteId(1)}).revision, 3);
  EXPECT_EQ(notes->takeCalls(), std::vector<std::string>{fmt::format("write {} {} @2", kFamily, familyNoteId(1))});

  // The note is at 5, so the write at 2 is refused, but its content equals the preview. That
  // counts as applied without a further write.
  EXPECT_EQ(repo->apply(suggestion(2, 1)), SuggestionApplied::PREVIEW);
  EXPECT_EQ(notes->notes.at({kFamily, familyNoteId(2)}).revision, 5) << "nothing written";
  EXPECT_EQ(notes->takeCalls(), (std::vector<std::string>{fmt::format("write {} {} @2", kFamily, familyNoteId(2)),
                                                          fmt::format("holds {} {}", kFamily, familyNoteId(2))}));

  // The note is at 5 with other content. Overwriting it would lose that content, so the change
  // text goes into a shared change instead.
  EXPECT_EQ(repo->apply(suggestion(3, 1)), SuggestionApplied::SHARED_CHANGE);
  EXPECT_EQ(notes->notes.at({kFamily, familyNoteId(3)}).payload, text("note 3, changed since")) << "never overwritten";
  ASSERT_EQ(records->sharedChanges.count(sharedChangeId(3)), 1u);
  EXPECT_EQ(records->sharedChanges.at(sharedChangeId(3)),
            (SharedChangePayload{1, familyNoteId(3), "change 3", kAccount, suggestionId(3)}));

  const std::string read = "read " + std::string(kPersonal) + " [";
  // For each one the stored suggestion is read first and marked as applied last. If a step in
  // between fails, the suggestion is still open and can be applied again.
  EXPECT_EQ(records->takeCalls(),
            (std::vector<std::string>{read + suggestionId(1) + "]", written(1, 1, SuggestedUpdateState::APPLIED),
                                      read + suggestionId(2) + "]", written(2, 1, SuggestedUpdateState::APPLIED),
                                      read + suggestionId(3) + "]",
                                      fmt::format("share {} {} as {}", kFamily, sharedChangeId(3), kAccount),
                                      written(3, 1, SuggestedUpdateState::APPLIED)}));
  // Marking takes revision 1 to 2 and changes the state; the rest of the payload is unchanged.
  EXPECT_EQ(records->stored.at(suggestionId(3)), withState(suggestion(3, 1), SuggestedUpdateState::APPLIED, 2));
  EXPECT_EQ(shown(), std::vector<SuggestedUpdateRecord>{suggestion(4, 1)}) << "applied ones leave the list at once";
  repo->refresh();
  EXPECT_EQ(records->takeCalls().size(), 1u) << "the written revisions are known";
}

// The shared change and the mark on the suggestion are two separate writes. This test fails the
// second and repeats the whole call, which must not post the change twice.
TEST_F(SuggestedUpdateRepoThreads, AnApplicationRepeatedAfterAFailedWriteBackChangesNothingTwice) {
  // Past base revision 2 and different from the preview, so the change has to be posted.
  notes->put(1, 5, text("moved on"));
  records->put(suggestion(1, 1));
  repo->refresh();
  records->failWrite = std::make_exception_ptr(platform::IoError("offline"));
  EXPECT_EQ(failure([&] { repo->apply(suggestion(1, 1)); }), "other: offline");
  EXPECT_EQ(shown(), std::vector<SuggestedUpdateRecord>{suggestion(1, 1)}) << "still open";
  // The shared change was already posted when the mark failed.
  EXPECT_EQ(records->sharedChanges.size(), 1u);

  // The second attempt derives the same id and is refused because the record exists. That refusal
  // is taken as proof of the first attempt, so the call goes on to mark the suggestion.
  EXPECT_EQ(repo->apply(suggestion(1, 1)), SuggestionApplied::SHARED_CHANGE);
  EXPECT_EQ(records->sharedChanges.size(), 1u) << "the existing shared change counts as written";
  EXPECT_EQ(records->stored.at(suggestionId(1)).payload.state, SuggestedUpdateState::APPLIED);
  EXPECT_TRUE(shown().empty());

  // Any other refusal of the shared change reaches the caller, and the suggestion stays open.
  notes->put(2, 5, text("moved on"));
  records->put(suggestion(2, 1));
  repo->refresh();
  records->sharedChanges.clear();
  // Occupies the derived id in advance, so the posting is certain to be refused.
  records->sharedChanges.emplace(sharedChangeId(2), SharedChangePayload{});
  records->takeCalls();
  const auto forbidden = [&] {
    // This repository recognizes no error as a changed record, so the same 409 counts as an
    // ordinary failure. It has not refreshed; `apply` works from the suggestion it is given.
    SuggestedUpdateRepo strict(
        SuggestedUpdateRepo::Collaborators{.records = records,
                                           .notes = notes,
                                           .crypto = crypto,
                                           .spaces = [this] { return spaces; },
                                           .scope = scope,
                                           // No `onFailure`: the refusal reaches the caller.
                                           .isRecordChanged = [](std::exception_ptr) { return false; }});
    strict.apply(suggestion(2, 1));
  };
  EXPECT_EQ(failure(forbidden), "other: Account request failed (409)");
  // The failure came before the mark, so the stored state did not move.
  EXPECT_EQ(records->stored.at(suggestionId(2)).payload.state, SuggestedUpdateState::OPEN);
}

// Each case changes the stored record just before the write is checked, so the write loses and the
// repository has to look at what is there now.
TEST_F(SuggestedUpdateRepoThreads, AWriteBackThatLosesARaceSettlesOnWhatTheOtherDeviceWrote) {
  for (int n : {1, 2, 3, 4}) records->put(suggestion(n, 1));
  repo->refresh();
  records->takeCalls();

  // Another device dismissed it meanwhile: nothing more is written.
  records->beforeWrite = [&] { records->stored[suggestionId(1)] = suggestion(1, 2, SuggestedUpdateState::DISMISSED); };
  repo->dismiss(suggestion(1, 1));
  EXPECT_EQ(records->takeCalls(), (std::vector<std::string>{written(1, 1, SuggestedUpdateState::DISMISSED),
                                                            fmt::format("read {} [{}]", kPersonal, suggestionId(1))}));
  // Another device applied it: it is dismissed at the revision that device wrote.
  records->beforeWrite = [&] { records->stored[suggestionId(2)] = suggestion(2, 4, SuggestedUpdateState::APPLIED); };
  repo->dismiss(suggestion(2, 1));
  EXPECT_EQ(records->takeCalls().back(), written(2, 4, SuggestedUpdateState::DISMISSED));
  EXPECT_EQ(records->stored.at(suggestionId(2)), withState(suggestion(2, 1), SuggestedUpdateState::DISMISSED, 5));
  // Gone meanwhile: it ends quietly.
  records->beforeWrite = [&] { records->stored.erase(suggestionId(3)); };
  EXPECT_EQ(failure([&] { repo->dismiss(suggestion(3, 1)); }), "none");
  // Rewritten with content this build does not read: refused.
  SuggestedUpdateRecord unread = suggestion(4, 2);
  unread.excludedContent = true;
  records->beforeWrite = [&] { records->stored[suggestionId(4)] = unread; };
  EXPECT_EQ(failure([&] { repo->dismiss(suggestion(4, 1)); }),
            "state: Suggested update holds content this build does not read");

  // Suggestions 3 and 4 still appear at revision 1, as they were last read.
  EXPECT_EQ(shown(), (std::vector<SuggestedUpdateRecord>{suggestion(3, 1), suggestion(4, 1)}))
      << "what was written or found leaves the list; the others stay until the next refresh";
  repo->refresh();
  // The refresh drops 3, which no longer exists, and replaces 4 with its revision 2.
  EXPECT_EQ(shown(), std::vector<SuggestedUpdateRecord>{unread}) << "shown, though it can be neither applied nor dismissed";
}

// Each record is stored before its notice, so the published count shows whether that notice led to
// a refresh.
TEST_F(SuggestedUpdateRepoThreads, ChangeNoticesSignalRefreshesExceptForTheFamilySpaceOfTheLoadedAccount) {
  // Signalled refreshes run apart from the caller, so the test waits for the published value
  // instead of reading it at once.
  const auto shows = [&](std::size_t count) {
    repo->state().waitUntil([&](const SuggestedUpdates& s) { return s.open.size() == count; });
  };
  records->put(suggestion(1, 1));
  // No account is loaded yet, so the exception for the family space does not apply and the notice
  // still signals.
  repo->onCommit(kAccount, kFamily);  // before any refresh
  shows(1);
  records->put(suggestion(2, 1));
  // Also the family space, but for an account other than the loaded one, so it signals.
  repo->onCommit(kOtherAccount, kFamily);
  shows(2);
  records->put(suggestion(3, 1));
  repo->onCommit(kAccount, kPersonal);
  shows(3);

  // Notices while a signalled refresh is held collapse into one more refresh.
  records->setGate(true);
  records->put(suggestion(4, 1));
  repo->onCommit(kAccount, kPersonal);
  // Three refreshes came before, so the fourth listing is the one held at the gate. Its snapshot
  // already holds suggestion 4.
  records->awaitListings(4);
  // Ten notices arrive during one held refresh and must cost one further refresh, not ten.
  for (int i = 0; i < 10; ++i) repo->onCommit(kAccount, kPersonal);
  // Stored after the fourth snapshot, so it takes a fifth listing to show it.
  records->put(suggestion(5, 1));
  records->setGate(false);
  shows(5);
  for (int i = 0; i < 3; ++i) repo->onCommit(kAccount, kFamily);
  records->close();
  // The repository is destroyed before the count is read, so no refresh can still add to it.
  repo.reset();
  // Three separate refreshes, the held one and the collapsed one make five. The last three notices
  // add nothing.
  EXPECT_EQ(records->listings, 5) << "the family space of the loaded account signals nothing";
  EXPECT_TRUE(failures().empty());
}

// No caller waits for a signalled refresh, so its error goes to `onFailure`, and a later notice
// must still work.
TEST_F(SuggestedUpdateRepoThreads, SignalledRefreshFailuresAreReported) {
  records->failListing = true;
  repo->onCommit(kAccount, kPersonal);
  // The gate is open, so the fake counts the listing and reads the failure flag under one hold of
  // its mutex. Once this returns, clearing the flag cannot spare the first listing.
  records->awaitListings(1);
  {
    std::lock_guard lock(records->mutex);
    records->failListing = false;
  }
  records->put(suggestion(1, 1));
  repo->onCommit(kAccount, kPersonal);
  repo->state().waitUntil([](const SuggestedUpdates& s) { return s.open.size() == 1; });
  // One message for the one failed refresh; the second added none.
  EXPECT_EQ(failures(), std::vector<std::string>{"listing failed"});
}

// Records the one follower the repository registers.
class RecordedFollow final : public account::IAccountRefresh {
 public:
  // Keeps the options and the callback without running it, so the test decides when a refresh
  // happens.
  void follow(account::FollowOptions given, Refresh refresh) override {
    options = given;
    run = std::move(refresh);
  }
  account::FollowOptions options;
  Refresh run;
};

// A refresh started by the account's own refresh cycle differs from a signalled one in who hears
// of a failure: the cycle that ran it does.
TEST_F(SuggestedUpdateRepoThreads, TheAccountRefreshRunsTheRefreshAndHandsItsFailureBack) {
  RecordedFollow follow;
  repo->followRefreshes(follow);
  EXPECT_EQ(follow.options.step, account::RefreshStep::REPOS);
  EXPECT_TRUE(follow.options.onForeground);
  // The repository joins the repository step, runs on return to the foreground and names no record
  // kinds.
  EXPECT_TRUE(follow.options.kinds.empty());
  EXPECT_TRUE(follow.options.joinsFeed());
  records->put(suggestion(1, 1));
  // Calls the callback directly, so the list is up to date when it returns and no waiting is
  // needed.
  follow.run(kAccount, account::refresh_cause::Foreground{});
  EXPECT_EQ(shown().size(), 1u);
  records->failListing = true;
  // The error passes through the callback to whoever ran it. It is not given to `onFailure` as
  // well, so it is not reported twice.
  EXPECT_THROW(follow.run(kAccount, account::refresh_cause::Foreground{}), platform::IoError);
  EXPECT_TRUE(failures().empty());
}

}  // namespace
}  // namespace vorla::note
