// The façade over a scripted list: items joined with the activity inputs, the offline rules
// of fetching and the one warning line per failure.

#include "shared/chat/conversation/conversation_repo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace vorla::chat::conversation_repo_test {
namespace {

using namespace std::chrono_literals;
using Row = IConversationService::Row;
using Ids = std::set<std::string>;

// The name is derived from the id, so a mixed-up row shows in the comparison. The revision is left
// alone here, and the one test that needs it sets it.
Row row(const std::string& id) {
  Row r;
  r.id = id;
  r.name = "name " + id;
  r.lastActivityAt = "2024-01-01T00:00:00Z";
  return r;
}

// Every call that reads or changes the list goes through call(), where a test can make it throw or
// block. The streams do not, so rows and syncing state can be observed without being counted.
class ScriptedList final : public IConversationListRepo {
 public:
  platform::MutableStateStream<platform::SharedVector<Row>> rows{{}};
  platform::MutableStateStream<bool> syncing{false};
  // Not protected against concurrent use, so tests replace it only while no call is running.
  std::function<void()> onCall = [] {};
  // Atomic because some tests watch it from one thread while a call is held in another.
  std::atomic<int> calls{0};
  std::atomic<bool> readCancelled{false};

  platform::StateStream<platform::SharedVector<Row>> conversations() const override { return rows.asStateStream(); }
  platform::StateStream<bool> isSyncing() const override { return syncing.asStateStream(); }
  std::string createConversation(bool, const std::optional<std::string>& id) override {
    call();
    return id.value_or("new");
  }
  void deleteConversation(const std::string&) override { call(); }
  std::vector<Row> fetchConversations() override {
    try {
      call();
    } catch (const platform::CancellationError&) {
      // Notes that the cancellation arrived inside the read, then throws it on. Swallowing it
      // would make a cancelled read look like one that succeeded.
      readCancelled = true;
      throw;
    }
    return rows.value().toVector();
  }
  void finalizeExpiredDeletes() override { call(); }
  platform::Flow<platform::SharedVector<Row>> observeConversationPage(std::int32_t limit) const override {
    // Checked when the page is asked for, not when its flow is collected. Otherwise the limit has
    // no effect here, and the flow gives all rows.
    if (limit <= 0) throw platform::IllegalArgumentError("Failed requirement.");
    return rows.asFlow();
  }
  void renameConversation(const std::string&, const std::string&) override { call(); }
  void setConversationPinned(const std::string&, bool) override { call(); }
  void titleRegenerated(const std::string&, const std::string&) override { call(); }
  void undoDeleteConversation(const std::string&) override { call(); }

 private:
  void call() {
    // Counts before running the script, so a call blocked in onCall is already visible. Tests that
    // wait for a held call depend on this order.
    ++calls;
    onCall();
  }
};

class ConversationRepoTest : public ::testing::Test {
 protected:
  // This body runs before any member is destroyed, so the jobs in the scope are stopped and
  // finished while the streams and the list they use still exist.
  ~ConversationRepoTest() override {
    scope.cancel();
    scope.join();
  }

  // Runs `call` and returns the console lines it wrote.
  template <class F>
  std::string logOf(F call) {
    ::testing::internal::CaptureStderr();
    // No exception may escape from here, because the capture would stay open and the next one
    // would fail. Calls expected to throw are wrapped in EXPECT_THROW by the tests.
    call();
    return ::testing::internal::GetCapturedStderr();
  }

  // The list, scope and streams have to stay above repo: members are initialised in order of
  // declaration, and repo is built from them.
  std::shared_ptr<ScriptedList> list = std::make_shared<ScriptedList>();
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<std::map<std::string, std::string>> origins{{}};
  // Empty means that nothing has been emitted yet, which is different from an empty set, the
  // statement that no conversation is replying.
  platform::MutableStateStream<std::optional<Ids>> replying{std::nullopt};
  platform::MutableStateStream<std::optional<Ids>> undelivered{std::nullopt};
  // Two levels: the outer one is empty until something is emitted, and the inner one is empty when
  // the emitted answer is that there is no document.
  platform::MutableStateStream<std::optional<std::optional<ConversationReadDoc>>> read{std::nullopt};
  platform::MutableStateStream<bool> online{true};

  // A stream that emits only once its source holds a value.
  template <class T>
  static platform::Flow<T> once(const platform::MutableStateStream<std::optional<T>>& source) {
    // The filter drops the state in which nothing was set, and the map takes off the outer
    // optional. For the read markers an inner empty value therefore still passes through.
    return platform::map(platform::filter(source.asFlow(), [](const std::optional<T>& v) { return v.has_value(); }),
                         [](const std::optional<T>& v) { return *v; });
  }

  // The optional conversationRead is left out, so deletions through this repo mark nothing as
  // read. The last test builds its own repo with it.
  ConversationRepo repo{ConversationRepo::Collaborators{.conversationList = list,
                                                        .scope = scope,
                                                        .agentOrigins = origins.asStateStream(),
                                                        .replying = once(replying),
                                                        .undelivered = once(undelivered),
                                                        .readState = once(read),
                                                        .isOnline = online.asStateStream()}};
};

// Cases that race a held call against the test thread.
using ConversationRepoThreads = ConversationRepoTest;

TEST_F(ConversationRepoTest, ItemsWaitForAllFourInputsAndFollowEachOfThem) {
  // Rows, replying and undelivered get their values while the read markers stay unset, so a single
  // missing input holds back all items.
  list->rows.set({row("a"), row("b")});
  replying.set(Ids{});
  undelivered.set(Ids{});
  // Gives a wrong early emission time to show up. An immediate check could pass merely because the
  // joining had not run yet.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(repo.conversations().value().empty()) << "the read markers have not emitted yet";

  // Emits the answer that no document exists. That counts as a value and completes the inputs.
  read.set(std::optional<ConversationReadDoc>{});
  // Items are joined in the background, so the test waits for them. The time limit turns an item
  // list that never comes into a failure instead of a hang.
  auto items = platform::withTimeout(10s, [&] {
    return repo.conversations().waitUntil([](const auto& shown) { return shown.size() == 2; });
  });
  EXPECT_EQ(items[0].id, "a");
  EXPECT_EQ(items[0].name, "name a");

  // Only this input changes, and the items follow without new rows. The wait looks at row "b", the
  // one named in the set.
  replying.set(Ids{"b"});
  platform::withTimeout(10s, [&] {
    repo.conversations().waitUntil(
        [](const auto& shown) { return shown.size() == 2 && shown[1].activity == model::ThreadActivity::REPLYING; });
  });

  // Takes the first value of the page flow and stops collecting, which shows that pages carry the
  // same activity as the full list.
  auto page = platform::withTimeout(10s, [&] { return platform::first(repo.conversationPage(5)); });
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[1].activity, model::ThreadActivity::REPLYING);
  EXPECT_EQ(repo.isSyncing().value(), false);
}

TEST_F(ConversationRepoTest, PageOfNoRowsFailsAtOnceUnlogged) {
  // A wrong argument is the caller's mistake and is thrown back to it, not turned into a warning
  // and a failure result.
  auto log = logOf([&] { EXPECT_THROW(repo.conversationPage(0), platform::IllegalArgumentError); });
  EXPECT_EQ(log, "");
}

TEST_F(ConversationRepoTest, OfflineFetchCallsNothingAndLogsNothing) {
  online.set(false);
  auto log = logOf([&] { repo.fetchConversations(); });
  // The fetch ends before it reaches the list. Being offline is an expected state, so it leaves no
  // warning either.
  EXPECT_EQ(list->calls.load(), 0);
  EXPECT_EQ(log, "");
}

TEST_F(ConversationRepoThreads, GoingOfflineDuringAFetchCancelsTheRead) {
  // Nothing ever sets this stream, so a call waiting on it can end only by cancellation.
  platform::MutableStateStream<bool> never{false};
  list->onCall = [&] { never.waitUntil([](bool v) { return v; }); };
  std::string log;
  // Goes offline only once the read is held. Doing so earlier would skip the read altogether,
  // which is the case of the test before.
  std::thread offline([&] {
    platform::withTimeout(10s, [&] {
      while (list->calls.load() == 0) platform::delay(1ms);
    });
    online.set(false);
  });
  // The fetch returns normally: the cancellation reaches the read but is not passed on to the
  // caller, and it is not logged as a failure.
  log = logOf([&] { platform::withTimeout(10s, [&] { repo.fetchConversations(); }); });
  offline.join();
  EXPECT_TRUE(list->readCancelled.load());
  EXPECT_EQ(log, "");
}

TEST_F(ConversationRepoTest, FailuresBecomeOneWarningAndTheFailureResult) {
  // Every call to the list now fails. The log line is expected to name only the type of the error,
  // so the text "backend down" must not follow the prefix.
  list->onCall = [] { throw platform::IoError("backend down"); };
  struct Case {
    const char* prefix;
    // The calls with a result check for false inside the lambda. The fetch and the finalizing
    // return nothing, so for them it is enough that no exception comes out.
    std::function<void(ConversationRepo&)> call;
  };
  const std::vector<Case> cases = {
      {"Failed to fetch conversations: ", [](ConversationRepo& r) { r.fetchConversations(); }},
      {"Failed to rename conversation: ", [](ConversationRepo& r) { EXPECT_FALSE(r.renameConversation("a", "x")); }},
      {"Failed to clear a rename after regenerating a title: ",
       [](ConversationRepo& r) { EXPECT_FALSE(r.titleRegenerated("a", "t")); }},
      {"Failed to update conversation pin: ", [](ConversationRepo& r) { EXPECT_FALSE(r.setConversationPinned("a", true)); }},
      {"Failed to delete conversation: ", [](ConversationRepo& r) { EXPECT_FALSE(r.deleteConversation("a")); }},
      {"Failed to undo conversation deletion: ",
       [](ConversationRepo& r) { EXPECT_FALSE(r.undoDeleteConversation("a")); }},
      {"Failed to finalize conversation deletion: ", [](ConversationRepo& r) { r.finalizeExpiredDeletes(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto log = logOf([&] { c.call(repo); });
    EXPECT_NE(log.find(std::string("[WARNING] [ConversationRepo] ") + c.prefix + "IoError\n"), std::string::npos)
        << log;
    // The search alone would accept additional lines; counting the line ends proves that each
    // failure is reported once.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  }
  // With the failure gone, the same calls return true, so the false above came from the error and
  // not from the arguments.
  list->onCall = [] {};
  EXPECT_TRUE(repo.deleteConversation("a"));
  EXPECT_TRUE(repo.renameConversation("a", "x"));
  EXPECT_TRUE(repo.setConversationPinned("a", false));
  EXPECT_TRUE(repo.titleRegenerated("a", "t"));
  EXPECT_TRUE(repo.undoDeleteConversation("a"));
}

TEST_F(ConversationRepoThreads, AnInnerCancellationIsLoggedTheCallersOwnIsNot) {
  // The list throws a cancellation although nobody cancelled the caller. For the caller that is an
  // operation that failed, so it gets false and a warning.
  list->onCall = [] { throw platform::CancellationError("Conversation owner changed"); };
  auto log = logOf([&] { EXPECT_FALSE(repo.deleteConversation("a")); });
  EXPECT_NE(log.find("[ConversationRepo] Failed to delete conversation: CancellationError"), std::string::npos) << log;

  // Starts with a text that no call returns, so the empty result below must have been assigned by
  // createConversation.
  std::optional<std::string> created = "unset";
  log = logOf([&] { created = repo.createConversation(false, std::nullopt); });
  EXPECT_EQ(created, std::nullopt);
  EXPECT_NE(log.find("[WARNING] [ConversationRepo] Conversation creation was cancelled\n"), std::string::npos) << log;

  // Unlike the cancellation, an argument error of a creation is thrown on to the caller, which can
  // act on its message.
  list->onCall = [] { throw platform::IllegalArgumentError("Unlock your account first"); };
  EXPECT_THROW(repo.createConversation(false, std::nullopt), platform::IllegalArgumentError);

  // The caller's own cancellation reaches it, unlogged.
  platform::MutableStateStream<bool> never{false};
  list->onCall = [&] { never.waitUntil([](bool v) { return v; }); };
  std::atomic<bool> cancelledThrough{false};
  log = logOf([&] {
    auto job = scope.launch([&] {
      try {
        repo.renameConversation("a", "x");
      } catch (const platform::CancellationError&) {
        // Notes that the cancellation came out of renameConversation, then throws it on so that
        // the job ends as cancelled.
        cancelledThrough = true;
        throw;
      }
    });
    // Three calls were made above, one deletion and two creations, so the fourth is the rename and
    // it is now held. Cancelling earlier could stop the job before it reached the list.
    platform::withTimeout(10s, [&] {
      while (list->calls.load() < 4) platform::delay(1ms);
    });
    job->cancel();
    // The job has to be over before its flag is read and before the captured log is closed.
    job->join();
  });
  EXPECT_TRUE(cancelledThrough.load());
  EXPECT_EQ(log, "");
}

// The read markers of a facade, as the chat marks them.
class RecordedReadMarks final : public IConversationReadRepo {
 public:
  platform::MutableStateStream<std::optional<ConversationReadDoc>> doc{std::nullopt};
  // Keeps marks in call order with nothing merged, so a repeated or needless mark makes the
  // comparison fail.
  std::vector<std::pair<std::string, std::int64_t>> marked;

  platform::StateStream<std::optional<ConversationReadDoc>> state() const override { return doc.asStateStream(); }
  void markSeen(const std::string& conversationId, std::int64_t revision) override {
    marked.emplace_back(conversationId, revision);
  }
};

// A deletion moves the conversation's revision one step on (its undo brings that root back):
// a chat read up to its listed revision, or beyond it, is marked read one step further; one not
// read, or whose deletion failed, is left as it was.
TEST_F(ConversationRepoTest, ADeletedChatThatWasReadIsMarkedReadOneStepOn) {
  using Marks = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    const char* name;
    std::optional<std::int64_t> listed;  // the row's revision
    std::optional<std::int64_t> mark;    // the read mark of the chat; absent: none
    bool docKnown;
    bool deletes;
    Marks marked;
  };
  // The new mark is one step beyond the old mark, not beyond the listed revision: listed 4 with
  // mark 6 gives 7. With mark 3 the chat has something unread at 4, and marking it would hide
  // that.
  const Case cases[] = {
      {"read at the listed revision", 4, 4, true, true, {{"a", 5}}},
      {"read beyond a listed revision behind", 4, 6, true, true, {{"a", 7}}},
      {"not read since", 4, 3, true, true, {}},
      {"no mark (the baseline decides, which a deletion leaves)", 4, std::nullopt, true, true, {}},
      {"no read markers known", 4, std::nullopt, false, true, {}},
      {"a row without a revision", std::nullopt, 4, true, true, {}},
      {"the deletion failed", 4, 4, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto marks = std::make_shared<RecordedReadMarks>();
    // When the document is unknown the stream stays empty, which is not the same as a known
    // document without a mark for "a".
    if (c.docKnown) {
      ConversationReadDoc doc;
      doc.baselineAtMs = 1;
      if (c.mark) doc.seen.put("a", *c.mark);
      // A mark for another chat, so that a lookup under the wrong id would show up as a mark where
      // none is expected.
      doc.seen.put("b", 9);
      marks->doc.set(doc);
    }
    Row a = row("a");
    a.revision = c.listed;
    list->rows.set({a, row("b")});
    list->onCall = [&] {
      if (!c.deletes) throw platform::IoError("backend down");
    };
    // One repo for each case, with that case's own read marks. The readState stream is never set
    // here, so the joined items stay empty and the listed revision has to come from the list's
    // rows.
    ConversationRepo marking{ConversationRepo::Collaborators{.conversationList = list,
                                                             .scope = scope,
                                                             .agentOrigins = origins.asStateStream(),
                                                             .replying = once(replying),
                                                             .undelivered = once(undelivered),
                                                             .readState = once(read),
                                                             .isOnline = online.asStateStream(),
                                                             .conversationRead = marks}};
    EXPECT_EQ(marking.deleteConversation("a"), c.deletes);
    // Compared after the deletion returned, so the mark has to be set within the call. A failed
    // deletion leaves the revision where it was, and the list of marks has to stay empty.
    EXPECT_EQ(marks->marked, c.marked);
  }
}

}  // namespace
}  // namespace vorla::chat::conversation_repo_test
