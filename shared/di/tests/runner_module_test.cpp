// The runner module: its eager start, its interface definitions, its graph scopes' close, the
// module's space-ready read and history access, and the look-ups made at call time that keep
// the account procedures and the chat repository free of cycles.
#include "shared/di/runner_module.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>

#include "platform/core/errors.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/tests/runner_test_graph.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/space/space_conversations_interface.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::di::runner_module_test {
namespace {

using platform::Container;
using testing_support::accessValue;
using testing_support::BuildRecorder;
using testing_support::RunnerStandIns;

constexpr const char* kAccount = "8f14e45f-ceea-467a-9575-6c2d5e1b0a01";
constexpr const char* kPersonal = "11111111-2222-4333-8444-555555555555";
constexpr const char* kFamily = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// The ready state used throughout: account, device key and personal space, in that positional
// order.
model::account_access::SpaceReady spaceReady() { return {kAccount, "device-key", kPersonal}; }

class RunnerModule : public testing::Test {
 protected:
  std::shared_ptr<Container> start(std::vector<std::shared_ptr<platform::Module>> more = {}) {
    std::vector<std::shared_ptr<platform::Module>> modules{runnerModule(), standIns.module()};
    modules.insert(modules.end(), more.begin(), more.end());
    container = Container::create(modules);
    return container;
  }
  // Closing ends the graph scopes' work and waits for it before any object it uses is released.
  ~RunnerModule() override {
    // Tests that stop before calling start leave the pointer null.
    if (container) container->close();
  }

  testing_support::ContainerMachine machine;
  RunnerStandIns standIns{machine.tmp()};
  std::shared_ptr<Container> container;
};

TEST_F(RunnerModule, StartBuildsTheEagerDefinitionsInTheirOrderAndNothingThatWaitsForItsFirstUse) {
  // Has to exist before start, because the eager definitions are built inside that call.
  BuildRecorder recorder;
  start();
  // Compared as a sequence, so the order of the entries is part of the check. The same twelve
  // appear in this order among the eager rows of the full definition list further down.
  const std::vector<std::type_index> eager = {typeid(account::AccountRefresh),      typeid(family::FamilyRepo),
                                              typeid(sharedviewmodel::AccessChangesSource),
                                              typeid(family::FamilyInvitationRepo), typeid(family::InvitationInbox),
                                              typeid(family::JoinHostConsent),      typeid(family::FamilyRunnerRepo),
                                              typeid(family::AgentListRepo),        typeid(family::PinRecoveryRepo),
                                              typeid(account::InactiveDeviceSignOut), typeid(family::PinGuardMaintainer),
                                              typeid(family::RunnerReplacementAdopter)};
  std::vector<std::type_index> firstBuilt;
  for (const auto& type : recorder.built()) {
    // The recorder also lists dependencies and may list a type again, so only the first sighting
    // of each eager type is kept. A record of AccountRefresh, GraphScopes, FamilyRepo,
    // AccountRefresh would reduce to AccountRefresh, FamilyRepo.
    if (std::find(eager.begin(), eager.end(), type) != eager.end() &&
        std::find(firstBuilt.begin(), firstBuilt.end(), type) == firstBuilt.end()) {
      firstBuilt.push_back(type);
    }
  }
  EXPECT_EQ(firstBuilt, eager);
  // The first eager build brings the graph scopes and the event hub; the adopter its journal
  // and with it the runner client.
  EXPECT_TRUE(recorder.wasBuilt<GraphScopes>());
  EXPECT_TRUE(recorder.wasBuilt<space::AuthorityEventHub>());
  EXPECT_TRUE(recorder.wasBuilt<runner::RunnerCommandJournal>());
  EXPECT_TRUE(recorder.wasBuilt<runner::RunnerClient>());
  // The counterpart to the list above: definitions that no eager object may pull in, or start-up
  // would grow without the order check noticing.
  EXPECT_FALSE(recorder.wasBuilt<chat::IChatRepo>());
  EXPECT_FALSE(recorder.wasBuilt<family::IFamilyHostRepo>());
  EXPECT_FALSE(recorder.wasBuilt<runner::IRunnerWarmupRepo>());
  EXPECT_FALSE(recorder.wasBuilt<chat::ConversationListRepo>());
}

// Both sides of a pair as the same most-derived object.
template <class Interface, class Object>
std::function<std::pair<const void*, const void*>(Container&)> samePair() {
  // Casting to const void* with dynamic_cast gives the address of the whole object. With several
  // bases, two interface pointers into one object can hold different addresses, so comparing them
  // directly could not tell one object from two.
  return [](Container& c) {
    return std::make_pair(dynamic_cast<const void*>(c.get<Interface>().get()),
                          dynamic_cast<const void*>(c.get<Object>().get()));
  };
}

TEST_F(RunnerModule, AnInterfaceDefinitionGivesTheInstanceOfItsObject) {
  auto& c = *start();
  // Each row names an interface and the concrete type behind it. Two separate singles would give
  // two objects with separate state, and a change made through one would be missed through the
  // other.
  const std::vector<std::pair<const char*, std::function<std::pair<const void*, const void*>(Container&)>>> pairs = {
      {"account refresh", samePair<account::IAccountRefresh, account::AccountRefresh>()},
      {"record lists", samePair<encryption::IRecordLists, family::RecipientListRepo>()},
      {"recipient lists", samePair<family::IRecipientListRepo, family::RecipientListRepo>()},
      {"family", samePair<family::IFamilyRepo, family::FamilyRepo>()},
      {"family members", samePair<family::IFamilyMembersRepo, family::FamilyRepo>()},
      {"invitation join", samePair<family::IInvitationJoinRepo, family::FamilyInvitationRepo>()},
      {"invitations", samePair<family::IInvitationsRepo, family::FamilyInvitationRepo>()},
      {"own device labels", samePair<family::IOwnDeviceLabels, family::DeviceLabelStore>()},
      {"account setup", samePair<family::IAccountSetupRepo, family::AccountSetupRepo>()},
      {"device access", samePair<family::IFamilyDeviceAccess, family::DeviceIdentityStore>()},
      {"secure chain", samePair<runner::ISecureChainRepo, runner::SecureChainRepo>()},
      {"version gate", samePair<account::IAppVersionGateRepo, account::AppVersionGateRepo>()},
      {"agent list", samePair<family::IAgentListRepo, family::AgentListRepo>()},
      {"command transport", samePair<runner::IRunnerCommandTransport, runner::VerifiedRunnerTransport>()},
      {"conversation list", samePair<chat::IConversationListRepo, chat::ConversationListRepo>()},
      {"agent conversations", samePair<chat::IAgentConversationsRepo, chat::AgentConversationsRepo>()},
      {"agent names", samePair<family::IAgentNamesRepo, family::AgentNamesRepo>()},
      {"authority events", samePair<space::IAuthorityEvents, space::AuthorityEventHub>()},
      {"notes", samePair<note::INoteRepo, note::NoteRepo>()},
      {"suggested updates", samePair<note::ISuggestedUpdateRepo, note::SuggestedUpdateRepo>()},
      {"action proposals", samePair<note::IActionProposalRepo, note::ActionProposalRepo>()},
  };
  for (const auto& [name, pair] : pairs) {
    const auto [interface, object] = pair(c);
    // Checked first because two null pointers would count as equal in the next line.
    EXPECT_NE(interface, nullptr) << name;
    EXPECT_EQ(interface, object) << name;
  }
  // The setup graph's objects are those its owners hold.
  auto owners = c.get<family::AccountSetupOwners>();
  // The owners object holds these instances, and the container must hand out the same ones instead
  // of building its own.
  EXPECT_EQ(c.get<family::DeviceIdentityStore>(), owners->identities);
  EXPECT_EQ(c.get<family::AccountSetupRepo>(), owners->setup);
  EXPECT_EQ(c.get<runner::RunnerClient>(), c.get<runner::RunnerClient>());
}

TEST(RunnerModuleFunctions, TheSpaceReadyReadTakesOnlyTheCurrentReadyValue) {
  const std::vector<std::pair<const char*, model::AccountAccessState>> refused = {
      {"not evaluated", model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED}},
      {"missing keys", model::account_access::Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL}},
      {"revoked", model::account_access::Revoked{}},
  };
  for (const auto& [name, state] : refused) {
    platform::MutableStateStream<account::AccountAccessStatePtr> access{accessValue(state)};
    try {
      spaceReadyRead(access.asStateStream());
      // Reached only when the read did not throw. It records a failure without throwing, so the
      // catch below cannot hide it.
      ADD_FAILURE() << name;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Unlock your account first") << name;
    }
  }
  const auto ready = accessValue(spaceReady());
  platform::MutableStateStream<account::AccountAccessStatePtr> access{ready};
  EXPECT_EQ(spaceReadyRead(access.asStateStream()), ready);  // the value itself
}

TEST(RunnerModuleFunctions, TheHistoryAccessTakesACanonicalFamilyOtherThanThePersonalSpace) {
  platform::MutableStateStream<account::AccountAccessStatePtr> access{accessValue(spaceReady())};
  // Without a family the access still names the account and its personal space; the family is an
  // optional third part.
  EXPECT_EQ(historyAccess(access.asStateStream(), std::nullopt),
            (space::ConversationHistoryAccess{kAccount, kPersonal, std::nullopt}));
  EXPECT_EQ(historyAccess(access.asStateStream(), std::string(kFamily)),
            (space::ConversationHistoryAccess{kAccount, kPersonal, std::string(kFamily)}));
  // The first two spell the same 32 hex digits as kFamily, once in capitals and once without
  // dashes, so they are refused for their form alone. The third is well formed but is the personal
  // space itself.
  for (const std::string family : {std::string("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
                                   std::string("aaaaaaaabbbb4ccc8dddeeeeeeeeeeee"), std::string(kPersonal)}) {
    try {
      historyAccess(access.asStateStream(), family);
      ADD_FAILURE() << family;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.") << family;
    }
  }
  // Not an identifier at all: the canonical form's own failure, before the requirement.
  try {
    historyAccess(access.asStateStream(), std::string("not-a-family"));
    ADD_FAILURE();
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STRNE(e.what(), "Failed requirement.");
  }
  // The same stream now holds another state, so the access is taken from the current value at each
  // call; leaving out the family does not get round the ready check.
  access.set(testing_support::notEvaluated());
  EXPECT_THROW(historyAccess(access.asStateStream(), std::nullopt), platform::IllegalArgumentError);
}

// Fails every procedure as the network would.
class FailingAppRpc final : public services::IAppRpc {
 public:
  platform::OrderedJson call(const services::AppRpcBinding&, const std::string&, const platform::OrderedJson&) override {
    throw platform::IoError("connection refused");
  }
};

// Only the failures reported to it matter here.
class RecordingStatusRepo final : public account::IAccountStatusRepo {
 public:
  platform::StateStream<account::DeviceVerdicts> verdicts() const override { return verdicts_.asStateStream(); }
  void confirmActive(const std::string&, const account::ExpectedDevice&, std::chrono::nanoseconds) override {}
  // Keeps the account together with the optional reason, so a test can tell a failure reported
  // without a reason from one that carries one.
  void failed(const std::string& accountId, const std::optional<std::string>& reason) override {
    failures.emplace_back(accountId, reason);
  }
  void forget(const std::string&) override {}
  void forgetAll() override {}
  platform::OrderedJson read(const std::string&) override { return platform::OrderedJson::object(); }
  void refreshIfStale(const std::string&) override {}
  void requireFresh(const std::string&, const account::ExpectedDevice&) override {}

  std::vector<std::pair<std::string, std::optional<std::string>>> failures;

 private:
  platform::MutableStateStream<account::DeviceVerdicts> verdicts_{account::DeviceVerdicts{}};
};

TEST_F(RunnerModule, AFailedAccountProcedureReachesTheStatusRepositoryBuiltOnlyThen) {
  auto status = std::make_shared<RecordingStatusRepo>();
  // Counts runs of the factory, not look-ups, so it shows the moment the repository comes into
  // being.
  int statusBuilds = 0;
  auto overrides = platform::Module::create();
  overrides->single<services::IAppRpc>([](Container&) { return std::make_shared<FailingAppRpc>(); });
  overrides->single<account::IAccountStatusRepo>([status, &statusBuilds](Container&) {
    ++statusBuilds;
    return status;
  });
  // The eager start is left out so that no other object can resolve the status repository first;
  // the zero below then speaks for the account procedures alone.
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  auto rpc = c.get<services::IAccountRpc>();
  EXPECT_EQ(statusBuilds, 0);
  // The failure is both reported and passed on: the caller still gets the original IoError after
  // the status repository has heard of it.
  EXPECT_THROW(rpc->call(kAccount, "account_status", platform::OrderedJson::object()), platform::IoError);
  EXPECT_EQ(statusBuilds, 1);
  ASSERT_EQ(status->failures.size(), 1u);
  EXPECT_EQ(status->failures[0].first, kAccount);
  // A connection failure carries no reason for the account's status, so nullopt is reported and
  // not the error's text.
  EXPECT_EQ(status->failures[0].second, std::nullopt);
}

TEST_F(RunnerModule, TheChatRepositoryIsBuiltWithoutWhatItsHooksLookUpWhenTheyRun) {
  BuildRecorder recorder;
  // No app lifecycle, capability catalogue, document extractor, settings or location in this
  // container: the chat repository reaches them, the adopter and the runner client only from
  // its hooks and sessions.
  auto& c = *start({testing_support::withoutEagerStart()});
  auto chat = c.get<chat::IChatRepo>();
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat, c.get<chat::IChatRepo>());
  EXPECT_FALSE(recorder.wasBuilt<family::RunnerReplacementAdopter>());
  EXPECT_FALSE(recorder.wasBuilt<runner::RunnerClient>());
  EXPECT_FALSE(recorder.wasBuilt<runner::RunnerCommandJournal>());
  // The conversation list is the contrast to the three above: the chat repository takes it at
  // construction and not from a hook.
  EXPECT_TRUE(recorder.wasBuilt<chat::ConversationListRepo>());
}

TEST_F(RunnerModule, AChatSessionOpensOnlyForASpaceReadyAccountAndSentIdsAreDerivedFromTheTurn) {
  auto& c = *start({testing_support::withoutEagerStart()});
  auto chat = c.get<chat::IChatRepo>();
  constexpr const char* kConversation = "0d9a5c1e-7b2f-4c3d-9e8f-1a2b3c4d5e6f";
  // Created after the chat repository was built, so it sees only what connect itself brings into
  // being.
  BuildRecorder recorder;
  try {
    chat->connect(kConversation);
    ADD_FAILURE() << "a session opened without an unlocked account";
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Unlock your account first");
  }
  // Nothing of a session was built: no runner client, no journal.
  EXPECT_FALSE(recorder.wasBuilt<runner::RunnerClient>());
  EXPECT_FALSE(recorder.wasBuilt<runner::RunnerCommandJournal>());

  constexpr const char* kTurn = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b";
  // Works although no account is unlocked and no session is open: the id depends on the
  // conversation and the turn alone.
  const auto id = chat->sentMessageId(kConversation, kTurn);
  ASSERT_TRUE(id.has_value());
  auto crypto = c.get<encryption::ICryptoBox>();
  // Recomputed here from its parts: the message label, the conversation, the turn and index 0,
  // with "human-" in front. If any part changed, the same turn would get a different id.
  EXPECT_EQ(*id, "human-" + space::derivedObjectId(*crypto, encryption::labels::kMessage, kConversation, kTurn, 0));
  EXPECT_EQ(chat->sentMessageId(kConversation, kTurn), id);
}

// Keeps the followers it is given.
class RecordingRefresh final : public account::IAccountRefresh {
 public:
  // Only stores the options and the callback and never runs it; a test that wants a refresh calls
  // the stored function itself.
  void follow(account::FollowOptions options, Refresh refresh) override {
    std::lock_guard lock(mutex);
    followers.emplace_back(std::move(options), std::move(refresh));
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return followers.size();
  }

  // The one follower registered since `before` followers, checked to run at the repositories'
  // step on foreground with no record kinds, and on joined feeds as `joinsFeed` says.
  Refresh onlyNewDefaultFollower(std::size_t before, bool joinsFeed) {
    std::lock_guard lock(mutex);
    // The caller takes the count right before building the object under test. With 7 followers
    // before, exactly 8 must be there now: 7 means that nothing was registered, 9 that it happened
    // twice.
    EXPECT_EQ(followers.size(), before + 1);
    // EXPECT_EQ lets the function go on, so the count is tested again to keep back() off an empty
    // list. The empty function returned here then fails the caller's own check.
    if (followers.size() != before + 1) return {};
    const auto& [options, follower] = followers.back();
    EXPECT_EQ(options.step, account::RefreshStep::REPOS);
    EXPECT_TRUE(options.onForeground);
    EXPECT_TRUE(options.kinds.empty());
    EXPECT_EQ(options.joinsFeed(), joinsFeed);
    // Returned as a copy made under the lock, so the caller can run it later without the mutex and
    // without depending on the vector's storage.
    return follower;
  }

  std::mutex mutex;
  std::vector<std::pair<account::FollowOptions, Refresh>> followers;
};

TEST_F(RunnerModule, TheFamilyHostRepositoryFollowsRefreshesOnceWithTheDefaults) {
  auto refresh = std::make_shared<RecordingRefresh>();
  auto overrides = platform::Module::create();
  overrides->single<account::IAccountRefresh>([refresh](Container&) { return refresh; });
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  // What the host repository stands on registers its own followers first.
  c.get<family::FamilyRunnerRepo>();
  c.get<runner::IRunnerClientSessionSource>();
  c.get<family::IFamilyRepo>();
  c.get<family::IAccountSetupRepo>();
  c.get<account::IAccountStatusRepo>();
  // Taken after the dependencies above are built; taken any earlier, their followers would be
  // counted as the host repository's.
  const std::size_t before = refresh->count();
  auto host = c.get<family::IFamilyHostRepo>();
  // The second look-up happens before the followers are counted, so a registration repeated on
  // each look-up would show up as well.
  EXPECT_EQ(host, c.get<family::IFamilyHostRepo>());
  const auto follower = refresh->onlyNewDefaultFollower(before, false);
  ASSERT_TRUE(follower);
  // A background refresh without force: it returns at once, whatever the account.
  follower(kAccount, account::refresh_cause::Foreground{});
  // The refresh left no trace: the state still names no account even though the follower was
  // called with one.
  EXPECT_EQ(host->state().value().accountId, std::nullopt);
}

TEST_F(RunnerModule, TheNotesRepositoryFollowsRefreshesAndJoinedFeedsOnce) {
  auto refresh = std::make_shared<RecordingRefresh>();
  auto overrides = platform::Module::create();
  overrides->single<account::IAccountRefresh>([refresh](Container&) { return refresh; });
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  // What the notes stand on registers its own followers first.
  c.get<chat::ConversationListRepo>();
  c.get<space::ConversationMetadataStore>();
  c.get<family::IAccountSetupRepo>();
  c.get<space::IConversationCache>();
  // The count starts here, once the notes' dependencies have added theirs, so the single new
  // follower belongs to the notes.
  const std::size_t before = refresh->count();
  auto notes = c.get<note::NoteRepo>();
  EXPECT_EQ(notes, c.get<note::NoteRepo>());
  EXPECT_TRUE(refresh->onlyNewDefaultFollower(before, true));
  // The suggested updates and the action proposals, each over the notes already built.
  const std::size_t beforeSuggestions = refresh->count();
  EXPECT_EQ(c.get<note::SuggestedUpdateRepo>(), c.get<note::SuggestedUpdateRepo>());
  EXPECT_TRUE(refresh->onlyNewDefaultFollower(beforeSuggestions, true));
  const std::size_t beforeProposals = refresh->count();
  EXPECT_EQ(c.get<note::ActionProposalRepo>(), c.get<note::ActionProposalRepo>());
  EXPECT_TRUE(refresh->onlyNewDefaultFollower(beforeProposals, true));
}

// The list's backend: one fixed access (or a failure) and no conversations.
class FixedSpaceConversations final : public space::ISpaceConversations {
 public:
  space::ConversationHistoryAccess access() override {
    std::lock_guard lock(mutex);
    ++accessReads;
    // A set failure wins over the fixed access, but the read is still counted.
    if (failure) std::rethrow_exception(failure);
    return given;
  }
  std::pair<space::ConversationHistoryAccess, space::SpaceConversationEntry> create(
      bool, std::int64_t, const std::string&, const std::optional<space::ConversationHistoryAccess>&) override {
    // Calls these tests do not expect throw, so that an unexpected one shows instead of passing as
    // an empty result.
    throw platform::IoError("not here");
  }
  space::ConversationDeleteReceipt deleteConversation(const std::string&) override {
    throw platform::IoError("not here");
  }
  std::vector<space::SpaceConversationEntry> entries(const space::ConversationHistoryAccess&, const std::string&,
                                                     const std::vector<std::string>&) override {
    return {};
  }
  void finalizeExpired(const space::ConversationHistoryAccess&) override {}
  std::map<std::string, space::RevisedLabels> labels(const space::ConversationHistoryAccess&, const std::string&,
                                                     const std::vector<std::string>&) override {
    return {};
  }
  // Goes through access(), so a set failure also breaks the listing and the read is counted here
  // too. access() takes the mutex, which is not recursive, so list() must not hold it already.
  space::SpaceConversationDirectory list() override { return space::SpaceConversationDirectory{access(), {}, false}; }
  void pin(const space::ConversationHistoryAccess&, const space::SpaceConversationEntry&,
           std::optional<std::int64_t>) override {}
  void rename(const space::ConversationHistoryAccess&, const space::SpaceConversationEntry&,
              const std::string&) override {}
  void undo(const space::ConversationDeleteReceipt&) override {}

  std::mutex mutex;
  // The personal space and one family, which is what the resolved note spaces are compared with
  // below.
  space::ConversationHistoryAccess given{kAccount, kPersonal, std::string(kFamily)};
  std::exception_ptr failure;
  int accessReads = 0;
};

TEST_F(RunnerModule, TheNotesSpacesAreNoneWhileTheAccessIsNotSpaceReadyAndOtherFailuresPass) {
  auto conversations = std::make_shared<FixedSpaceConversations>();
  auto overrides = platform::Module::create();
  overrides->single<space::ISpaceConversations>(
      [conversations](Container&) -> std::shared_ptr<space::ISpaceConversations> { return conversations; });
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  auto list = c.get<chat::ConversationListRepo>();
  const AccessStates access = accessStates(c);
  // The flag chooses the resolver: false gives only the account and its spaces, true also fills in
  // the conversations the list shows.
  const auto resolve = [&](bool shown) { return runner_wiring::readyNoteSpaces(*list, access, shown); };

  // Not evaluated yet, and after a sign-out: no account, without asking the list.
  EXPECT_EQ(resolve(true), std::nullopt);
  EXPECT_EQ(resolve(false), std::nullopt);
  // From here on the access is space-ready, and the same resolver that answered nullopt goes on to
  // ask the list.
  standIns.access->transition(spaceReady());
  const std::optional<note::NoteSpaces> plain = resolve(false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (note::NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}}))
      << "the plain resolver never reads the shown spaces";
  const std::optional<note::NoteSpaces> shown = resolve(true);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->accountId, kAccount);
  EXPECT_EQ(shown->conversations.count(kPersonal), 1u) << "the list shows the personal space, empty";
  EXPECT_TRUE(shown->conversations.at(kPersonal).empty());

  // Both ways out of the ready state are tried after a successful answer, so spaces that were
  // resolved earlier must not linger.
  for (const auto& out : {model::AccountAccessState(model::account_access::Revoked{}),
                          model::AccountAccessState(model::account_access::Unavailable{
                              model::AccountAccessUnavailableReason::NOT_EVALUATED})}) {
    standIns.access->transition(out);
    EXPECT_EQ(resolve(true), std::nullopt);
    EXPECT_EQ(resolve(false), std::nullopt);
  }

  // While it is ready, a failing read of the access reaches the repository unchanged.
  {
    // The fake reads both fields under this mutex, so the failure and the changed account take
    // effect together.
    std::lock_guard lock(conversations->mutex);
    conversations->failure = std::make_exception_ptr(platform::IoError("backend down"));
    conversations->given.accountId = "other";
  }
  auto other = spaceReady();
  // A different id from the one resolved earlier, so an answer kept for that account could not
  // stand in for the failing read.
  other.accountId = "9f14e45f-ceea-467a-9575-6c2d5e1b0a02";
  standIns.access->transition(other);
  // Nullopt is kept for "not ready"; an error met while ready must stay an error, or a backend
  // that is down would look like a signed-out account.
  EXPECT_THROW(resolve(false), platform::IoError);
}

// The kept notes over the container's cache, whose stand-in store refuses every read, so a read
// that reached the cache raises; the waits run on a virtual clock.
TEST_F(RunnerModule, TheKeptNotesWaitFiveSecondsForAnOwnerAndReadOnlyForTheHeldAccount) {
  auto& c = *start({testing_support::withoutEagerStart()});
  // Handed to the scope the reads run in, so a five-second limit passes by advancing the clock and
  // not by real waiting.
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  platform::MutableStateStream<chat::OwnerPtr> keptOwner{nullptr};
  const auto snapshots = runner_wiring::makeNoteSnapshots(c.get<space::IConversationCache>(), standIns.auth,
                                                          accessStates(c), keptOwner.asStateStream());
  // "none", "cache" when the read reached the cache, or the pending wait.
  const auto kept = [&](std::chrono::milliseconds waited) {
    auto read = scope.async([&] {
      try {
        return std::string(snapshots->kept() ? "kept" : "none");
      } catch (const platform::UnsupportedOperationError&) {
        return std::string("cache");
      }
    });
    if (waited.count() > 0) {
      // The wait's time limit is set once the read runs; a loaded machine may start it late.
      while (!clock->awaitPendingTimers(1)) {
      }
      // Stops one millisecond short: 4999 ms must leave the read pending, and the last millisecond
      // then brings it to 5000. A shorter limit comes out as "early".
      clock->advanceBy(waited - std::chrono::milliseconds(1));
      if (read.isCompleted()) return std::string("early");
      clock->advanceBy(std::chrono::milliseconds(1));
    }
    return read.await();
  };
  // The sign-in holds kAccount for the cases that follow, so their differences come only from the
  // access and the kept owner.
  standIns.auth->held.set(std::string(kAccount));

  // Unavailable for another reason than not evaluated: none once five seconds passed.
  standIns.access->transition(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL});
  EXPECT_EQ(kept(std::chrono::milliseconds(5000)), "none");
  // Not evaluated: the kept owner stands for the account, at once; without one it waits.
  standIns.access->transition(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
  // Not evaluated and with no kept owner: the read has nobody to stand in and gives up after the
  // same five seconds.
  EXPECT_EQ(kept(std::chrono::milliseconds(5000)), "none");
  // The access is still not evaluated; only the kept owner changed, which turns the five-second
  // wait into an immediate read.
  keptOwner.set(accessValue(spaceReady()));
  EXPECT_EQ(kept(std::chrono::milliseconds(0)), "cache");
  // Space-ready: the access itself, whatever is kept.
  keptOwner.set(nullptr);
  standIns.access->transition(spaceReady());
  EXPECT_EQ(kept(std::chrono::milliseconds(0)), "cache");
  // Another account holds the sign-in: nothing is read.
  standIns.auth->held.set(std::string("9f14e45f-ceea-467a-9575-6c2d5e1b0a02"));
  // The access is still ready for kAccount, but the sign-in is held by another account. The
  // mismatch ends the read before the cache, so one account's notes cannot be read for another.
  EXPECT_EQ(kept(std::chrono::milliseconds(0)), "none");
  standIns.auth->held.set(std::nullopt);
  EXPECT_EQ(kept(std::chrono::milliseconds(0)), "none");

  // Without the local database cache nothing is kept, nothing read, and nothing waits.
  const auto none = runner_wiring::makeNoteSnapshots(nullptr, standIns.auth, accessStates(c), keptOwner.asStateStream());
  standIns.auth->held.set(std::string(kAccount));
  // Called directly on the test's thread, outside the virtual-clock scope, so a wait here would
  // not be helped along by the clock.
  EXPECT_EQ(none->kept(), std::nullopt);
  EXPECT_NO_THROW(none->keep(note::notes_state::Ready{}));
  // Unlike the variant without a cache, which drops the state quietly, this one passes it to the
  // store, whose refusal comes back to the caller.
  EXPECT_THROW(snapshots->keep(note::notes_state::Ready{}), platform::UnsupportedOperationError)
      << "with the cache, the state goes to its notes";
  // Cancelled and joined before the clock and the streams above go out of scope.
  scope.cancel();
  scope.join();
}

// The records behind a stand-in of the common module's read markers: none stored, writes dropped.
class NoReadMarkers final : public chat::IConversationReadRecords {
 public:
  std::optional<chat::ConversationReadRecord> read(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void write(const std::string&, const std::string&, std::int64_t, const chat::ConversationReadDoc&) override {}
};

TEST_F(RunnerModule, TheCommitFanOutWakesTheNotesThenTellsSuggestionsProposalsAndReadMarkersInOrder) {
  auto overrides = platform::Module::create();
  // Builds the real read-marker repository over records that store nothing, so the fan-out meets
  // the actual type and the recorder can see it being built.
  overrides->single<chat::ConversationReadRepo>([](Container& c) {
    return std::make_shared<chat::ConversationReadRepo>(std::make_shared<NoReadMarkers>(), accessStates(c),
                                                        newSupervisorScope(), [](std::exception_ptr) {},
                                                        wallNowMillis, 1500);
  });
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  // Built before the recorder starts, so the notes stay out of the recorded order; their part is
  // checked through the wake signal instead.
  auto notes = c.get<note::NoteRepo>();
  BuildRecorder recorder;
  const auto fanOut = runner_wiring::commitFanOut(c);
  EXPECT_TRUE(recorder.built().empty()) << "nothing is looked up before a commit";
  // A space of another account: every repository hears it and decides for itself.
  fanOut("9f14e45f-ceea-467a-9575-6c2d5e1b0a02", kFamily);
  const std::vector<std::type_index> heard = {typeid(note::SuggestedUpdateRepo), typeid(note::ActionProposalRepo),
                                              typeid(chat::ConversationReadRepo)};
  std::vector<std::type_index> firstBuilt;
  for (const auto& type : recorder.built()) {
    // Repeats are kept here, unlike in the eager-start test, so a repository built twice would
    // break the comparison too.
    if (std::find(heard.begin(), heard.end(), type) != heard.end()) firstBuilt.push_back(type);
  }
  EXPECT_EQ(firstBuilt, heard);
  // Receiving also takes the signal away, which leaves the channel empty for the second half of
  // the test.
  EXPECT_EQ(notes->wake.tryReceive(), std::optional<bool>(true)) << "the notes were woken first, without waiting";
  // Again: the same objects, the wake signal held once however many commits arrive.
  recorder.clear();
  // Three commits leave a single signal: the first receive gets true and the second finds nothing.
  // The notes do one round of work however many commits came in before they looked.
  for (int i = 0; i < 3; ++i) fanOut(kAccount, kPersonal);
  // Empty after the clear: the repositories from the first commit are found again and none is
  // rebuilt.
  EXPECT_TRUE(recorder.built().empty());
  EXPECT_EQ(notes->wake.tryReceive(), std::optional<bool>(true));
  EXPECT_EQ(notes->wake.tryReceive(), std::nullopt);
}

// Asked for the toasts of each refreshed account; it has none.
class ToastAskingLists final : public family::IRecipientListRepo {
 public:
  void markNoticesSeen(const std::string&) override {}
  std::vector<family::RecipientNotice> notices(const std::string&) override { return {}; }
  std::pair<std::vector<family::RecipientNotice>, std::int32_t> takeNoticeToasts(const std::string& accountId) override {
    // Records the account even though there is nothing to show, because the test is about who is
    // asked for and how often.
    asked.push_back(accountId);
    return {{}, 5};
  }
  std::vector<std::string> asked;
};

TEST_F(RunnerModule, TheAccessChangeSourceShowsEachRefreshedAccountsToastsWithTheDefaults) {
  auto refresh = std::make_shared<RecordingRefresh>();
  auto lists = std::make_shared<ToastAskingLists>();
  auto overrides = platform::Module::create();
  overrides->single<account::IAccountRefresh>([refresh](Container&) { return refresh; });
  overrides->single<family::IRecipientListRepo>([lists](Container&) -> std::shared_ptr<family::IRecipientListRepo> {
    return lists;
  });
  auto& c = *start({testing_support::withoutEagerStart(), overrides});
  // Resolved ahead of the count so that any follower they register is not taken for the source's
  // own.
  c.get<family::FamilyRepo>();
  c.get<family::IOwnDeviceLabels>();
  const std::size_t before = refresh->count();
  auto source = c.get<sharedviewmodel::AccessChangesSource>();
  EXPECT_EQ(source, c.get<sharedviewmodel::AccessChangesSource>());
  const auto follower = refresh->onlyNewDefaultFollower(before, false);
  ASSERT_TRUE(follower);
  // Building the source asks for nothing; it takes this refresh to make it ask, once, for exactly
  // the refreshed account.
  follower(kAccount, account::refresh_cause::Foreground{});
  EXPECT_EQ(lists->asked, std::vector<std::string>{kAccount});
}

// The library as the transport reaches it: every call counted and answered "absent".
std::atomic<int> libraryCalls{0};
void countingConfigure(const char*) {}
// The reply is allocated with strdup because the receiver gives it back through countingFree,
// which calls free. The two must stay a matching pair.
char* countingCall(const char*, std::uint64_t) {
  ++libraryCalls;
  return strdup(R"({"error":"absent","stage":"local"})");
}
void countingFree(char* reply) { std::free(reply); }

TEST_F(RunnerModule, TheSimulatedOfflineSwitchAnswersRunnerRequestsWithoutTheLibrary) {
  // Plain function pointers cannot carry state, which is why the call counter lives outside the
  // test. It is atomic because calls may also come from other threads.
  bindRunnerLibrary(RunnerLibraryFunctions{countingConfigure, countingCall, countingFree, nullptr});
  auto& c = *start({testing_support::withoutEagerStart()});
  auto transport = c.get<runner::VerifiedRunnerTransport>();
  // The transport reports what it meets to the secure chain.
  EXPECT_EQ(dynamic_cast<const void*>(transport.get()),
            dynamic_cast<const void*>(c.get<runner::IRunnerCommandTransport>().get()));
  // Reset after the transport and the chain are built, so that calls made during construction do
  // not count.
  libraryCalls = 0;
  standIns.network->simulateOffline(true);
  EXPECT_ANY_THROW(transport->host("https://runner.example"));
  // The request failed and the library was not called, so the switch acts ahead of the library and
  // does not merely replace its answer.
  EXPECT_EQ(libraryCalls, 0);
  standIns.network->simulateOffline(false);
  try {
    transport->hostRelease();
  } catch (const std::exception&) {
    // What the transport makes of the answer is its own; only the call counts here.
  }
  // The secure chain may probe the host on its own once the network is back.
  EXPECT_GE(libraryCalls, 1);
}

TEST_F(RunnerModule, TheSpaceWatcherIsBuiltOnFirstUseAndPollsWithoutRealtime) {
  BuildRecorder recorder;
  auto& c = *start();
  // The full eager start has already run here, so this also shows that none of the eager objects
  // takes the watcher.
  EXPECT_FALSE(recorder.wasBuilt<space::SharedSpaceWatcher>());
  auto watcher = c.get<space::SharedSpaceWatcher>();
  EXPECT_EQ(watcher->feed(), nullptr) << "the stand-in backend client has no realtime channels";
  EXPECT_EQ(watcher->intervalMs(), 3000);
  EXPECT_EQ(watcher->maxBackoffMs(), 30000);
  EXPECT_EQ(watcher, c.get<space::SharedSpaceWatcher>());
}

TEST_F(RunnerModule, AnOwnWriteIsNotedByTheWatcherBeforeTheListIsTold) {
  auto& c = *start();
  // A write to the root of a conversation in the personal space; the same value is compared below,
  // so it must arrive unchanged.
  const space::OwnWrite write{space::OwnRootWrite{kPersonal, "c", 4, 5}};
  ownWrites(c)(kAccount, write);
  // Nothing was noted before, so the first write gets number 1, and the watcher's own count stands
  // at 1 as well.
  EXPECT_EQ(c.get<space::SharedSpaceWatcher>()->ownWrites(),
            (space::OwnWrites{1, {space::NotedWrite{1, kAccount, write}}}));
}

// The watcher's authority fan-out, over the container's hub: the list has the event before a
// collector of IAuthorityEvents sees it, and a collector that does not take its events never
// holds the fan-out back.
using RunnerModuleThreads = RunnerModule;

TEST_F(RunnerModuleThreads, AnAuthorityEventReachesTheListBeforeTheSubscribersOfTheHub) {
  auto& c = *start({testing_support::withoutEagerStart()});
  auto events = c.get<space::IAuthorityEvents>();
  // The list side writes to the order from the test's thread and the subscriber from the
  // collector's, so each entry is added under this lock.
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    order.push_back(what);
  };
  // Two one-shot signals steer the collector: seen tells the test that the first event has
  // arrived, and release keeps the collector parked until the burst is over.
  std::promise<void> seen;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  platform::Scope collectors = platform::Scope::create();
  collectors.launch([&] {
    bool first = true;
    events->events().collect([&](const space::AuthorityEvent& event) {
      // Events after the first are ignored. Without this the second one would set the seen promise
      // again, which throws.
      if (!first) return;
      first = false;
      note("subscriber " + event.toText());
      seen.set_value();
      released.wait();
    });
  });
  // Waits until the collector has really subscribed. An event sent earlier could be missed, and
  // the wait on seen would then never end.
  c.get<space::AuthorityEventHub>()->awaitSubscribers(1);
  const auto fanOut = runner_wiring::authorityFanOut(
      [&](const space::AuthorityEvent& event) { note("list " + event.toText()); }, c.get<space::AuthorityEventHub>());

  const space::AuthorityEvent joined{space::authority_event::Joined{kAccount}};
  fanOut(joined);
  // Makes sure the subscriber's entry is in the order before it is compared; the collector then
  // stays parked.
  seen.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"list " + joined.toText(), "subscriber " + joined.toText()}));
  // The collector holds on to its first event; a burst beyond its buffer still returns at once.
  const space::AuthorityEvent changed{
      space::authority_event::Changed{kAccount, kPersonal, space::AuthorityEventKind::LISTS, 7}};
  for (int i = 0; i < 100; ++i) fanOut(changed);
  // One list entry and one subscriber entry for the first event, then 100 list entries: 102. The
  // parked collector adds nothing, so reaching this line shows that the fan-out did not wait for
  // it.
  EXPECT_EQ(order.size(), 102u);
  // Must come before the join: the collector blocks on a plain future, which cancelling the scope
  // does not wake.
  release.set_value();
  collectors.cancel();
  collectors.join();
}

using platform::DefinitionKey;

// One definition of the module as the list gives it.
struct Row {
  // Type and qualifier together form the container's key; the same type under another qualifier
  // would be a different definition.
  std::type_index type;
  std::optional<std::string> qualifier;
  bool eager = false;
};

template <class T>
Row row(bool eager = false) {
  // Covers definitions without a qualifier; the one qualified row, the secure storage, is written
  // out in full.
  return Row{typeid(T), std::nullopt, eager};
}

// The key with a mark for an eager definition, so a difference reads as the list does.
std::string shown(const DefinitionKey& key, bool eager) {
  // Puts the eager mark into the text, so a definition that merely changes between eager and lazy
  // fails the comparison as well.
  return platform::describeKey(key) + (eager ? " (eager)" : "");
}

TEST(RunnerModuleList, TheModuleRegistersItsDefinitionsInListOrderWithTheEagerSetAndOneCloseCallback) {
  constexpr bool eager = true;
  // The order counts: the expected and registered texts are compared position by position. Adding,
  // moving or removing a definition in the module means changing this list and the count below it.
  const std::vector<Row> rows = {
      row<GraphScopes>(),
      Row{typeid(lumar::ISecureStorage), std::string(services::SecureStorageQualifiers::SpaceIdentity), false},
      row<services::IAppRpc>(),
      row<services::IAccountRpc>(),
      row<family::IFamilySetupBackend>(),
      row<account::AccountRefresh>(eager),
      row<account::IAccountRefresh>(),
      row<account::AccountDiscards>(),
      row<account::IAccountStatusRepo>(),
      row<family::RecipientListRepo>(),
      row<encryption::IRecordLists>(),
      row<family::IRecipientListRepo>(),
      row<family::FamilyRepo>(eager),
      row<family::IFamilyRepo>(),
      row<family::IFamilyMembersRepo>(),
      row<sharedviewmodel::AccessChangesSource>(eager),
      row<family::FamilyInvitationRepo>(eager),
      row<family::IInvitationJoinRepo>(),
      row<family::IInvitationsRepo>(),
      row<family::InvitationInbox>(eager),
      row<family::JoinHostConsent>(eager),
      row<family::AccountSetupOwners>(),
      row<family::DeviceIdentityStore>(),
      row<family::AccountSetupRepo>(),
      row<family::DeviceLabelStore>(),
      row<family::IOwnDeviceLabels>(),
      row<family::IDevicesRepo>(),
      row<family::IAccountSetupRepo>(),
      row<family::IFamilyDeviceAccess>(),
      row<services::IPushPreviewSecrets>(),
      row<services::IPushPreviewKeys>(),
      row<services::PushPreviewReader>(),
      row<family::IFamilyRunnerBackend>(),
      row<runner::SecureChainRepo>(),
      row<runner::ISecureChainRepo>(),
      row<account::AppVersionGateRepo>(),
      row<account::IAppVersionGateRepo>(),
      row<runner::VerifiedRunnerTransport>(),
      row<family::IFamilyRunnerConnection>(),
      row<family::RunnerStatusCache>(),
      row<family::FamilyRunnerRepo>(eager),
      row<family::AgentListRepo>(eager),
      row<family::IAgentListRepo>(),
      row<runner::IRunnerClientSessionSource>(),
      row<runner::IRunnerCommandTransport>(),
      row<runner::RunnerClient>(),
      row<runner::IRunnerWarmupRepo>(),
      row<family::AccountUnlockSnapshot>(),
      row<sharedviewmodel::RunnerSettingsSharedViewModel>(),
      row<family::IFamilyHostRepo>(),
      row<runner::RunnerDeviceTools>(),
      row<runner::RunnerCommandJournal>(),
      row<runner::RunnerGuardClient>(),
      row<family::PinRecoveryRepo>(eager),
      row<account::InactiveDeviceSignOut>(eager),
      row<family::PinGuardMaintainer>(eager),
      row<family::RunnerReplacementAdopter>(eager),
      row<space::ISpaceRecordBackend>(),
      row<space::SpaceRecordReader>(),
      row<space::ConversationHistory>(),
      row<space::IConversationCache>(),
      row<chat::IChatDraftRepo>(),
      row<space::IConversationHistory>(),
      row<space::SpaceRecordWriter>(),
      row<space::ConversationMetadataStore>(),
      row<note::NoteRepo>(),
      row<note::INoteRepo>(),
      row<note::SuggestedUpdateRepo>(),
      row<note::ISuggestedUpdateRepo>(),
      row<note::ActionProposalRepo>(),
      row<note::IActionProposalRepo>(),
      row<space::ConversationDeletionStore>(),
      row<space::ISpaceConversations>(),
      row<chat::ConversationListRepo>(),
      row<services::UnlockAnswer>(),
      row<chat::IConversationListRepo>(),
      row<chat::AgentConversationsRepo>(),
      row<chat::IAgentConversationsRepo>(),
      row<family::AgentNamesRepo>(),
      row<family::IAgentNamesRepo>(),
      row<family::IAgentLinkRequestsRepo>(),
      row<space::AuthorityEventHub>(),
      row<space::IAuthorityEvents>(),
      row<space::SharedSpaceWatcher>(),
      row<chat::IChatRepo>(),
  };
  // Catches a row lost or doubled in the list itself, and stops here before the long comparison.
  ASSERT_EQ(rows.size(), 85u);
  std::vector<std::string> expected;
  for (const Row& r : rows) expected.push_back(shown(DefinitionKey{r.type, r.qualifier}, r.eager));

  const auto& definitions = runnerModule()->definitions();
  std::vector<std::string> registered;
  std::vector<std::string> closing;
  for (const auto& definition : definitions) {
    registered.push_back(shown(definition.key, definition.createdAtStart));
    // Collects every definition that has a close callback, so a second one added anywhere in the
    // module shows up by name.
    if (definition.onClose) closing.push_back(platform::describeKey(definition.key));
  }
  EXPECT_EQ(registered, expected);
  // Only the graph scopes close: cancelling their root ends the work of every other object.
  EXPECT_EQ(closing, std::vector<std::string>{platform::describeKey(DefinitionKey{typeid(GraphScopes)})});
  EXPECT_TRUE(runnerModule()->included().empty());
  EXPECT_EQ(runnerModule(), runnerModule()) << "declared once";
}

TEST_F(RunnerModule, WhatNoEagerDefinitionAsksForIsBuiltOnlyWhenFirstAskedFor) {
  // Created before start so that everything built by the eager definitions is on record when the
  // waiting types are checked.
  BuildRecorder recorder;
  auto& c = *start();
  // Nothing the twelve eager objects take at construction reaches these.
  const std::vector<std::pair<const char*, std::type_index>> waiting = {
      {"family members", typeid(family::IFamilyMembersRepo)},
      {"invitation join", typeid(family::IInvitationJoinRepo)},
      {"invitations", typeid(family::IInvitationsRepo)},
      {"devices", typeid(family::IDevicesRepo)},
      {"push preview secrets", typeid(services::IPushPreviewSecrets)},
      {"push preview keys", typeid(services::IPushPreviewKeys)},
      {"push preview reader", typeid(services::PushPreviewReader)},
      {"version gate", typeid(account::IAppVersionGateRepo)},
      {"agent list", typeid(family::IAgentListRepo)},
      {"runner warm-up", typeid(runner::IRunnerWarmupRepo)},
      {"unlock snapshot", typeid(family::AccountUnlockSnapshot)},
      {"runner settings", typeid(sharedviewmodel::RunnerSettingsSharedViewModel)},
      {"family host", typeid(family::IFamilyHostRepo)},
      {"device tools", typeid(runner::RunnerDeviceTools)},
      {"conversation history", typeid(space::ConversationHistory)},
      {"conversation cache", typeid(space::IConversationCache)},
      {"chat drafts", typeid(chat::IChatDraftRepo)},
      {"cached history", typeid(space::IConversationHistory)},
      {"metadata", typeid(space::ConversationMetadataStore)},
      {"notes", typeid(note::NoteRepo)},
      {"suggested updates", typeid(note::SuggestedUpdateRepo)},
      {"action proposals", typeid(note::ActionProposalRepo)},
      {"deletions", typeid(space::ConversationDeletionStore)},
      {"space conversations", typeid(space::ISpaceConversations)},
      {"conversation list", typeid(chat::ConversationListRepo)},
      {"unlock answer", typeid(services::UnlockAnswer)},
      {"agent conversations", typeid(chat::AgentConversationsRepo)},
      {"agent names", typeid(family::AgentNamesRepo)},
      {"agent link requests", typeid(family::IAgentLinkRequestsRepo)},
      {"space watcher", typeid(space::SharedSpaceWatcher)},
      {"chat", typeid(chat::IChatRepo)},
  };
  const auto builtSoFar = [&](std::type_index type) {
    // Keeps one copy of the record, so begin and end belong to the same list even if more is built
    // meanwhile.
    const auto built = recorder.built();
    return std::find(built.begin(), built.end(), type) != built.end();
  };
  for (const auto& [name, type] : waiting) EXPECT_FALSE(builtSoFar(type)) << name;

  // Asked for, each comes into being then, with what it needs and nothing the others need.
  recorder.clear();
  auto devices = c.get<family::IDevicesRepo>();
  EXPECT_TRUE(builtSoFar(typeid(family::IDevicesRepo)));
  EXPECT_FALSE(builtSoFar(typeid(services::IPushPreviewKeys)));
  auto keys = c.get<services::IPushPreviewKeys>();
  EXPECT_TRUE(builtSoFar(typeid(services::IPushPreviewKeys)));
  // The keys bring their secrets with them, while the reader, which belongs to the same feature,
  // still waits to be asked for.
  EXPECT_TRUE(builtSoFar(typeid(services::IPushPreviewSecrets)));
  EXPECT_FALSE(builtSoFar(typeid(services::PushPreviewReader)));
  auto host = c.get<family::IFamilyHostRepo>();
  // The host repository pulls in the unlock snapshot but not the settings view model, so the
  // dependency must not be turned round.
  EXPECT_TRUE(builtSoFar(typeid(family::AccountUnlockSnapshot)));
  EXPECT_FALSE(builtSoFar(typeid(sharedviewmodel::RunnerSettingsSharedViewModel)));
  EXPECT_FALSE(builtSoFar(typeid(chat::IChatRepo)));
  // Asked again after the others were built, each type still gives its first instance.
  EXPECT_EQ(c.get<family::IDevicesRepo>(), devices);
  EXPECT_EQ(c.get<services::IPushPreviewKeys>(), keys);
  EXPECT_EQ(c.get<family::IFamilyHostRepo>(), host);
}

TEST_F(RunnerModule, ClosingTheStartedContainerEndsTheWorkOfEveryChildScopeAFailedOneIncluded) {
  auto& c = *start();
  auto scopes = c.get<GraphScopes>();
  // The eager objects' followers run in child scopes of their own.
  EXPECT_GT(scopes->graphJob()->activeChildren(), 0u);
  platform::Scope failed = scopes->next();
  // The exception ends the work in this scope only. The join waits until it has failed, so the
  // sibling below starts with a failed scope already beside it.
  failed.launch([] { throw std::runtime_error("collector failed"); })->join();
  platform::MutableStateStream<int> never{0};
  platform::Scope sibling = scopes->next();
  // A state stream has no end of its own, so this collector can stop only by being cancelled.
  auto collector = sibling.launch([&] { never.asStateStream().asFlow().collect([](int) {}); });
  // Confirms that the sibling runs despite the failed scope; otherwise its later cancellation
  // could be blamed on that failure and not on the close.
  ASSERT_TRUE(collector->isActive());

  c.close();
  collector->joinNonCancellable();
  EXPECT_TRUE(collector->isCancelled()) << "the collector ended because it was cancelled";
  EXPECT_TRUE(failed.job()->isCancelled());
  EXPECT_TRUE(sibling.job()->isCancelled());
  // The root completes only once every scope handed out, and all the work in it, has ended.
  scopes->graphJob()->joinNonCancellable();
  EXPECT_TRUE(scopes->graphJob()->isCompleted());
  EXPECT_EQ(scopes->graphJob()->activeChildren(), 0u);
}

}  // namespace
}  // namespace vorla::di::runner_module_test
