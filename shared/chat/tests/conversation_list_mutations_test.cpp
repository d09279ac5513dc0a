// The list's writes over a scripted directory: creation, rename, retitle, pin, the saved-title
// callback, deletion with its undo window and expiry, owners replaced mid-call.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"

namespace vorla::chat::conversation_list_mutations_test {
namespace {

using namespace std::chrono_literals;
using model::AccountAccessState;
using space::ConversationDeleteReceipt;
using space::ConversationHistoryAccess;
using space::ConversationHistoryPage;
using space::SpaceConversationDirectory;
using space::SpaceConversationEntry;
using Projection = ConversationListRepo::Projection;

// The ids repeat in kAdaAccess on purpose: an access or receipt naming another account or space is
// refused, as the "bob" and "f-1" cases below show.
const model::account_access::SpaceReady kAda{"ada", "device-1", "p-ada"};
// Carries a family id because a shared creation needs one for its page's audience; the case that
// leaves it out fails with "Required value was null."
const ConversationHistoryAccess kAdaAccess{"ada", "p-ada", std::string("f-1")};

// Allocates a new object on each call, so two owners with equal content still differ as pointers.
// The owner tests depend on that difference.
OwnerPtr ownerOf(AccountAccessState state) { return std::make_shared<const AccountAccessState>(std::move(state)); }

// Leaves `renamed` unset and makes the name equal to the title, which the list takes as "no name
// given by the user". Tests that need a user name go through renameConversation first.
SpaceConversationEntry entry(const std::string& id, const std::string& spaceId = "p-ada") {
  SpaceConversationEntry e;
  e.row.id = id;
  e.row.name = "name " + id;
  e.row.createdAt = "2026-01-01T00:00:00Z";
  e.row.lastActivityAt = "2026-01-01T00:00:00Z";
  e.spaceId = spaceId;
  e.title = "name " + id;
  e.recordRevision = 1;
  return e;
}

template <class Entries>
std::vector<std::string> idsOf(const Entries& entries) {
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.row.id);
  return ids;
}

// A call parks here while the gate is shut; `entered` counts arrivals.
struct Gate {
  // Starts open, so calls run straight through unless a test shuts the gate before making them.
  platform::MutableStateStream<bool> open{true};
  platform::MutableStateStream<int> entered{0};
  // Counts the arrival before waiting. In the other order a parked call would be invisible and
  // awaitEntered could not tell that it had got here.
  void pass() {
    entered.update([](int n) { return n + 1; });
    open.waitUntil([](bool isOpen) { return isOpen; });
  }
  // `n` is the total number of arrivals since the gate was made, not the number parked now. The
  // timeout turns a call that never arrives into a failure instead of a hang.
  void awaitEntered(int n) {
    platform::withTimeout(10s, [&] { entered.waitUntil([n](int e) { return e >= n; }); });
  }
};

// Answers reads from `directory` and turns each write into one line of text in `calls`, so a test
// can compare both the writes and their order. Writes do not change `directory`; a test that wants
// the backend to answer differently edits it itself.
class FakeDirectory final : public space::ISpaceConversations {
 public:
  std::mutex mutex;
  SpaceConversationDirectory directory{kAdaAccess, {entry("a"), entry("b")}, false};
  std::atomic<int> listCalls{0};
  std::vector<std::string> calls;
  std::vector<std::optional<ConversationHistoryAccess>> knownOffered;
  // Used up by one write: the swap in write() leaves it null, so the call after a failed one
  // succeeds without any reset.
  std::exception_ptr failure;  // of the next write
  // Replaces the access that create() answers with; unset means kAdaAccess.
  std::optional<ConversationHistoryAccess> createdAccess;
  // Replaces the receipt of every deletion while set. Unset, the receipt is built from the deleted
  // id: deleting "a" gives operation "op-a" and revision 9.
  std::optional<ConversationDeleteReceipt> receipt;
  // Runs on the calling thread in the middle of a write, after the gate and with `mutex` free, so
  // it may change the owner or use this fake.
  std::function<void()> duringWrite;
  Gate writeGate;

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // The order matters: the call is logged, then held at the gate, then the hook runs, and only
  // then is the failure taken. A test can therefore set `failure` while the call is already
  // parked, and a failing call still shows in `calls`.
  void write(std::string call) {
    record(std::move(call));
    // Waits without holding `mutex`; otherwise callsNow() and list() would block for as long as
    // the gate is shut.
    writeGate.pass();
    if (duringWrite) duringWrite();
    std::exception_ptr error;
    {
      std::lock_guard lock(mutex);
      // Takes the failure and clears it in one step under the lock, so a single write throws it.
      std::swap(error, failure);
    }
    if (error) std::rethrow_exception(error);
  }
  std::vector<std::string> callsNow() {
    std::lock_guard lock(mutex);
    return calls;
  }

  ConversationHistoryAccess access() override { return kAdaAccess; }
  // Does not pass the write gate, so reads go on while a write is held.
  SpaceConversationDirectory list() override {
    ++listCalls;
    std::lock_guard lock(mutex);
    return directory;
  }
  std::vector<SpaceConversationEntry> entries(const ConversationHistoryAccess&, const std::string&,
                                              const std::vector<std::string>&) override {
    return {};
  }
  std::map<std::string, space::RevisedLabels> labels(const ConversationHistoryAccess&, const std::string&,
                                                     const std::vector<std::string>&) override {
    return {};
  }
  std::pair<ConversationHistoryAccess, SpaceConversationEntry> create(
      bool shared, std::int64_t nowMillis, const std::string& id,
      const std::optional<ConversationHistoryAccess>& known) override {
    {
      std::lock_guard lock(mutex);
      // Noted before the write can fail, so failed attempts count too: after a cancelled, a failed
      // and a successful creation the last one is at index 2.
      knownOffered.push_back(known);
    }
    write("create " + id + (shared ? " shared" : "") + " at " + std::to_string(nowMillis));
    // A shared conversation lives in the family space and a private one in the personal space; the
    // list takes over this space id as given.
    auto e = entry(id, shared ? "f-1" : "p-ada");
    e.shared = shared;
    return {createdAccess.value_or(kAdaAccess), e};
  }
  ConversationDeleteReceipt deleteConversation(const std::string& id) override {
    write("delete " + id);
    // Revision 9 differs from the 1 that entry() sets, which lets the undo test tell whether the
    // restored entry took its revision from the receipt.
    return receipt.value_or(ConversationDeleteReceipt{"ada", "p-ada", id, "op-" + id, 9});
  }
  void finalizeExpired(const ConversationHistoryAccess&) override { write("finalize"); }
  // An absent time means unpin and is logged as "none".
  void pin(const ConversationHistoryAccess&, const SpaceConversationEntry& e, std::optional<std::int64_t> at) override {
    write("pin " + e.row.id + " " + (at ? std::to_string(*at) : "none"));
  }
  void rename(const ConversationHistoryAccess&, const SpaceConversationEntry& e, const std::string& name) override {
    write("rename " + e.row.id + " to '" + name + "'");
  }
  void undo(const ConversationDeleteReceipt& r) override { write("undo " + r.operationId); }
};

// Keeps the pages handed over by created(). Reading a page throws, so no case here can rest on
// stored page content.
class RecordingHistory final : public space::IConversationHistory {
 public:
  std::mutex mutex;
  std::vector<ConversationHistoryPage> created_;
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const ConversationHistoryAccess&, const std::string&,
                                                           const std::vector<std::string>&) override {
    return {};
  }
  ConversationHistoryPage page(const std::string&, std::optional<std::int32_t>) override {
    throw platform::IoError("unused");
  }
  void created(const ConversationHistoryPage& page) override {
    std::lock_guard lock(mutex);
    created_.push_back(page);
  }
};

// Each test starts with an unlocked account, a settled list of "a" and "b", and the clock at 1000
// ms. The repository is declared last and so destroyed first, while the directory, history and
// streams it uses still exist.
class ConversationListMutationsTest : public ::testing::Test {
 protected:
  ConversationListMutationsTest() {
    repo = std::make_unique<ConversationListRepo>(ConversationListRepo::Collaborators{
        .backend = directory,
        .owner = live.asStateStream(),
        .scope = scope,
        // No `onRefreshFailure`, `cache`, `onCacheFailure` nor `awaitUnlock`: nothing is cached, reported or awaited
        // here.
        .nowMillis = [this] { return now.load(); },
        .history = history,
        .keptOwner = kept.asStateStream(),
    });
    // Keeps the published pointer itself, since later checks compare owners by identity and not by
    // content.
    owner = live.value();
    // Waits for the first load to settle. Without it the load could still replace entries while a
    // test compares ids or revision counts.
    platform::withTimeout(10s, [&] {
      return repo->projection().waitUntil([&](const Projection& p) { return p.owner == owner && p.settled; });
    });
  }
  ~ConversationListMutationsTest() override {
    // A fatal assertion can end a test with the gate shut; opening it first lets a parked write go
    // on before the scope is joined.
    directory->writeGate.open.set(true);
    scope.cancel();
    scope.join();
  }

  // Returns a copy, so a snapshot taken before a change can be compared with one taken after it.
  Projection snapshot() const { return repo->projection().value(); }
  std::vector<std::string> listedIds() const { return idsOf(snapshot().entries); }

  // Runs `call` on a thread of its own (a task), for calls the test holds at the gate.
  std::shared_ptr<platform::Job> inTask(std::function<void()> call) {
    // Launched on `callers` and not on the repository's `scope`, so cancelling a caller's job
    // leaves the repository's own work running.
    return callers.launch([this, call = std::move(call)] {
      try {
        call();
      } catch (...) {
        // Keeps whatever the call threw, cancellation included, so that the exception does not
        // leave the task.
        std::lock_guard lock(errorsMutex);
        errors.push_back(std::current_exception());
      }
    });
  }
  std::exception_ptr onlyError() {
    std::lock_guard lock(errorsMutex);
    EXPECT_EQ(errors.size(), 1u);
    return errors.empty() ? nullptr : errors.front();
  }

  // Has no comparator of its own, so setting another object with equal content publishes the new
  // pointer. That is how a test replaces the owner without changing the account.
  platform::MutableStateStream<OwnerPtr> live{ownerOf(kAda)};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
  std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
  // In milliseconds. Atomic because the repository may read it through `nowMillis` on another
  // thread while a test moves it.
  std::atomic<std::int64_t> now{1'000};
  platform::Scope scope = platform::Scope::create();
  platform::Scope callers = platform::Scope::create();
  std::mutex errorsMutex;
  std::vector<std::exception_ptr> errors;
  OwnerPtr owner;
  std::unique_ptr<ConversationListRepo> repo;
};

// Cases that race a held call against the test thread.
using ConversationListMutationThreads = ConversationListMutationsTest;

// Catches only `E`; an exception of another type leaves the helper and fails the test through
// gtest. The message has to match in full, and an error without one compares as an empty string.
template <class E>
void expectFailure(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected " << message;
  } catch (const E& error) {
    EXPECT_EQ(platform::messageOf(error).value_or(""), message);
  }
}

// --- creation ---------------------------------------------------------------------------------

TEST_F(ConversationListMutationsTest, CreationMakesALowerCaseV4IdAndHandsHistoryTheFirstPage) {
  // A creation that succeeds raises the revision twice. The failing creation further down raises
  // it once and keeps that raise, so the second belongs to listing the new entry.
  auto before = snapshot().revision;
  auto id = repo->createConversation(false, std::nullopt);
  // The fixed 4 at the start of the third group is the UUID version, and 8, 9, a or b at the start
  // of the fourth is its variant.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "b", id}));
  EXPECT_EQ(snapshot().revision, before + 2);
  EXPECT_TRUE(snapshot().confirmed);
  ASSERT_EQ(directory->knownOffered.size(), 1u);
  EXPECT_EQ(directory->knownOffered[0], kAdaAccess) << "the read confirmed the access";

  std::lock_guard lock(history->mutex);
  ASSERT_EQ(history->created_.size(), 1u);
  const auto& page = history->created_[0];
  EXPECT_EQ(page.access, kAdaAccess);
  EXPECT_EQ(page.rootRecordRevision, 1);
  EXPECT_EQ(page.totalMessages, 0);
  EXPECT_TRUE(page.messageIds.empty());
  EXPECT_FALSE(page.latestTurn.has_value());
  EXPECT_FALSE(page.title.has_value());
  EXPECT_EQ(page.snapshot.conversationId, id);
  // A personal audience names the account "ada", not the personal space "p-ada".
  EXPECT_EQ(page.snapshot.audience, (runner::RunnerAudience{runner::RunnerAudiencePersonal{"ada"}}));
  EXPECT_EQ(page.snapshot.revision, 0);
  EXPECT_EQ(page.snapshot.messageOffset, 0);
  EXPECT_EQ(page.snapshot.nextMessageOffset, 0);
  EXPECT_FALSE(page.snapshot.hasMore);
  // Both times come from the test clock, which still stands at 1000.
  EXPECT_EQ(page.snapshot.createdAtMs, 1000);
  EXPECT_EQ(page.snapshot.lastActivityAtMs, 1000);
}

TEST_F(ConversationListMutationsTest, CreationWithAListedIdReplacesItAtTheEndWithAFamilyAudience) {
  // "a" is listed already, so its old entry goes and the new one is appended: a, b becomes b, a.
  // The id never appears twice.
  auto id = repo->createConversation(true, std::string("a"));
  EXPECT_EQ(id, "a");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(snapshot().entries.back().spaceId, "f-1");
  std::lock_guard lock(history->mutex);
  EXPECT_EQ(history->created_.at(0).snapshot.audience, (runner::RunnerAudience{runner::RunnerAudienceFamily{"f-1"}}));
}

TEST_F(ConversationListMutationsTest, SharedCreationWithoutFamilyIdIsListedButGetsNoPage) {
  // The backend answers without a family id, although the creation is shared. The entry is listed
  // before the page is built, so the missing id stops the page but leaves "n" in the list.
  directory->createdAccess = ConversationHistoryAccess{"ada", "p-ada", std::nullopt};
  expectFailure<platform::IllegalArgumentError>([&] { repo->createConversation(true, std::string("n")); },
                                                "Required value was null.");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "b", "n"}));
  std::lock_guard lock(history->mutex);
  EXPECT_TRUE(history->created_.empty());
}

TEST_F(ConversationListMutationsTest, FailedCreationForgetsTheKnownAccessButACancellationDoesNot) {
  // A cancellation says nothing about the access, so `confirmed` stays true after it.
  directory->failure = std::make_exception_ptr(platform::CancellationError("gone"));
  EXPECT_THROW(repo->createConversation(false, std::string("n")), platform::CancellationError);
  EXPECT_TRUE(snapshot().confirmed);

  // An ordinary failure does put the access in doubt: `confirmed` drops to false, and the next
  // creation offers no known access.
  directory->failure = std::make_exception_ptr(platform::IoError("backend down"));
  auto before = snapshot().revision;
  EXPECT_THROW(repo->createConversation(false, std::string("n")), platform::IoError);
  EXPECT_FALSE(snapshot().confirmed);
  EXPECT_EQ(snapshot().revision, before + 1) << "the first raise stays";
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "b"}));

  repo->createConversation(false, std::string("n"));
  ASSERT_EQ(directory->knownOffered.size(), 3u);
  EXPECT_EQ(directory->knownOffered[2], std::nullopt) << "a fresh access is asked for";
  EXPECT_TRUE(snapshot().confirmed);
}

TEST_F(ConversationListMutationsTest, AccessOfAnotherAccountIsNotListed) {
  // The account is checked before the entry is listed, unlike the missing family id above, so
  // nothing is added here.
  directory->createdAccess = ConversationHistoryAccess{"bob", "p-bob", std::nullopt};
  expectFailure<platform::IllegalStateError>([&] { repo->createConversation(false, std::string("n")); },
                                             "Check failed.");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "b"}));
}

// --- rename, retitle, pin ---------------------------------------------------------------------

TEST_F(ConversationListMutationsTest, RenameAndPinWriteThenApply) {
  repo->renameConversation("a", "Trip");
  EXPECT_EQ(snapshot().entries[0].row.name, "Trip");
  EXPECT_EQ(snapshot().entries[0].renamed, true);
  // The blank name goes to the backend as typed, which the last expectation shows as "rename a to
  // '  '"; only the list falls back to the title.
  repo->renameConversation("a", "  ");
  EXPECT_EQ(snapshot().entries[0].row.name, "name a") << "a blank name shows the saved title";

  // This is exactly 2024-01-01T00:00:00Z. A whole second is written without a fraction, while 123
  // ms more gives ".123Z".
  now = 1'704'067'200'000;
  repo->setConversationPinned("b", true);
  EXPECT_EQ(snapshot().entries[1].row.pinnedAt, "2024-01-01T00:00:00Z");
  now = 1'704'067'200'123;
  // Pinning a pinned conversation writes again and moves its pin time.
  repo->setConversationPinned("b", true);
  EXPECT_EQ(snapshot().entries[1].row.pinnedAt, "2024-01-01T00:00:00.123Z");
  repo->setConversationPinned("b", false);
  EXPECT_EQ(snapshot().entries[1].row.pinnedAt, std::nullopt);
  EXPECT_EQ(directory->callsNow(),
            (std::vector<std::string>{"rename a to 'Trip'", "rename a to '  '", "pin b 1704067200000",
                                      "pin b 1704067200123", "pin b none"}));
}

TEST_F(ConversationListMutationsTest, RetitleClearsOnlyANameTheUserGave) {
  // renamed absent and the name equal to the title: no user name in force.
  repo->titleRegenerated("a", "Fresh title");
  EXPECT_TRUE(directory->callsNow().empty());
  EXPECT_EQ(snapshot().entries[0].row.name, "Fresh title");
  EXPECT_EQ(snapshot().entries[0].title, "Fresh title");
  EXPECT_EQ(snapshot().entries[0].renamed, false);

  // After a rename the user's name is in force, so the new title has to clear it at the backend
  // with an empty name before it can show. For "a" above there was nothing to clear and so no
  // write.
  repo->renameConversation("b", "Mine");
  repo->titleRegenerated("b", "Generated");
  EXPECT_EQ(directory->callsNow(), (std::vector<std::string>{"rename b to 'Mine'", "rename b to ''"}));
  EXPECT_EQ(snapshot().entries[1].row.name, "Generated");
}

TEST_F(ConversationListMutationsTest, EntryLookupFailuresKeepTheFirstRaiseOnly) {
  // The revision is raised before the entry is looked up, so a failed lookup still leaves one
  // raise behind.
  auto before = snapshot().revision;
  expectFailure<platform::NoSuchElementError>([&] { repo->renameConversation("zz", "x"); },
                                              "Collection contains no element matching the predicate.");
  EXPECT_EQ(snapshot().revision, before + 1);

  // Two entries with one id can only come from the backend's listing. A write needs exactly one
  // match, so it stops before anything is sent.
  directory->directory.entries = {entry("a"), entry("a")};
  repo->fetchConversations();
  expectFailure<platform::IllegalArgumentError>([&] { repo->setConversationPinned("a", true); },
                                                "Collection contains more than one matching element.");
  EXPECT_TRUE(directory->callsNow().empty());
}

TEST_F(ConversationListMutationsTest, OwnerReplacedDuringTheCallLeavesTheNewOwnerAlone) {
  // The hook swaps the owner while the backend call runs. The write itself succeeds, but its
  // result belongs to the old owner, so the call ends as cancelled and nothing is applied.
  directory->duringWrite = [this] { live.set(ownerOf(kAda)); };  // equal, but another object
  expectFailure<platform::CancellationError>([&] { repo->renameConversation("a", "Trip"); },
                                             "Conversation owner changed");
  auto newOwner = live.value();
  // The new owner loads its own list; waiting for that to settle makes sure the names checked
  // below are the ones it ended up with.
  auto after = platform::withTimeout(10s, [&] {
    return repo->projection().waitUntil([&](const Projection& p) { return p.owner == newOwner && p.settled; });
  });
  EXPECT_NE(newOwner.get(), owner.get());
  EXPECT_NE(after.owner.get(), owner.get());
  for (const auto& e : after.entries) EXPECT_NE(e.row.name, "Trip");
}

TEST_F(ConversationListMutationThreads, MutationsRunOneAfterTheOtherInArrivalOrder) {
  directory->writeGate.open.set(false);
  auto first = inTask([&] { repo->renameConversation("a", "First"); });
  // The first rename must be inside its write, holding the mutation mutex, before the second
  // starts; otherwise the arrival order would be open.
  directory->writeGate.awaitEntered(1);
  auto second = inTask([&] { repo->renameConversation("a", "Second"); });
  // Gives the second rename time to reach the gate if nothing held it back.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(directory->writeGate.entered.value(), 1) << "the second waits for the mutation mutex";
  directory->writeGate.open.set(true);
  first->join();
  second->join();
  EXPECT_EQ(snapshot().entries[0].row.name, "Second");
  EXPECT_EQ(directory->callsNow(), (std::vector<std::string>{"rename a to 'First'", "rename a to 'Second'"}));
}

TEST_F(ConversationListMutationsTest, SavedTitleAppliesOnlyForTheLiveOwnerAndARealChange) {
  auto before = snapshot().revision;
  // Three calls that must change nothing: an owner with equal content but another pointer, an id
  // that is not listed, and a title equal to the current one. Each job is joined so that its
  // effect would be visible by the comparison.
  repo->titleSaved(ownerOf(kAda), "a", "Other owner")->join();
  repo->titleSaved(owner, "zz", "Unlisted")->join();
  repo->titleSaved(owner, "a", "name a")->join();
  EXPECT_EQ(snapshot().revision, before);
  repo->titleSaved(owner, "a", "Saved")->join();
  EXPECT_EQ(snapshot().revision, before + 1);
  EXPECT_EQ(snapshot().entries[0].row.name, "Saved");
  EXPECT_TRUE(directory->callsNow().empty());
}

// --- deletion ---------------------------------------------------------------------------------

TEST_F(ConversationListMutationThreads, DeletionHidesFirstThenRecordsTheReceiptWithItsWindow) {
  directory->writeGate.open.set(false);
  // Runs as a task because the deletion blocks at the gate while this thread looks at the state in
  // between.
  inTask([&] { repo->deleteConversation("a"); });
  directory->writeGate.awaitEntered(1);
  auto hidden = snapshot();
  EXPECT_EQ(idsOf(hidden.entries), (std::vector<std::string>{"b"}));
  ASSERT_TRUE(hidden.deleted.contains("a"));
  EXPECT_FALSE(hidden.deleted.at("a").receipt.has_value());
  // Until a receipt exists the window has no end: with the largest possible time, the record
  // cannot come due while the backend call is still running.
  EXPECT_EQ(hidden.deleted.at("a").undoUntil, std::numeric_limits<std::int64_t>::max());

  now = 5'000;  // the window counts from the recording, not from the request
  directory->writeGate.open.set(true);
  auto done = platform::withTimeout(10s, [&] {
    return repo->projection().waitUntil([](const Projection& p) {
      return p.deleted.contains("a") && p.deleted.at("a").receipt.has_value();
    });
  });
  // The window is 8000 ms, counted from the clock at recording: 5000 + 8000 = 13000. Counted from
  // the request it would have been 9000.
  EXPECT_EQ(done.deleted.at("a").undoUntil, 13'000);
  EXPECT_EQ(idsOf(done.entries), (std::vector<std::string>{"b"}));

  auto before = snapshot().revision;
  // The hidden conversation is no longer among the entries, so deleting it again finds nothing.
  // The existing record with its receipt stays as it was.
  expectFailure<platform::NoSuchElementError>([&] { repo->deleteConversation("a"); },
                                              "Collection contains no element matching the predicate.");
  EXPECT_EQ(snapshot().revision, before + 1);
  EXPECT_EQ(snapshot().deleted, done.deleted);
}

TEST_F(ConversationListMutationsTest, FailedOrForeignDeletionComesBackAtTheEnd) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::optional<ConversationDeleteReceipt> receipt;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"backend failure", std::make_exception_ptr(platform::IoError("down")), std::nullopt, "down"},
      {"receipt of another space", nullptr, ConversationDeleteReceipt{"ada", "f-1", "a", "op", 2}, "Check failed."},
      {"receipt of another conversation", nullptr, ConversationDeleteReceipt{"ada", "p-ada", "b", "op", 2},
       "Check failed."},
      {"receipt of another account", nullptr, ConversationDeleteReceipt{"bob", "p-ada", "a", "op", 2}, "Check failed."},
  };
  // Every case takes the first entry and gets it back at the end, so the list turns by one each
  // time. The id is therefore read from the current snapshot and not fixed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null failure lets the backend call succeed; the case then fails on the receipt that comes
    // back.
    directory->failure = c.failure;
    directory->receipt = c.receipt;
    auto before = snapshot();
    try {
      repo->deleteConversation(before.entries.front().row.id);
      ADD_FAILURE() << "expected a failure";
    } catch (const std::exception& error) {
      EXPECT_EQ(platform::messageOf(error).value_or(""), c.message);
    }
    auto after = snapshot();
    EXPECT_EQ(after.entries.back(), before.entries.front());
    EXPECT_EQ(after.entries.size(), before.entries.size());
    EXPECT_TRUE(after.deleted.empty());
    // Three raises in all for a deletion that is hidden and then put back, against one for a
    // deletion that finds no entry.
    EXPECT_EQ(after.revision, before.revision + 3);
  }
}

TEST_F(ConversationListMutationThreads, CallerCancelledDuringTheBackendDeleteIsRolledBack) {
  directory->writeGate.open.set(false);
  auto job = inTask([&] { repo->deleteConversation("a"); });
  // The write must be parked before the failure is set and the job cancelled, so that the
  // cancellation falls in the middle of the backend call.
  directory->writeGate.awaitEntered(1);
  // The backend call is not cancellable here; it fails with the cancellation of its caller.
  directory->failure = std::make_exception_ptr(platform::CancellationError("caller gone"));
  job->cancel();
  directory->writeGate.open.set(true);
  job->join();
  // A cancelled caller gets the same rollback as a failed one: the entry returns at the end and no
  // record is left.
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(snapshot().deleted.empty());
}

TEST_F(ConversationListMutationsTest, UndoRestoresWithTheReceiptRevisionWhateverTheClock) {
  // Undo needs a recorded receipt, and nothing has been deleted yet.
  expectFailure<platform::IllegalArgumentError>([&] { repo->undoDeleteConversation("a"); },
                                                "Required value was null.");
  repo->deleteConversation("a");
  // The window ended at 1000 + 8000 = 9000, yet undo still goes to the backend. The list does not
  // compare the clock here; whether it is too late is for the backend to say.
  now = 1'000'000;  // long after the window
  repo->undoDeleteConversation("a");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(snapshot().entries.back().recordRevision, 9);
  EXPECT_TRUE(snapshot().deleted.empty());
  EXPECT_EQ(directory->callsNow(), (std::vector<std::string>{"delete a", "undo op-a"}));

  repo->deleteConversation("b");
  // Set after the deletion, because the deletion's own write would otherwise have used it up.
  directory->failure = std::make_exception_ptr(platform::IoError("too late"));
  EXPECT_THROW(repo->undoDeleteConversation("b"), platform::IoError);
  // A failed undo changes nothing: the record stays and the conversation remains hidden.
  EXPECT_TRUE(snapshot().deleted.contains("b"));
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a"}));
}

TEST_F(ConversationListMutationsTest, FinalizeDropsRecordsDueNowKeepsLaterOnesAndReadsAfter) {
  now = 0;
  repo->deleteConversation("a");  // undoUntil 8000
  now = 1;
  repo->deleteConversation("b");  // undoUntil 8001
  // A record is due once its end is not later than now: 8000 is due at 8000, while 8001 is kept
  // for another millisecond.
  now = 8'000;
  {
    std::lock_guard lock(directory->mutex);
    directory->directory.entries = {entry("b")};  // the backend still lists b until it is final
  }
  // Compared as a difference, since the first load has already read the list.
  auto reads = directory->listCalls.load();
  repo->finalizeExpiredDeletes();
  EXPECT_FALSE(snapshot().deleted.contains("a"));
  EXPECT_TRUE(snapshot().deleted.contains("b"));
  EXPECT_EQ(directory->listCalls.load(), reads + 1);
  EXPECT_EQ(listedIds(), std::vector<std::string>{}) << "the read leaves out what is still recorded";

  repo->finalizeExpiredDeletes();
  EXPECT_EQ(directory->listCalls.load(), reads + 2) << "reads again even when nothing was dropped";
  expectFailure<platform::IllegalArgumentError>([&] { repo->undoDeleteConversation("a"); },
                                                "Required value was null.");
}

}  // namespace
}  // namespace vorla::chat::conversation_list_mutations_test
