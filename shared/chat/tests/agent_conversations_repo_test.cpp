/*
 * Tests the repository that learns which conversations an agent made, using a scripted reader of
 * origins, a real settings file in a temporary folder and a store wrapper that counts saves. A
 * test scripts the reader, publishes rows and account access through state streams and lets the
 * repository follow them on the fixture's scope. That work runs beside the test, so the tests wait
 * on the streams of reads, saves or origins before they check results. Stored marks are mostly
 * compared as exact JSON text, so the order of entries matters too.
 */
#include "shared/chat/conversation/agent_conversations_repo.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::chat::agent_conversations_repo_test {
namespace {

using namespace std::chrono_literals;
using conversation_origin::Agent;
using conversation_origin::Unknown;
using Row = model::dto::ConversationListRow;

constexpr const char* kAda = "a0000000-0000-4000-8000-00000000000a";
constexpr const char* kBob = "b0000000-0000-4000-8000-00000000000b";
constexpr const char* kLink = "5e000000-0000-4000-8000-000000000001";
constexpr const char* kOtherLink = "5e000000-0000-4000-8000-000000000002";

std::string conversation(int n) { return "c" + std::to_string(n); }

// The times are ISO 8601 texts in UTC and of equal length, so their text order is also their time
// order.
Row row(int n, const std::string& lastActivityAt, bool shared = false) {
  Row out;
  out.id = conversation(n);
  out.lastActivityAt = lastActivityAt;
  out.isShared = shared;
  return out;
}

// The space id is derived from the account id, which lets FakeOriginRecords check that a read
// pairs an account with its own space.
account::AccountAccessStatePtr ready(const std::string& accountId) {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, "key", "space-of-" + accountId});
}

// The ten seconds are a bound, not a pause: the wait returns as soon as the predicate holds, and a
// state that never comes fails the test instead of hanging it.
template <class T, class Pred>
T waitFor(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(10s, [&] { return stream.waitUntil(pred); });
}

// A gate a read parks at until the test opens it.
struct Gate {
  // Open from the start, so pass() only counts the entry unless a test closes the gate first.
  platform::MutableStateStream<bool> open{true};
  platform::MutableStateStream<int> entered{0};
  void pass() {
    // Counted before waiting, so a test that sees `entered` reach 2 knows that two reads have
    // arrived, even while both are parked.
    entered.update([](int n) { return n + 1; });
    open.waitUntil([](bool isOpen) { return isOpen; });
  }
};

// Origins per conversation (none by default), a failure where scripted; every read is logged
// as "account conversation".
class FakeOriginRecords final : public IConversationOriginRecords {
 public:
  std::vector<ConversationOrigin> origins(const std::string& accountId, const std::string& personalSpaceId,
                                          const std::string& conversationId) override {
    EXPECT_EQ(personalSpaceId, "space-of-" + accountId);
    std::vector<ConversationOrigin> answer;
    bool fails = false;
    Gate* gate = nullptr;
    {
      // The script is copied out and the lock released before the gate. A read parked with the
      // lock held would keep every other read from reaching the gate, and the account switch test
      // needs two there at once.
      std::lock_guard lock(mutex);
      if (auto it = byConversation.find(conversationId); it != byConversation.end()) answer = it->second;
      fails = failing.count(conversationId) != 0;
      if (gated == conversationId) gate = &this->gate;
    }
    if (gate != nullptr) gate->pass();
    // Logged after the gate and before the failure: a parked read is missing from the log until it
    // is let through, while a failing read counts like any other.
    reads.update([&](std::vector<std::string> log) {
      log.push_back(accountId + " " + conversationId);
      return log;
    });
    if (fails) throw platform::IoError("offline");
    return answer;
  }
  int readsOf(const std::string& conversationId) const { return count(reads.value(), conversationId); }
  static int count(const std::vector<std::string>& log, const std::string& conversationId) {
    int n = 0;
    // The space in front ties the match to the start of the entry's conversation part.
    for (const auto& entry : log) n += entry.ends_with(" " + conversationId) ? 1 : 0;
    return n;
  }

  std::mutex mutex;
  std::map<std::string, std::vector<ConversationOrigin>> byConversation;
  std::set<std::string> failing;
  std::string gated;
  Gate gate;
  platform::MutableStateStream<std::vector<std::string>> reads{{}};
};

// Counts the saves of the settings store behind it.
class CountingStore final : public IConversationOriginStore {
 public:
  explicit CountingStore(std::shared_ptr<IConversationOriginStore> inner) : inner_(std::move(inner)) {}
  void clear(const std::string& accountId) override { inner_->clear(accountId); }
  ConversationOriginMarks load(const std::string& accountId) override { return inner_->load(accountId); }
  void save(const std::string& accountId, const ConversationOriginMarks& marks) override {
    // The inner store saves first, so a test woken by the new count finds the text already in the
    // settings.
    inner_->save(accountId, marks);
    saves.update([](int n) { return n + 1; });
  }
  platform::MutableStateStream<int> saves{0};

 private:
  std::shared_ptr<IConversationOriginStore> inner_;
};

// Ada's access is ready and the list of rows is empty from the start. Nothing is read for a list
// until a test calls follow(), so a test can also question the repository directly.
class AgentConversationsRepoTest : public ::testing::Test {
 protected:
  AgentConversationsRepoTest() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and it gives each
    // test a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-origins-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    settings = platform::SettingsStore::openFile(folder / "settings.json");
    store = std::make_shared<CountingStore>(std::make_shared<SettingsConversationOriginStore>(settings));
    repo = std::make_unique<AgentConversationsRepo>(records, access.asStateStream(), store);
  }
  ~AgentConversationsRepoTest() override {
    // The order matters: the follower runs on this scope and uses the repository, so it must have
    // ended before the repository is destroyed, and the folder goes last, when no follower can
    // still write to it.
    scope.cancel();
    scope.job()->joinNonCancellable();
    repo.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void follow() { repo->follow(rows.asStateStream(), scope); }
  std::optional<std::string> stored(const std::string& accountId = kAda) {
    return settings->getString(std::string("conversationOrigins.") + accountId);
  }
  // The count is the total since the fixture was built, not a number of further saves, and it
  // includes saves a test makes through `store` itself.
  void waitForSaves(int count) {
    waitFor(store->saves.asStateStream(), [&](int n) { return n >= count; });
  }
  void waitForReads(const std::string& conversationId, int count) {
    waitFor(records->reads.asStateStream(), [&](const std::vector<std::string>& log) { return FakeOriginRecords::count(log, conversationId) >= count; });
  }

  std::filesystem::path folder;
  std::shared_ptr<platform::SettingsStore> settings;
  std::shared_ptr<FakeOriginRecords> records = std::make_shared<FakeOriginRecords>();
  std::shared_ptr<CountingStore> store;
  platform::MutableStateStream<account::AccountAccessStatePtr> access{ready(kAda)};
  platform::MutableStateStream<platform::SharedVector<Row>> rows{{}};
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<AgentConversationsRepo> repo;
};

TEST_F(AgentConversationsRepoTest, AnAgentMadeConversationIsStoredAndNeverReadAgain) {
  records->byConversation[conversation(1)] = {Agent{kLink}};
  rows.set({row(1, "2026-01-01T10:00:00Z")});
  follow();
  waitFor(repo->origins(), [](const AgentOrigins& o) { return o == AgentOrigins{{conversation(1), kLink}}; });
  waitForSaves(1);
  // An agent's conversation is stored with its link id and without an activity time, so the later
  // change of c1's time gives no reason to read it again.
  EXPECT_EQ(stored(), std::string(R"({"agents":{"c1":")") + kLink + R"("},"checked":{}})");

  // A later list, with the conversation changed, reads only the new one.
  rows.set({row(1, "2026-01-02T10:00:00Z"), row(2, "2026-01-01T09:00:00Z")});
  waitForReads(conversation(2), 1);
  waitForSaves(2);
  EXPECT_EQ(records->readsOf(conversation(1)), 1);
  // No origins are scripted for c2, so it goes under "checked" with the activity time its row had.
  EXPECT_EQ(stored(), std::string(R"({"agents":{"c1":")") + kLink +
                          R"("},"checked":{"c2":"2026-01-01T09:00:00Z"}})");
}

TEST_F(AgentConversationsRepoTest, TheFoundLinkIdIsTheOneDistinctAgent) {
  struct Case {
    std::vector<ConversationOrigin> origins;
    std::optional<std::string> found;
  };
  // The same link twice is one agent and gives that link, and an unknown origin beside it changes
  // nothing. Two different links give the empty text, as does an unknown origin alone. No origins
  // at all give none.
  const std::vector<Case> cases = {
      {{Agent{kLink}, Agent{kLink}}, kLink},
      {{Unknown{}, Agent{kLink}}, kLink},
      {{Agent{kLink}, Agent{kOtherLink}}, ""},
      {{Unknown{}}, ""},
      {{}, std::nullopt},
  };
  AgentOrigins expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string id = conversation(static_cast<int>(i) + 1);
    records->byConversation[id] = cases[i].origins;
    EXPECT_EQ(repo->originOf(id), cases[i].found);
    // The empty text is a mark too, so four of the five cases appear in the origins and only the
    // last is left out.
    if (cases[i].found) expected.put(id, *cases[i].found);
  }
  EXPECT_EQ(repo->origins().value(), expected);
  // Found through originOf without origins, a conversation stays unknown: it is read again.
  EXPECT_EQ(repo->originOf(conversation(5)), std::nullopt);
  // One read came from the loop and one from the question just above.
  EXPECT_EQ(records->readsOf(conversation(5)), 2);
  // Known ones are answered from the marks.
  EXPECT_EQ(repo->originOf(conversation(3)), "");
  EXPECT_EQ(records->readsOf(conversation(3)), 1);
  // No list is followed in this test, so there is no activity time to store for c5 and "checked"
  // stays empty.
  EXPECT_EQ(SettingsConversationOriginStore::decode(*stored()).checked.size(), 0u);
}

TEST_F(AgentConversationsRepoTest, ConversationsWithoutOriginsAreReadNewestFirstAndAgainOnlyOnceChanged) {
  // c3 and c5 tie at 09:00 and are expected in list order. c4 is the newest of all but shared, so
  // it must not show up among the reads.
  rows.set({row(1, "2026-01-01T08:00:00Z"), row(2, "2026-01-01T10:00:00Z"), row(3, "2026-01-01T09:00:00Z"),
            row(4, "2026-01-01T11:00:00Z", true), row(5, "2026-01-01T09:00:00Z")});
  follow();
  // Each of the four unshared rows brings one save, so the fourth save means the whole list has
  // been worked through.
  waitForSaves(4);
  EXPECT_EQ(records->reads.value(), (std::vector<std::string>{std::string(kAda) + " c2", std::string(kAda) + " c3",
                                                              std::string(kAda) + " c5", std::string(kAda) + " c1"}));
  // The entries stand in the order they were read, c2, c3, c5, c1, and not in list order.
  EXPECT_EQ(stored(), R"({"agents":{},"checked":{"c2":"2026-01-01T10:00:00Z","c3":"2026-01-01T09:00:00Z",)"
                      R"("c5":"2026-01-01T09:00:00Z","c1":"2026-01-01T08:00:00Z"}})");
  // A checked conversation answers without a read.
  EXPECT_EQ(repo->originOf(conversation(1)), std::nullopt);

  // Only the conversation whose last activity changed is read again; it now has an origin.
  records->byConversation[conversation(3)] = {Agent{kLink}};
  // Only c3 moves, from 09:00 to 12:00. The other times still equal the stored ones, so those
  // checks stay valid.
  rows.set({row(1, "2026-01-01T08:00:00Z"), row(2, "2026-01-01T10:00:00Z"), row(3, "2026-01-01T12:00:00Z"),
            row(4, "2026-01-01T11:00:00Z", true), row(5, "2026-01-01T09:00:00Z")});
  waitFor(repo->origins(), [](const AgentOrigins& o) { return o.contains(conversation(3)); });
  // Four reads came from the first list and one from the changed c3.
  EXPECT_EQ(records->reads.value().size(), 5u);
  EXPECT_EQ(records->readsOf(conversation(4)), 0) << "a family conversation is never read";
  // c3 has left "checked" on entering "agents", so it is not kept in both.
  EXPECT_EQ(stored(), std::string(R"({"agents":{"c3":")") + kLink +
                          R"("},"checked":{"c2":"2026-01-01T10:00:00Z","c5":"2026-01-01T09:00:00Z",)"
                          R"("c1":"2026-01-01T08:00:00Z"}})");
}

TEST_F(AgentConversationsRepoTest, AFailedReadStoresNothingAndIsRetriedAtTheNextEmission) {
  records->failing.insert(conversation(1));
  rows.set({row(1, "2026-01-01T10:00:00Z")});
  follow();
  // The fake logs a read before it throws, so this wait is met by the failed attempt.
  waitForReads(conversation(1), 1);
  records->failing.clear();
  records->byConversation[conversation(1)] = {Agent{kLink}};
  // c1 has the same time as before. Adding c2 makes the list a new value, and c1 is read again
  // because its failure left no mark.
  rows.set({row(1, "2026-01-01T10:00:00Z"), row(2, "2026-01-01T09:00:00Z")});
  // One save is for c1 and one for c2; the failed read added none.
  waitForSaves(2);
  EXPECT_EQ(records->readsOf(conversation(1)), 2);
  EXPECT_EQ(repo->origins().value(), (AgentOrigins{{conversation(1), kLink}}));
}

TEST(SettingsConversationOriginStoreTest, StoredTextsAreReadLeniently) {
  struct Case {
    const char* text;
    ConversationOriginMarks marks;
  };
  // The two halves are read independently: an array in place of "agents" loses that half but keeps
  // "checked". Inside a half, a value that is not text, such as 5 or null, drops only its own
  // entry. An empty text is a valid value, and neither the order of the halves nor an extra key
  // matters.
  const std::vector<Case> cases = {
      {"not json", {}},
      {"[1]", {}},
      {R"({"agents":["c1"],"checked":{"c2":"t"}})", {{}, {{"c2", "t"}}}},
      {R"({"agents":{"c1":"L","c2":5,"c3":null},"checked":"c2"})", {{{"c1", "L"}}, {}}},
      {R"({"checked":{"c2":"t"},"agents":{"c1":""},"other":1})", {{{"c1", ""}}, {{"c2", "t"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingsConversationOriginStore::decode(c.text), c.marks);
  }
  EXPECT_EQ(SettingsConversationOriginStore::encode({}), R"({"agents":{},"checked":{}})");
  // Entries are written in insertion order, so c2 stays ahead of c1.
  EXPECT_EQ(SettingsConversationOriginStore::encode({{{"c2", "L"}, {"c1", ""}}, {{"c3", "t"}}}),
            R"({"agents":{"c2":"L","c1":""},"checked":{"c3":"t"}})");
}

TEST_F(AgentConversationsRepoTest, NotJsonStoredMakesEveryConversationDue) {
  // Written straight to the settings and not through `store`, so it is not counted, and the two
  // saves awaited below are the follower's.
  settings->putString(std::string("conversationOrigins.") + kAda, "not json");
  rows.set({row(1, "2026-01-01T10:00:00Z"), row(2, "2026-01-01T09:00:00Z")});
  follow();
  waitForSaves(2);
  EXPECT_EQ(records->reads.value().size(), 2u);
}

// A read that another account's access overtakes is dropped: by the account check for a
// direct question, by cancellation for the follower.
class AgentConversationsThreads : public AgentConversationsRepoTest {};

TEST_F(AgentConversationsThreads, AnAccountSwitchMidReadDropsTheResult) {
  // Bob's stored mark for c9 gives him origins that Ada never had, so seeing them proves that the
  // switch has taken effect.
  store->save(kBob, {{{conversation(9), kOtherLink}}, {}});
  records->byConversation[conversation(1)] = {Agent{kLink}};
  records->gated = conversation(1);
  records->gate.open.set(false);
  // The followed list is still empty, so the first entry at the gate can only be the direct
  // question. The row published after it brings the follower's own read as the second.
  follow();
  const platform::Scope asking = platform::Scope::create();
  auto asked = asking.async([this] { return repo->originOf(conversation(1)); });
  waitFor(records->gate.entered.asStateStream(), [](int n) { return n == 1; });
  rows.set({row(1, "2026-01-01T10:00:00Z")});
  waitFor(records->gate.entered.asStateStream(), [](int n) { return n == 2; });

  access.set(ready(kBob));
  waitFor(repo->origins(), [](const AgentOrigins& o) { return o == AgentOrigins{{conversation(9), kOtherLink}}; });
  // Opened only once Bob's marks are shown, so the answer to Ada's question is certain to arrive
  // under another account.
  records->gate.open.set(true);
  EXPECT_EQ(platform::withTimeout(10s, [&] { return asked.await(); }), std::nullopt);
  // Bob's own read of the same conversation is kept in Bob's marks.
  waitFor(repo->origins(), [](const AgentOrigins& o) {
    return o == AgentOrigins{{conversation(9), kOtherLink}, {conversation(1), kLink}};
  });
  std::vector<std::string> reads = records->reads.value();
  // Sorted because the order in which the released reads reach the log is not fixed.
  std::sort(reads.begin(), reads.end());
  // Ada has one entry, from the direct question. The follower's read for her was cancelled at the
  // gate, before the line that logs it.
  EXPECT_EQ(reads, (std::vector<std::string>{std::string(kAda) + " c1", std::string(kBob) + " c1"}));
  EXPECT_FALSE(stored(kAda).has_value());
}

// The store is written before the origins are shown: each step waits for the origins the
// follower shows, not for a save, so a wait is never met by what was shown before it.
TEST_F(AgentConversationsThreads, SignOutHidesTheOriginsAndForgetDropsThem) {
  const AgentOrigins ours{{conversation(1), kLink}};
  records->byConversation[conversation(1)] = {Agent{kLink}};
  rows.set({row(1, "2026-01-01T10:00:00Z")});
  follow();
  waitFor(repo->origins(), [&](const AgentOrigins& o) { return o == ours; });
  waitForSaves(1);
  access.set(std::make_shared<const model::AccountAccessState>(model::account_access::Revoked{}));
  waitFor(repo->origins(), [](const AgentOrigins& o) { return o.empty(); });
  // Signing out empties what is shown but leaves the stored marks, from which the origins are
  // filled when Ada returns.
  EXPECT_TRUE(stored().has_value());
  // None, although the store still holds the link: without a ready account a question gets no
  // answer from the marks.
  EXPECT_EQ(repo->originOf(conversation(1)), std::nullopt);

  access.set(ready(kAda));
  waitFor(repo->origins(), [&](const AgentOrigins& o) { return o == ours; });
  EXPECT_EQ(records->readsOf(conversation(1)), 1) << "filled from the store";

  // forget() has done its work when it returns, so both checks follow without a wait.
  repo->forget(kAda);
  EXPECT_TRUE(repo->origins().value().empty());
  EXPECT_FALSE(stored().has_value());
}

}  // namespace
}  // namespace vorla::chat::agent_conversations_repo_test
