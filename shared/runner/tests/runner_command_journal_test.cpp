// The command journal's keys, command checks and storage, over a memory keychain, with a
// scripted runner where a command must be sent.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_command_journal_test {
namespace {

using namespace testing;
using Action = RunnerPendingAction;

// The identifiers are written in lower case because the key check accepts only that form; the key
// rules test turns the first one to upper case to show the refusal.
const std::string kConversationA = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";
const std::string kConversationB = "7cd3fa19-8e1b-4c23-9e45-6f708192a3b4";
const std::string kCommand = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";
const std::string kTurn = "9ef51c3b-a03d-4e45-9067-8192a3b4c5d6";
// Generation 1 is a low but valid starting point, since the key rules test shows generation 0
// being refused.
const RunnerConnectionIdentity kIdentity{kAccount, kFamily, kEnrollment, 1, kDeviceKey};

// Changes nothing but the generation, so two results differ in one part of their storage keys and
// can serve as the source and target of a move.
RunnerConnectionIdentity atGeneration(std::int64_t generation) {
  RunnerConnectionIdentity identity = kIdentity;
  identity.generation = generation;
  return identity;
}

// The message of what `fn` throws, "" when it returns.
std::string failureOf(const std::function<void()>& fn) {
  // Only exceptions derived from std::exception are turned into text; anything else passes through
  // and fails the test. An exception with an empty message would look the same as a normal return,
  // so expectations on "" rely on the journal's checks giving a message.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Builds a submit that passes the command check as long as the text and attachment count do. The
// hash stays unset because a submit carrying one is refused. Tests that store two commands pass
// their own command id, so that the two can be told apart.
RunnerPendingCommand submitCommand(std::string text, std::int32_t attachments, std::string conversation = kConversationA,
                                   std::string command = kCommand) {
  RunnerPendingCommand c;
  c.action = Action::SUBMIT;
  c.conversationId = std::move(conversation);
  c.commandId = std::move(command);
  c.expectedRevision = 3;
  c.text = std::move(text);
  c.turnId = kTurn;
  c.attachmentCount = attachments;
  return c;
}

// Builds the actions that refer to an existing turn, such as accept, deny, retry and cancel. These
// carry the turn id but neither text nor attachments.
RunnerPendingCommand turnCommand(Action action, std::string conversation = kConversationA,
                                 std::string command = kCommand) {
  RunnerPendingCommand c;
  c.action = action;
  c.conversationId = std::move(conversation);
  c.commandId = std::move(command);
  c.expectedRevision = 4;
  c.turnId = kTurn;
  // The hash belongs to an accept alone: an accept without one is refused, and so is a deny that
  // has one. Sixty-four lower-case hexadecimal letters are enough to pass the check.
  if (action == Action::ACCEPT) c.draftSha256 = std::string(64, 'a');
  return c;
}

TEST(RunnerCommandJournalRulesTest, PendingKeysNameTheIdentityAndTheSlot) {
  const RunnerConnectionIdentity identity = atGeneration(3);
  // The key joins account, family, enrollment, generation, device key and slot with dots. Stored
  // commands are found again only through this exact text, so a change to the order or the
  // separators would leave existing entries out of reach.
  EXPECT_EQ(RunnerCommandJournal::pendingKey(identity, "create"),
            "runner.command." + kAccount + "." + kFamily + "." + kEnrollment + ".3." + kDeviceKey + ".create");
  EXPECT_EQ(RunnerCommandJournal::pendingKey(identity, kConversationA),
            "runner.command." + kAccount + "." + kFamily + "." + kEnrollment + ".3." + kDeviceKey + "." +
                kConversationA);

  std::string upper = kConversationA;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RunnerConnectionIdentity zeroAccount = identity;
  zeroAccount.accountId = "00000000-0000-0000-0000-000000000000";
  // Each row spoils one part of an otherwise valid key. The upper-case conversation and "CREATE"
  // fail with different messages, so they cover separate checks: the first is a readable
  // identifier in the wrong letter case, the second is no identifier at all.
  const struct {
    RunnerConnectionIdentity identity;
    std::string slot;
    std::string message;
  } refused[] = {
      {atGeneration(0), "create", "Failed requirement."},
      {identity, upper, "Failed requirement."},
      {identity, "CREATE", "value is not a 128-bit hexadecimal identifier"},
      {zeroAccount, "create", "Failed requirement."},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(failureOf([&] { RunnerCommandJournal::pendingKey(row.identity, row.slot); }), row.message) << row.slot;
  }
}

TEST(RunnerCommandJournalRulesTest, EveryActionKeepsToItsFields) {
  // A create needs only its action, conversation and command id. The variants below copy a valid
  // command and change one field, so a refusal can be traced to that field.
  RunnerPendingCommand create;
  create.action = Action::CREATE_PERSONAL;
  create.conversationId = kConversationA;
  create.commandId = kCommand;
  RunnerPendingCommand createWithText = create;
  createWithText.text = "hi";
  RunnerPendingCommand submitWithoutText = submitCommand("x", 0);
  submitWithoutText.text.reset();
  RunnerPendingCommand submitWithHash = submitCommand("x", 0);
  submitWithHash.draftSha256 = std::string(64, 'a');
  RunnerPendingCommand acceptShortHash = turnCommand(Action::ACCEPT);
  acceptShortHash.draftSha256 = std::string(63, 'a');
  RunnerPendingCommand acceptUpperHash = turnCommand(Action::ACCEPT);
  // Sixty-three letters plus "A" make the right length of 64, which leaves the upper-case letter
  // as the sole reason for the refusal.
  acceptUpperHash.draftSha256 = std::string(63, 'a') + "A";
  RunnerPendingCommand acceptWithoutHash = turnCommand(Action::ACCEPT);
  acceptWithoutHash.draftSha256.reset();
  RunnerPendingCommand denyWithHash = turnCommand(Action::DENY);
  denyWithHash.draftSha256 = std::string(64, 'a');
  RunnerPendingCommand retryWithoutTurn = turnCommand(Action::RETRY);
  retryWithoutTurn.turnId.reset();

  // A missing field gives "Required value was null.", while a present but forbidden or
  // out-of-range one gives "Failed requirement." The text limit counts bytes: the last character
  // takes two, so 65,534 + 2 = 65,536 passes and 65,535 + 2 = 65,537 does not, although that text
  // has just 65,536 characters. Blank text is accepted only when an attachment gives the message
  // some content.
  const struct {
    const char* name;
    RunnerPendingCommand command;
    std::string message;  // "" when valid
  } rows[] = {
      {"create", create, ""},
      {"create with text", createWithText, "Failed requirement."},
      {"submit of 65,536 bytes", submitCommand(std::string(65'534, 'a') + "\xC3\xA9", 0), ""},
      {"submit of 65,537 bytes", submitCommand(std::string(65'535, 'a') + "\xC3\xA9", 0), "Failed requirement."},
      {"blank submit with an attachment", submitCommand("  ", 1), ""},
      {"blank submit without", submitCommand("  ", 0), "Failed requirement."},
      {"five attachments", submitCommand("x", 5), "Failed requirement."},
      {"submit without text", submitWithoutText, "Required value was null."},
      {"submit with a hash", submitWithHash, "Failed requirement."},
      {"accept", turnCommand(Action::ACCEPT), ""},
      {"accept with 63 characters", acceptShortHash, "Failed requirement."},
      {"accept with an upper-case letter", acceptUpperHash, "Failed requirement."},
      {"accept without hash", acceptWithoutHash, "Required value was null."},
      {"deny", turnCommand(Action::DENY), ""},
      {"deny with a hash", denyWithHash, "Failed requirement."},
      {"retry without turn", retryWithoutTurn, "Required value was null."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(failureOf([&] { RunnerCommandJournal::requireValidCommand(row.command); }), row.message) << row.name;
  }
}

TEST(RunnerCommandJournalRulesTest, OnlyClearingFailuresAndRefusedRetriesClear) {
  using F = RunnerClientFailure;
  const auto submit = submitCommand("x", 0);
  const auto retry = turnCommand(Action::RETRY);
  // These failures clear the stored command whichever of the two actions it holds.
  for (F failure : {F::BUSY, F::CONFLICT, F::ATTACHMENT_REJECTED, F::ATTACHMENT_LIMIT}) {
    EXPECT_TRUE(RunnerCommandJournal::clearsAfter(submit, failure));
    EXPECT_TRUE(RunnerCommandJournal::clearsAfter(retry, failure));
  }
  // Here the action decides: a refused retry is given up, while a submit stays in the journal
  // because it holds the person's text.
  for (F failure : {F::AUTHORIZATION, F::PROTOCOL, F::UNANCHORED, F::RELEASE_REVOKED}) {
    EXPECT_FALSE(RunnerCommandJournal::clearsAfter(submit, failure));
    EXPECT_TRUE(RunnerCommandJournal::clearsAfter(retry, failure));
  }
  // These failures clear neither action, so the command stays stored and can be sent again.
  for (F failure : {F::UNAVAILABLE, F::LIST_UNAVAILABLE, F::HOST_BUSY}) {
    EXPECT_FALSE(RunnerCommandJournal::clearsAfter(submit, failure));
    EXPECT_FALSE(RunnerCommandJournal::clearsAfter(retry, failure));
  }
}

// A transport that parks each exchange at a gate the test opens, then lets the scripted
// runner answer.
class GatedRunner : public IRunnerCommandTransport {
 public:
  explicit GatedRunner(std::shared_ptr<ScriptedRunner> inner) : inner(std::move(inner)) {}

  // Takes the next gate, counts the entry and reads the planned failure in one locked step, then
  // waits with the lock released. Waiting under the lock would block the test thread as soon as it
  // tried to queue another gate or change the failure.
  Bytes exchange(const std::string& endpoint, const Bytes& box) override {
    std::shared_ptr<platform::CompletableDeferred<void>> gate;
    std::optional<RunnerClientFailure> failing;
    {
      std::lock_guard lock(mutex);
      // Without a queued gate the exchange runs straight through, so tests that need no pause can
      // use the same transport.
      gate = gates.empty() ? nullptr : gates.front();
      if (gate) gates.pop_front();
      ++entered;
      // The failure is copied on entry, so a change made while this exchange is parked affects
      // later exchanges only.
      failing = fails;
    }
    changed.notify_all();
    // The gate comes before both the failure and the scripted answer, so a parked exchange has had
    // no outcome yet and its command still counts as executing.
    if (gate) gate->await();
    // As the transport fails before any runner answers (a session the host refused, say).
    if (failing) throw RunnerClientException(*failing);
    return inner->exchange(endpoint, box);
  }
  // Host lookups, streams and warm-ups go directly to the scripted runner; gates and planned
  // failures apply to exchanges alone.
  std::shared_ptr<const RunnerHost> host(const std::string& endpoint) override { return inner->host(endpoint); }
  platform::Flow<Bytes> stream(const std::string& endpoint, const Bytes& box) override {
    return inner->stream(endpoint, box);
  }
  void warm(const std::string& endpoint, const Bytes& box) override { inner->warm(endpoint, box); }

  // The next exchange waits for the returned gate.
  std::shared_ptr<platform::CompletableDeferred<void>> closeNext() {
    // Gates are used up in the order they were queued, one for each exchange. Call this before
    // starting the command it should hold, and complete the returned gate afterwards, or that
    // exchange stays parked.
    auto gate = std::make_shared<platform::CompletableDeferred<void>>();
    std::lock_guard lock(mutex);
    gates.push_back(gate);
    return gate;
  }
  void awaitEntered(int count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered >= count; }));
  }

  std::shared_ptr<ScriptedRunner> inner;
  // Stays in force for each exchange until it is reset, unlike a gate, which serves once. Set it
  // with the mutex held, because exchanges read it from other threads.
  std::optional<RunnerClientFailure> fails;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<platform::CompletableDeferred<void>>> gates;
  int entered = 0;
};

class RunnerCommandJournalTest : public ::testing::Test {
 protected:
  RunnerCommandJournalTest() { runner->crypto->initialize(); }

  // Each call builds a new journal over the same storage, which stands for a restarted process:
  // stored commands survive, but what an earlier journal held in memory does not. The clock is
  // fixed, so results don't depend on when the test runs.
  std::unique_ptr<RunnerCommandJournal> journal() {
    return std::make_unique<RunnerCommandJournal>(
        client, storage, [] { return std::int64_t{1'700'000'000'000}; },
        [] { return *RunnerUserContext::current(std::nullopt, platform::Instant{}, platform::TimeZone::utc(), false, {}); });
  }
  // Writes the entry directly, without the journal. The saved set of conversations is not updated,
  // so tests that depend on that set must write it themselves.
  void store(const RunnerConnectionIdentity& identity, std::string_view slot, const RunnerPendingCommand& command) {
    storage->storeString(RunnerCommandJournal::pendingKey(identity, slot), storedRunnerPendingCommand(command));
  }
  // Looks at the storage itself rather than asking the journal, because a journal read can delete
  // an entry and would so change what is being checked.
  bool stored(const RunnerConnectionIdentity& identity, std::string_view slot) {
    return storage->retrieveString(RunnerCommandJournal::pendingKey(identity, slot)).has_value();
  }
  // Encodes a successful answer for the given command, using the same turn id that the command
  // helpers put in their commands.
  std::string receipt(const std::string& commandId, std::int64_t revision = 9) {
    return compactJson(encodeRunnerReply(
        reply::Receipt{RunnerCommandReceipt{commandId, kTurn, revision, RunnerTurnStatus::GENERATING}, std::nullopt}));
  }
  static std::string errorReply(const std::string& code) { return compactJson(encodeRunnerReply(reply::Error{code})); }

  // Members are initialised in the order they are declared, and the later ones use the earlier
  // ones: the storage needs the keychain, the gate and session need the runner, and the client
  // needs the session source and the gate. Keep this order when adding or moving members.
  std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
  std::shared_ptr<lumar::ISecureStorage> storage = std::make_shared<lumar::KeychainSecureStorage>(
      "space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false, keychain);
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  std::shared_ptr<GatedRunner> gated = std::make_shared<GatedRunner>(runner);
  Bytes seed = runner->crypto->randomBytes(32);
  std::shared_ptr<FixedSessionSource> sessions = std::make_shared<FixedSessionSource>(makeSession(*runner, seed));
  std::shared_ptr<RunnerClient> client = std::make_shared<RunnerClient>(sessions, gated, runner->crypto);
};

TEST_F(RunnerCommandJournalTest, ASubmitWhoseAttachmentsWereLostWithTheProcessIsDropped) {
  store(kIdentity, kConversationA, submitCommand("with pictures", 2, kConversationA));
  const std::string plain = "0a1b2c3d-4e5f-4061-8273-8495a6b7c8d9";
  store(kIdentity, kConversationB, submitCommand("plain", 0, kConversationB, plain));

  auto restarted = journal();
  // The read itself drops the entry, so it has to come before the storage check on the next line.
  // The second conversation shows that a stored submit with an attachment count of 0 survives the
  // same restart.
  EXPECT_EQ(restarted->pending(kIdentity, kConversationA), std::nullopt);
  EXPECT_FALSE(stored(kIdentity, kConversationA));
  EXPECT_EQ(restarted->pending(kIdentity, kConversationB), submitCommand("plain", 0, kConversationB, plain));
  EXPECT_TRUE(stored(kIdentity, kConversationB));
}

TEST_F(RunnerCommandJournalTest, AStoredCommandInTheWrongSlotFailsAndStays) {
  // The submit is valid in itself; it fails because the "create" slot may hold only a create
  // command. The entry must stay after the failure, so that a failed read does not silently lose a
  // command.
  store(kIdentity, "create", submitCommand("x", 0));
  EXPECT_EQ(failureOf([&] { journal()->pendingCreate(kIdentity); }), "Check failed.");
  EXPECT_TRUE(stored(kIdentity, "create"));

  // The deny names conversation A but lies in B's slot, so the journal must compare the
  // conversation in the command with the slot it was read from.
  store(kIdentity, kConversationB, turnCommand(Action::DENY, kConversationA));
  EXPECT_EQ(failureOf([&] { journal()->pending(kIdentity, kConversationB); }), "Check failed.");
  EXPECT_TRUE(stored(kIdentity, kConversationB));

  // This is valid JSON but lacks the fields a command needs. Just the fact of a failure is
  // checked, so the wording of the decoding error may change freely.
  storage->storeString(RunnerCommandJournal::pendingKey(kIdentity, kConversationA), R"({"action":"submit"})");
  EXPECT_NE(failureOf([&] { journal()->pending(kIdentity, kConversationA); }), "");
  EXPECT_TRUE(stored(kIdentity, kConversationA));
}

TEST_F(RunnerCommandJournalTest, APendingReadWithoutCommandLeavesTheSavedSet) {
  const std::string setKey = RunnerCommandJournal::conversationsKey(kAccount);
  // The saved set is written by hand with both conversations, though only B has a stored command.
  // Reading A must therefore take A out of the set.
  storage->storeString(setKey, "[\"" + kConversationA + "\",\"" + kConversationB + "\"]");
  store(kIdentity, kConversationB, turnCommand(Action::CANCEL, kConversationB));
  auto j = journal();
  EXPECT_EQ(j->pending(kIdentity, kConversationA), std::nullopt);
  // Both sides are parsed before they are compared, so spacing in the stored JSON makes no
  // difference.
  EXPECT_EQ(parseWireJson(*storage->retrieveString(setKey)), parseWireJson("[\"" + kConversationB + "\"]"));
  storage->deleteItem(RunnerCommandJournal::pendingKey(kIdentity, kConversationB));
  EXPECT_EQ(j->pending(kIdentity, kConversationB), std::nullopt);
  // Once the last conversation leaves, the whole entry is deleted instead of being kept as an
  // empty list.
  EXPECT_FALSE(storage->retrieveString(setKey).has_value());
}

// Records the keys read, to tell which slots a move tried.
class ReadRecordingStorage final : public lumar::ISecureStorage {
 public:
  explicit ReadRecordingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner(std::move(inner)) {}
  void clear() override { inner->clear(); }
  void deleteItem(const std::string& key) override { inner->deleteItem(key); }
  bool exists(const std::string& key) override { return inner->exists(key); }
  std::optional<Bytes> retrieve(const std::string& key) override { return inner->retrieve(key); }
  // Only string reads are recorded, since stored commands are read as strings. The list has no
  // lock, so this wrapper suits tests that use the journal from one thread.
  std::optional<std::string> retrieveString(const std::string& key) override {
    reads.push_back(key);
    return inner->retrieveString(key);
  }
  void store(const std::string& key, const Bytes& data) override { inner->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override { inner->storeString(key, value); }
  std::shared_ptr<lumar::ISecureStorage> inner;
  std::vector<std::string> reads;
};

TEST_F(RunnerCommandJournalTest, MovesCarryStoredCommandsToTheNextGenerationOnly) {
  const auto two = atGeneration(2);
  const auto three = atGeneration(3);
  auto recording = std::make_shared<ReadRecordingStorage>(storage);
  RunnerCommandJournal j(client, recording, nullptr, [] {
    return *RunnerUserContext::current(std::nullopt, platform::Instant{}, platform::TimeZone::utc(), false, {});
  });
  // A move to the same generation is refused, and so is the next one, where the generation is
  // higher but the device key differs. A move needs the same identity apart from its later
  // generation.
  EXPECT_EQ(failureOf([&] { j.movePending(two, two, {kConversationA}); }), "Failed requirement.");
  RunnerConnectionIdentity otherDevice = three;
  otherDevice.deviceKeyId = kConversationB;
  EXPECT_EQ(failureOf([&] { j.movePending(two, otherDevice, {kConversationA}); }), "Failed requirement.");

  RunnerPendingCommand create;
  create.action = Action::CREATE_FAMILY;
  create.conversationId = kConversationB;
  create.commandId = kCommand;
  store(two, kConversationA, turnCommand(Action::RETRY, kConversationA));
  store(two, "create", create);
  // Forgets the reads made so far, so that the first, last and counted reads below belong to this
  // one move.
  recording->reads.clear();
  // The result is 2: conversation A once, plus the create command, which moves without being
  // listed. "x" is not an identifier and is skipped, and the repeated A is handled once.
  EXPECT_EQ(j.movePending(two, three, {"x", kConversationA, kConversationA}), 2);
  // The first read is already A's key, which shows that "x" was passed over without a look at the
  // storage.
  EXPECT_EQ(recording->reads.front(), RunnerCommandJournal::pendingKey(two, kConversationA));
  // The create slot is handled after the listed conversations, and its target in the new
  // generation is the last key read.
  EXPECT_EQ(recording->reads.back(), RunnerCommandJournal::pendingKey(three, "create"));
  // Two reads for A's old key also prove that the duplicate was removed, as handling A twice would
  // have read the key again.
  EXPECT_EQ(std::count(recording->reads.begin(), recording->reads.end(),
                       RunnerCommandJournal::pendingKey(two, kConversationA)),
            2);  // the move's own read and the validity check
  EXPECT_FALSE(stored(two, kConversationA));
  EXPECT_EQ(j.pending(three, kConversationA), turnCommand(Action::RETRY, kConversationA));
  EXPECT_EQ(j.pendingCreate(three), create);

  // A taken target is neither overwritten nor counted.
  const auto four = atGeneration(4);
  store(four, kConversationA, turnCommand(Action::DENY, kConversationA));
  // Conversation A is taken in generation 4, so only the create command moves and the count is 1.
  // A's command in generation 3 stays where it was, so neither of the two commands is lost.
  EXPECT_EQ(j.movePending(three, four, {kConversationA}), 1);
  EXPECT_EQ(j.pending(three, kConversationA), turnCommand(Action::RETRY, kConversationA));
  EXPECT_EQ(j.pending(four, kConversationA), turnCommand(Action::DENY, kConversationA));
}

// Collects a stream's values on a task of its own.
class Collected {
 public:
  // Keeps every value in order of arrival rather than just the latest, so a test can also prove
  // that no extra value came in between.
  explicit Collected(platform::Flow<std::set<std::string>> flow) {
    job_ = scope_.launch([this, flow] {
      flow.collect([this](const std::set<std::string>& value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
        changed_.notify_all();
      });
    });
  }
  // The task uses this object's mutex and list, so it must be cancelled and joined before those
  // members are destroyed.
  ~Collected() {
    scope_.cancel();
    job_->join();
  }
  // Waits for at least the given number of values and returns a copy of all received so far. If
  // more have arrived, the last one is newer than the one counted to.
  std::vector<std::set<std::string>> awaitCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return values_.size() >= count; }));
    return values_;
  }

 private:
  platform::Scope scope_ = platform::Scope::create();
  std::shared_ptr<platform::Job> job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::set<std::string>> values_;
};

// A message the runner itself refused as not the account's to give (a conversation of a family
// it was removed from) leaves the journal: it is never delivered later without the person, who
// saw it fail. One the runner could not take now, or refused with the session, stays for a retry.
TEST_F(RunnerCommandJournalTest, AMessageTheRunnerRefusedAsNotTheAccountsLeavesTheJournal) {
  // Each row sets either a runner error or a transport failure, never both, so the same refusal
  // can be told apart by where it came from: from the runner it removes the message, from the
  // session it does not.
  struct Row {
    const char* name;
    std::optional<std::string> reply;  // the runner's error, else the transport's failure below
    std::optional<RunnerClientFailure> transport;
    bool kept;
  };
  const Row rows[] = {
      {"refused by the runner", "not_authorized", std::nullopt, false},
      {"the runner's storage unavailable", "storage_unavailable", std::nullopt, true},
      {"the session refused", std::nullopt, RunnerClientFailure::AUTHORIZATION, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes answers left over from the row before, so that each row meets only its own reply.
    runner->answers.clear();
    if (row.reply) runner->reply(errorReply(*row.reply));
    {
      // Also resets the failure to empty for the rows that answer through the runner.
      std::lock_guard lock(gated->mutex);
      gated->fails = row.transport;
    }
    auto j = journal();
    EXPECT_THROW(j->submit(kIdentity, kConversationA, 3, "Pizza on Friday?", kTurn, {}, {}, {}, std::nullopt, {}),
                 RunnerClientException);
    // Storage is checked before the journal is asked, since the journal's read could itself alter
    // the entry. The second check then shows that both views agree.
    EXPECT_EQ(stored(kIdentity, kConversationA), row.kept);
    EXPECT_EQ(j->pending(kIdentity, kConversationA).has_value(), row.kept);
    // Rows two and three keep their message, so the slot is emptied here for the next row to start
    // from nothing.
    storage->deleteItem(RunnerCommandJournal::pendingKey(kIdentity, kConversationA));
  }
}

// Races threads: runs under ThreadSanitizer too.
using RunnerCommandJournalThreads = RunnerCommandJournalTest;

TEST_F(RunnerCommandJournalThreads, UndeliveredLeavesOutExecutingCommands) {
  const std::string commandA = "1a2b3c4d-5e6f-4071-8293-a4b5c6d7e8f9";
  const std::string commandB = "2b3c4d5e-6f70-4182-93a4-b5c6d7e8f901";
  store(kIdentity, kConversationA, turnCommand(Action::RETRY, kConversationA, commandA));
  store(kIdentity, kConversationB, turnCommand(Action::CANCEL, kConversationB, commandB));
  // The helper stores commands only, so the saved set must be written here for the journal to know
  // which conversations may have something undelivered.
  storage->storeString(RunnerCommandJournal::conversationsKey(kAccount),
                       "[\"" + kConversationA + "\",\"" + kConversationB + "\"]");
  auto j = journal();
  const std::set<std::string> both{kConversationA, kConversationB};
  const std::set<std::string> onlyB{kConversationB};
  // Declared after the journal and so destroyed before it, which ends the collecting while the
  // journal still exists.
  Collected undelivered(j->undelivered(kAccount));
  // Waiting for the first value makes sure the collector is running before any command starts;
  // otherwise the initial set could be missed and the later counts would be off.
  EXPECT_EQ(undelivered.awaitCount(1).back(), both);

  // Starts a retry on another task and returns its gate and result while the exchange is still
  // held. The gate and the reply must be in place before the retry starts, or it could run through
  // and the executing state might not be seen.
  const auto deliver = [&](const std::string& conversation, const std::string& reply) {
    auto gate = gated->closeNext();
    runner->reply(reply);
    auto scope = platform::Scope::create();
    auto result = scope.async([&] { return j->retry(kIdentity, conversation); });
    return std::make_pair(gate, result);
  };

  // A executes, fails on an unavailable runner and is kept.
  auto [gate1, kept] = deliver(kConversationA, errorReply("storage_unavailable"));
  // A is still stored at this point, but leaves the undelivered set because it is executing. The
  // gate is opened only after this value is seen, so the state cannot pass unnoticed.
  EXPECT_EQ(undelivered.awaitCount(2).back(), onlyB);
  gate1->complete();
  EXPECT_THROW(kept.await(), RunnerClientException);
  // The failure keeps the command, so A returns to the set once it has stopped executing.
  EXPECT_EQ(undelivered.awaitCount(3).back(), both);

  // A executes again and is confirmed: B alone stays, which was already reported.
  runner->answers.clear();
  auto [gate2, confirmed] = deliver(kConversationA, receipt(commandA));
  // This value comes from A starting again. Its later confirmation leaves the set at B alone, so
  // no further value is sent for it.
  EXPECT_EQ(undelivered.awaitCount(4).back(), onlyB);
  gate2->complete();
  EXPECT_TRUE(std::holds_alternative<RunnerCommandMutated>(confirmed.await()));
  EXPECT_FALSE(stored(kIdentity, kConversationA));

  // B executing empties the set: the next value, so nothing came between.
  runner->answers.clear();
  auto [gate3, third] = deliver(kConversationB, receipt(commandB));
  const auto values = undelivered.awaitCount(5);
  // Comparing the whole history shows that confirming A sent no repeated value: the sequence is
  // both, B, both, B, then empty.
  EXPECT_EQ(values, (std::vector<std::set<std::string>>{both, onlyB, both, onlyB, {}}));
  // The last exchange is released and awaited, so that no command is still running when the
  // journal and the fixture are torn down.
  gate3->complete();
  third.await();
}

}  // namespace
}  // namespace vorla::runner::runner_command_journal_test
