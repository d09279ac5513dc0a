/*
 * Builds, for each simulated app start, a full chat stack over one signed-in client, so tests can
 * compare what several starts see. The fixture's constructor first runs the family repair and
 * loads the resulting ids; only then can start be called. Each start wires its stores, runner
 * client and chat repository together and keeps them in the fixture until it is destroyed. The
 * starts share the client's storage, the access state, the skip log and the scope of the chat
 * sessions. The callbacks hold plain pointers to their app, so teardown ends the sessions before
 * it frees the apps.
 */
#pragma once
// The chat side of an app start on the family host fixture: after the repair run set the
// family host up, each `start` builds the record stores, the conversation history and
// directory, the real runner client with its command journal, and the concurrent chat
// repository over runner chat sessions, all over the fixture's client.

#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/time/clock.hpp"
#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/chat/sessions/tests/runner_chat_sessions.hpp"
#include "shared/family/runner/family_runner_session_source.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "shared/space/conversation_deletion_store.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/space_conversations.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "testing/family/host_client.hpp"
#include "testing/family/host_fixture.hpp"

namespace vorla::localservices {

// Accepts whatever minimum app version a runner states, so that check never refuses a call in
// these tests.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// The real history, counting the pages read through it.
class CountedHistory final : public space::IConversationHistory {
 public:
  explicit CountedHistory(std::shared_ptr<space::IConversationHistory> inner) : inner_(std::move(inner)) {}
  space::ConversationHistoryPage page(const std::string& conversationId,
                                      std::optional<std::int32_t> beforeMessage) override {
    // Counted before the read, so a page that fails to load counts as well.
    ++pages;
    return inner_->page(conversationId, beforeMessage);
  }
  // Listings pass through uncounted, here and in the overload below.
  space::ConversationListing listConversations() override { return inner_->listConversations(); }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess& access,
                                                           const std::string& spaceId,
                                                           const std::vector<std::string>& ids) override {
    return inner_->listConversations(access, spaceId, ids);
  }
  // Atomic, so a test can read the count while a chat session loads pages on another thread.
  std::atomic<int> pages{0};

 private:
  std::shared_ptr<space::IConversationHistory> inner_;
};

// Skipped records are failures here: every record the runner wrote must pass its checks.
class SkipLog {
 public:
  void add(const std::string& what) {
    std::lock_guard lock(mutex_);
    skipped_.push_back(what);
  }
  // Returns a copy taken under the lock, so a test can look through it while records are still
  // being read.
  std::vector<std::string> skipped() const {
    std::lock_guard lock(mutex_);
    return skipped_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> skipped_;
};

class ChatClientFixture : public FamilyHostEndToEndFixture {
 protected:
  // What one app start builds over the shared client: the record stores, the history, the
  // runner client and its journal, and the concurrent chat repository over the factory.
  struct App {
    std::shared_ptr<space::SpaceRecordReader> reader;
    std::shared_ptr<space::SpaceRecordWriter> writer;
    // Only the chat reads through this wrapper. The conversations and the deletion store get the
    // history beneath it, so their reads leave the page count alone.
    std::shared_ptr<CountedHistory> history;
    std::shared_ptr<space::SpaceConversations> conversations;
    // The conversations' labels (titles, pins, linked notes).
    std::shared_ptr<space::ConversationMetadataStore> metadata;
    std::shared_ptr<runner::RunnerClient> runnerClient;
    std::shared_ptr<runner::RunnerCommandJournal> journal;
    // The session factory reads these each time it opens a session, so a change made after the
    // start reaches the sessions opened later.
    chat::testing::RunnerChatSessionInputs inputs;
    std::shared_ptr<chat::ConcurrentChatRepo> chat;
    // Told of each own write of a conversation root or labels (the writer's and the deletion
    // store's); set before the first write.
    std::function<void(const std::string& accountId, const space::OwnWrite& write)> ownWrite;
  };

  ChatClientFixture() {
    // The repair starts from a settled state: a first snapshot is there and no refresh is running.
    await([](const family::FamilyHostState& s) { return s.snapshot && !s.refreshing; });
    repo->fix();
    // Returns once the one run has ended and its refresh is over, so the grant check below looks
    // at the outcome and not at a state on the way.
    const family::FamilyHostState done = afterRuns(1);
    if (!done.snapshot || !family::approvedGrantKey(*done.snapshot)) {
      throw std::runtime_error("the family host was not set up: " + platform::toText(done));
    }
    // Loaded again because the family exists only since the repair run; what the base fixture
    // loaded earlier may lack its id.
    const family::FamilySetupSnapshot loaded = setup->load(accountId);
    if (!loaded.familyId || !loaded.deviceKeyId || !loaded.personalSpaceId) {
      throw std::runtime_error("the account has no family after the repair run");
    }
    deviceKeyId = *loaded.deviceKeyId;
    // Each start copies this value into its callbacks, so it has to be filled before the first
    // start.
    historyAccess = space::ConversationHistoryAccess{accountId, *loaded.personalSpaceId, *loaded.familyId};
    // Set last, when all ids are known. Until then the stream holds null, and no app has been
    // built on it yet.
    accessState.set(std::make_shared<const model::AccountAccessState>(
        model::account_access::SpaceReady{accountId, deviceKeyId, *loaded.personalSpaceId}));
  }

  ~ChatClientFixture() override {
    // The order matters. The chat repositories go first, then the session scope is cancelled and
    // joined, and only then are the apps freed, because session callbacks still reach into them
    // through plain pointers.
    for (auto& app : apps) app->chat.reset();
    sessions.cancel();
    sessions.join();
    apps.clear();
  }

  // The returned reference stays valid until the fixture is destroyed, also after further starts.
  // Earlier apps keep running, which allows two of them side by side on the same account.
  App& start() {
    auto app = std::make_unique<App>();
    const auto crypto = client->crypto;
    const auto records = std::make_shared<space::SupabaseSpaceRecordBackend>(client->rpc);
    // Asks the auth repository at each call, so the stores go by the account held at that moment
    // and not the one at build time.
    const space::CurrentAccountQuery current = [auth = auth] { return auth->heldAccount(); };
    auto skips = skipLog;
    app->reader = std::make_shared<space::SpaceRecordReader>(
        records, client->owners->identities, crypto, client->listRepo,
        [skips](const space::SkippedRecordException& skipped) { skips->add(platform::messageOf(skipped).value_or("")); }, current);
    // Looks the app's callback up at the time of the write, so a test can set it after start has
    // returned. Without one, the write is simply not reported.
    const auto ownWrite = [app = app.get()](const std::string& accountId, const space::OwnWrite& write) {
      if (app->ownWrite) app->ownWrite(accountId, write);
    };
    app->writer = std::make_shared<space::SpaceRecordWriter>(
        space::SpaceRecordWriter::Collaborators{.rpc = client->rpc,
                                                .backend = records,
                                                .devices = client->owners->identities,
                                                .crypto = crypto,
                                                .lists = client->listRepo,
                                                .onOwnWrite = ownWrite,
                                                .currentAccount = current});
    const auto access = historyAccess;
    // The access is copied into the callback, so a later change of the fixture's field does not
    // reach an app already started.
    auto real = std::make_shared<space::ConversationHistory>(app->reader, crypto, nullptr, [access] { return access; });
    app->history = std::make_shared<CountedHistory>(real);
    const std::string personalSpace = access.personalSpaceId;
    auto metadata = std::make_shared<space::ConversationMetadataStore>(
        app->reader, app->writer, crypto, [personalSpace](const std::string&) { return personalSpace; });
    // Shares the own-write callback with the writer, so a deletion is reported the same way as any
    // other write.
    auto deletions = std::make_shared<space::ConversationDeletionStore>(
        space::ConversationDeletionStore::Collaborators{.history = real,
                                                        .writer = app->writer,
                                                        .procedures = client->rpc,
                                                        .devices = client->owners->identities,
                                                        .ownWrites = ownWrite,
                                                        .currentAccount = current});
    app->metadata = metadata;
    app->conversations = std::make_shared<space::SpaceConversations>(real, metadata, deletions, app->writer,
                                                                     [access] { return access; });

    const auto backendClient = client->backendClient;
    // The session is fetched from the backend client at each call and not captured once, so a
    // replaced session is picked up.
    auto sessionSource = std::make_shared<family::FamilyRunnerSessionSource>(
        [backendClient] { return backendClient->currentSessionOrNull(); }, runnerRepo);
    auto transport =
        std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), standIns.runnerCall());
    app->runnerClient = std::make_shared<runner::RunnerClient>(sessionSource, transport, crypto, nullptr, client->listRepo);
    // The journal is given the client's storage, which is the same for each start. The user
    // context is built from fixed arguments, an unset instant and UTC, so it does not vary with
    // the machine's clock or zone.
    app->journal = std::make_shared<runner::RunnerCommandJournal>(
        app->runnerClient, client->storage, nullptr, [] {
          return *runner::RunnerUserContext::current(std::nullopt, platform::Instant{}, platform::TimeZone::utc(),
                                                     false, {});
        });

    auto& in = app->inputs;
    in.accessState = accessState.asStateStream();
    in.sessionAccess = [access] { return access; };
    in.signedInUser = [auth = auth] { return auth->heldAccount(); };
    // Hangs the sessions below the fixture's scope, which the destructor cancels and joins.
    in.parent = sessions;
    // Called with the access and device key to use. The plain app pointer is enough because the
    // app owns these inputs and outlives the sessions.
    in.execution = [runners = runnerRepo, app = app.get()](const space::ConversationHistoryAccess& access,
                                                           const std::string& deviceKeyId,
                                                           std::function<bool()> isCurrent) {
      // Copied out because the identity callback below is called after this function has returned,
      // when the referenced access may be gone.
      const std::string account = access.accountId;
      const std::optional<std::string> familyId = access.familyId;
      return std::make_shared<chat::RunnerChatExecution>(chat::RunnerChatExecution::Collaborators{
          .client = app->runnerClient,
          .journal = app->journal,
          .access = access,
          .deviceKeyId = deviceKeyId,
          .connectionIdentity = [runners, account, familyId,
                                 deviceKeyId] { return runners->savedCommandIdentity(account, familyId, deviceKeyId); },
          .adopt = [](family::RunnerAdoptionTrigger) { return false; },
          .isCurrent = std::move(isCurrent)});
    };
    // Supplies the history, crypto and fixed answers a chat session needs: always in the
    // foreground, access not revoked, each name known as "Owner". The notification callbacks do
    // nothing.
    in.repo = [history = app->history, crypto](const space::ConversationHistoryAccess&) {
      chat::RunnerChatRepo::Collaborators c;
      c.history = history;
      c.cryptoBox = crypto;
      c.knownName = [](const std::string&) { return std::optional<std::string>("Owner"); };
      c.onRefreshFailed = [] {};
      c.onPageShown = [](const runner::RunnerSnapshot&) {};
      c.errorReporting = std::make_shared<::lumar::NoOpErrorReportingService>();
      c.onTitleSaved = [](const std::string&, const std::string&) {};
      c.personalAccessRevoked = [] { return false; };
      c.noteOwnWrite = [](const space::OwnRootWrite&) {};
      c.onActivity = [](const std::string&, std::int64_t, const std::optional<runner::RunnerTurnView>&) {};
      c.isForeground = [] { return true; };
      c.knownCapability = [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; };
      return c;
    };
    // Opens sessions on demand through the factory, which passes the app's inputs as they are at
    // that moment.
    app->chat = std::make_shared<chat::ConcurrentChatRepo>(chat::ConcurrentChatRepo::Collaborators{
        .sessionFactory = [app = app.get()] { return chat::testing::openRunnerChatSession(app->inputs); },
        .accessState = accessState.asStateStream(),
        .repoScope = platform::Scope::create(),
        .maxIdleSessions = 4,
        .messageIdFor =
            [crypto](const std::string& conversationId, const std::string& turnId) {
              return "human-" + space::messageObjectId(*crypto, conversationId, turnId, false);
            },
        .awaitUnlock = [] {},
        .canReadHistory = platform::flowOf<bool>({true}),
        .readUnreadHistory = [](const std::string&) -> chat::UnreadHistory {
          // Unread history is always reported as offline, so this source adds no messages to the
          // chat.
          return chat::unread_history::Offline{};
        }});
    // Moving the pointer does not move the app, so the callbacks that captured its address stay
    // right. If building throws earlier, the half-built app is freed here and never enters the
    // list.
    apps.push_back(std::move(app));
    return *apps.back();
  }

  // Takes the rows as they are now, without waiting. A row with id "m1" and text "Hi" becomes "m1:
  // Hi", which lets tests compare whole chats as lists of strings.
  static std::vector<std::string> rowsOf(const chat::ConcurrentChatRepo& chat) {
    std::vector<std::string> rows;
    for (const auto& row : chat.messages().value()) rows.push_back(row.id + ": " + row.text);
    return rows;
  }

  platform::MutableStateStream<chat::AccessStatePtr> accessState{nullptr};
  std::string deviceKeyId;
  space::ConversationHistoryAccess historyAccess;
  // Shared by all starts, so a record skipped by one of them shows up whichever app a test looks
  // at.
  std::shared_ptr<SkipLog> skipLog = std::make_shared<SkipLog>();
  platform::Scope sessions = platform::Scope::create(platform::Job::Kind::Supervisor);
  // Held through pointers so that growing the list does not move an app whose address the
  // callbacks keep.
  std::vector<std::unique_ptr<App>> apps;
};

}  // namespace vorla::localservices
