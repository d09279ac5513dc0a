/*
 * Feeds a chat view model from in-memory state and records what it asks for in return. Tests push
 * values into public state streams, which the fakes hand out through the interface methods, and
 * read back copies of mutex-guarded logs or atomic counters, because calls may arrive from worker
 * threads. Plain public fields and callbacks have no such guard, so they are set before the code
 * that reads them can run. The fixture's build step copies the chosen pointers into the
 * collaborators and constructs the view model; on teardown the view model goes first, then the
 * scope its flow coordinator runs in.
 */
#pragma once
// Stand-ins for the chat view model's optional collaborators, and a fixture that builds the
// whole view model over the repository stand-ins with each optional collaborator switched on
// or off (all off by default). The view model's followers run on the pool beside the test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::testing {

// Origins the test sets; `originOf` is counted per id and runs `onOriginOf` when set (it may
// block, and then sees the caller's cancellation).
class FakeAgentConversations final : public chat::IAgentConversationsRepo {
 public:
  // Serves both paths: followers see it through origins(), and originOf() falls back to its
  // current value when no callback is set.
  platform::MutableStateStream<chat::AgentOrigins> originsState{chat::AgentOrigins{}};
  std::function<std::optional<std::string>(const std::string&)> onOriginOf;

  platform::StateStream<chat::AgentOrigins> origins() const override { return originsState.asStateStream(); }
  std::optional<std::string> originOf(const std::string& conversationId) override {
    {
      // The lock covers only the log entry and is released before onOriginOf runs. A callback that
      // blocks therefore does not hold up lookups(), and a test can already see the id while the
      // lookup is still in progress.
      std::lock_guard lock(mutex_);
      lookups_.push_back(conversationId);
    }
    if (onOriginOf) return onOriginOf(conversationId);
    // The value is kept in a local because find() returns a pointer into it; the string is copied
    // out before the local goes away. An id without an origin gives nullopt.
    auto origins = originsState.value();
    const std::string* found = origins.find(conversationId);
    if (!found) return std::nullopt;
    return *found;
  }
  std::vector<std::string> lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lookups_;
};

class FakeAgentNames final : public family::IAgentNamesRepo {
 public:
  // Names and return hosts are separate streams, so a test can change one without the other.
  platform::MutableStateStream<family::AgentNameMap> namesState{family::AgentNameMap{}};
  platform::MutableStateStream<family::AgentNameMap> hostsState{family::AgentNameMap{}};

  platform::StateStream<family::AgentNameMap> names() const override { return namesState.asStateStream(); }
  platform::StateStream<family::AgentNameMap> returnHosts() const override { return hostsState.asStateStream(); }
  void refreshLinks(const model::AgentLinks&) override {}
  platform::Bytes writeName(const std::string&, const std::string&, const std::string&,
                            const std::optional<std::string>&) override {
    // A name write yields empty bytes and leaves namesState as it was; a test that wants the new
    // name shown sets the stream itself.
    return {};
  }
};

// Records every `markSeen` as (conversation id, revision).
class FakeConversationRead final : public chat::IConversationReadRepo {
 public:
  platform::StateStream<std::optional<chat::ConversationReadDoc>> state() const override {
    return state_.asStateStream();
  }
  void markSeen(const std::string& conversationId, std::int64_t revision) override {
    std::lock_guard lock(mutex_);
    // Marks are only appended, duplicates and lower revisions included, and state() does not
    // change in response. Marking c1 at 5 twice leaves two entries (c1, 5).
    marks_.emplace_back(conversationId, revision);
  }
  std::vector<std::pair<std::string, std::int64_t>> marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
  }

 private:
  // Nothing in this class sets it after construction, so followers see an absent read document
  // throughout.
  platform::MutableStateStream<std::optional<chat::ConversationReadDoc>> state_{std::nullopt};
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::int64_t>> marks_;
};

class FakeComposerCapabilities final : public agent::IComposerCapabilities {
 public:
  // Public for setting up before the view model runs. Once other threads may read it, change it
  // through offer(), which takes the same mutex as the readers.
  std::vector<model::ToolCapability> offered;
  std::atomic<int> reads{0};

  std::vector<model::ToolCapability> capabilities() override {
    // Counts calls to capabilities() only; known() leaves the counter alone, so a test can tell a
    // full read from a lookup by id.
    reads.fetch_add(1);
    std::lock_guard lock(mutex_);
    return offered;
  }
  std::optional<model::ToolCapability> known(const std::string& capabilityId) const override {
    std::lock_guard lock(mutex_);
    // The first entry with the id wins, and a copy is returned, so a later offer() cannot
    // invalidate the result.
    for (const auto& capability : offered) {
      if (capability.id == capabilityId) return capability;
    }
    return std::nullopt;
  }
  void offer(std::vector<model::ToolCapability> capabilities) {
    std::lock_guard lock(mutex_);
    offered = std::move(capabilities);
  }

 private:
  mutable std::mutex mutex_;
};

// The secure-chain state the test sets; `check` calls are recorded (true: forced).
class FakeSecureChain final : public runner::ISecureChainRepo {
 public:
  platform::MutableStateStream<runner::SecureChainState> chainState{runner::SecureChainState{}};
  // Returned as they stand by report(), in this order and without a lock, so fill them before the
  // report is asked for.
  std::vector<std::pair<std::string, std::string>> rows;

  platform::StateStream<runner::SecureChainState> state() const override { return chainState.asStateStream(); }
  void check(bool force) override {
    std::lock_guard lock(mutex_);
    // Only the request is logged: chainState stays put until the test sets it. Calling
    // check(false) and then check(true) gives {false, true}.
    checks_.push_back(force);
  }
  std::vector<std::pair<std::string, std::string>> report() const override { return rows; }
  std::vector<bool> checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> checks_;
};

class FakeWarmer final : public runner::IRunnerWarmupRepo {
 public:
  std::atomic<int> warms{0};
  void warm() override { warms.fetch_add(1); }
};

// Rates and reports nothing; every call is recorded ("rate m1", "context m1", "reported m1").
class FakeResponseFeedback final : public chat::IResponseFeedbackRepo {
 public:
  // What responseReportContext() answers for whichever message is asked about; nullopt until a
  // test sets it.
  std::optional<model::ResponseReportContext> context;

  // Finds no message and adds no log entry, so calls() holds only the rate, context and reported
  // lines.
  std::optional<model::ChatMessage> getMessage(const std::string&, const std::string&) override { return std::nullopt; }
  void markResponseReported(const model::ResponseReportContext& reported, model::ResponseReportReason,
                            const std::optional<std::string>&, const std::string&, const std::string&) override {
    record("reported " + reported.messageId);
  }
  void rate(const std::string&, const std::string& messageId, model::HumanRatingValue) override {
    record("rate " + messageId);
  }
  std::optional<model::ResponseReportContext> responseReportContext(const std::string&,
                                                                    const std::string& messageId) override {
    // Logged before the answer is returned, so the entry is there even when the context is absent.
    record("context " + messageId);
    return context;
  }
  std::vector<std::string> calls() const { return log_.calls(); }

 private:
  void record(std::string call) { log_.add(std::move(call)); }
  CallLog log_;
};

// Connectors whose state the test sets; capability refreshes are counted.
class FakeConnectors final : public connectors::IConnectorsRepo {
 public:
  std::atomic<int> refreshes{0};
  // The one source of connector data here, since discoveryMetadata() stays absent. The connect,
  // load and search calls below do nothing, so their effects have to be set on this stream by
  // hand.
  platform::MutableStateStream<connectors::ConnectorsState> current{connectors::ConnectorsState{}};

  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const override {
    return platform::emptyFlow<connectors::ConnectorActionFailure>();
  }
  std::optional<connectors::ConnectorsState> discoveryMetadata() const override { return std::nullopt; }
  platform::StateStream<connectors::ConnectorsState> state() const override { return current.asStateStream(); }
  void cancelAuthorization() override {}
  void clearDetail() override {}
  void clearError() override {}
  void completeAuthorization(const std::string&) override {}
  void connect(const std::string&) override {}
  void disconnect(const std::string&) override {}
  void loadCatalog(bool) override {}
  void loadDetail(const std::string&) override {}
  void prepareCapabilities() override {}
  void refresh() override {}
  // The only request that leaves a trace; it bumps the counter and does not change the state.
  void refreshCapabilities() override { refreshes.fetch_add(1); }
  void refreshCatalog() override {}
  void resetBrowsing() override {}
  void search(const std::string&, const std::string&) override {}
  void setProactive(const std::string&, bool) override {}
  void setTab(connectors::ConnectorsTab) override {}
};

// Which optional collaborators the view model gets; all absent by default.
struct ChatViewModelOptions {
  // Tests fill this struct with designated initialisers, which must follow declaration order:
  // {.secureChain = true, .runnerWarmer = true} compiles, the reverse does not. Reordering the
  // fields can break callers.
  bool composerCapabilities = false;
  bool connectors = false;
  bool secureChain = false;
  // A secure chain of the test's own, in place of the fake.
  std::shared_ptr<runner::ISecureChainRepo> chain;
  bool runnerWarmer = false;
  bool responseFeedback = false;
  bool familyAccess = false;
  bool noteChats = false;
  bool agentConversations = false;
  bool agentNames = false;
  bool conversationRead = false;
  bool appForeground = false;
  bool drafts = false;
  // Passed on even when empty; unlike the flags above, it has no fixture member behind it.
  std::function<bool()> familyMembership;
  // What opening the family host does besides being counted in hostOpened (on the view model's
  // worker, as the root coordinator is called).
  std::function<void()> openFamilyHost;
};

// Builds the view model with `build`; the collaborators are public members the test drives.
class ChatViewModelHarness : public ::testing::Test {
 protected:
  // Set up the fakes before calling this, because the view model may read them while it is being
  // constructed. Calling it again constructs the new view model before the assignment destroys the
  // old one, so reset viewModel first if the two must not overlap.
  void build(ChatViewModelOptions options = {}) {
    ChatSharedViewModel::Collaborators k;
    k.chatRepo = chatRepo;
    k.conversationRepo = conversationRepo;
    k.chatFlowCoordinator = chatFlow;
    k.modelRepo = catalogue;
    k.settingsRepo = settings;
    k.authRepo = auth;
    k.analytics = analyticsService;
    if (options.responseFeedback) k.responseFeedbackRepo = responseFeedback;
    if (options.composerCapabilities) k.composerCapabilities = composerCapabilities;
    if (options.connectors) k.connectorsRepo = connectorsRepo;
    if (options.secureChain) k.secureChainRepo = secureChain;
    // Comes after the fake's assignment so that a chain supplied by the test wins when both
    // options are set.
    if (options.chain) k.secureChainRepo = options.chain;
    if (options.runnerWarmer) k.runnerWarmer = warmer;
    k.familyMembership = std::move(options.familyMembership);
    // Always installed, so hostOpened counts whether or not the test supplied an action. The count
    // rises before the action runs, so it is visible even while that action blocks.
    k.openFamilyHost = [this, open = std::move(options.openFamilyHost)] {
      hostOpened.fetch_add(1);
      if (open) open();
    };
    if (options.familyAccess) k.familyAccess = familyAccess.asStateStream();
    k.scope = scope;
    // A fixed clock: whatever the view model stamps with it gets 1, which lets tests tell such
    // rows from repository rows stamped otherwise, such as 5.
    k.nowMillis = [] { return std::int64_t{1}; };
    if (options.noteChats) k.noteChats = noteChats;
    if (options.agentConversations) k.agentConversations = agentConversations;
    if (options.agentNames) k.agentNames = agentNames;
    if (options.conversationRead) k.conversationRead = conversationRead;
    if (options.appForeground) k.appForeground = foreground.asStateStream();
    if (options.drafts) k.chatDrafts = drafts;
    // A raw pointer to a fixture member, which stays valid because the destructor resets the view
    // model before members are destroyed.
    k.toasts = &toasts;
    viewModel = std::make_unique<ChatSharedViewModel>(std::move(k));
  }

  // An installed model is active, so nothing about the model blocks sending.
  void useReadyModel() { catalogue->useReadyModel(); }

  // Every conversation the chat connects to is displayed by the repository at once, with
  // `familyId` when given.
  void displayOnConnect(std::optional<std::string> familyId = std::nullopt) {
    // The display is set before the callback returns, so it is in place by the time the connect
    // call gets its empty message list. The family id is captured by value, as the callback
    // outlives this function.
    chatRepo->onConnectWithSnapshot = [this, familyId](const std::string& conversationId) {
      chat::ChatDisplayState display;
      display.conversationId = conversationId;
      display.familyId = familyId;
      chatRepo->display.set(display);
      return std::vector<model::ChatMessage>{};
    };
  }

  // Waits until the display of the coordinator's current flow state has finished.
  void awaitFlowShown() {
    waitUntil([&] {
      // Null until a first flow state has been handled. The coordinator's state is read again on
      // each poll, so a flow that moves on meanwhile extends the wait to the newer state. Needs a
      // built view model.
      auto handled = viewModel->handledFlowState();
      return handled && *handled == chatFlow->state().value();
    });
  }

  // The explicit reset matters: members are destroyed only after this body, which would leave the
  // view model alive while flowScope is cancelled and joined. It also lives past the end of the
  // test body, so callbacks that captured the body's locals by reference must have finished by
  // then.
  ~ChatViewModelHarness() override {
    viewModel.reset();
    flowScope.cancel();
    flowScope.join();
  }

  template <class Pred>
  ChatUiState eventually(Pred pred) {
    // Qualified with the namespace because the plain name would find this member template instead
    // of the free helper.
    return testing::eventually(viewModel->uiState(), pred);
  }

  // Polls about once a millisecond for up to ten seconds. The condition is checked before the
  // first delay, so one that already holds returns at once; it may run many times and should have
  // no side effects.
  static void waitUntil(const std::function<bool()>& done) {
    platform::withTimeout(std::chrono::seconds(10), [&] {
      while (!done()) platform::delay(std::chrono::milliseconds(1));
    });
  }

  // The names of the analytics events logged so far, in order.
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    // Reads the recorder, not analyticsService, so a test that swaps the service sees here only
    // what reaches the recorder.
    for (const auto& [name, properties] : analytics->events()) names.push_back(name);
    return names;
  }

  // Members are initialised in declaration order: flowScope has to precede chatFlow, and analytics
  // has to precede analyticsService, because their initialisers use them.
  platform::Scope scope = platform::Scope::create();
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<inference::ChoiceCatalogue> catalogue = std::make_shared<inference::ChoiceCatalogue>();
  std::shared_ptr<services::ThinkingSettings> settings = std::make_shared<services::ThinkingSettings>();
  std::shared_ptr<testing_support::FakeAuthRepo> auth = std::make_shared<testing_support::FakeAuthRepo>();
  std::shared_ptr<lumar::testing::RecordingAnalytics> analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
  // What the view model is given; `analytics` unless a test sets another.
  std::shared_ptr<lumar::IAnalyticsService> analyticsService = analytics;
  std::shared_ptr<FakeResponseFeedback> responseFeedback = std::make_shared<FakeResponseFeedback>();
  std::shared_ptr<FakeComposerCapabilities> composerCapabilities = std::make_shared<FakeComposerCapabilities>();
  std::shared_ptr<FakeConnectors> connectorsRepo = std::make_shared<FakeConnectors>();
  std::shared_ptr<FakeSecureChain> secureChain = std::make_shared<FakeSecureChain>();
  std::shared_ptr<FakeWarmer> warmer = std::make_shared<FakeWarmer>();
  platform::MutableStateStream<family::FamilyMembership> familyAccess{family::FamilyMembership{}};
  std::shared_ptr<FakeNoteChats> noteChats = std::make_shared<FakeNoteChats>();
  std::shared_ptr<FakeAgentConversations> agentConversations = std::make_shared<FakeAgentConversations>();
  std::shared_ptr<FakeAgentNames> agentNames = std::make_shared<FakeAgentNames>();
  std::shared_ptr<FakeConversationRead> conversationRead = std::make_shared<FakeConversationRead>();
  // Starts in the foreground; it reaches the view model only with the appForeground option.
  platform::MutableStateStream<bool> foreground{true};
  std::shared_ptr<FakeDraftRepo> drafts = std::make_shared<FakeDraftRepo>();
  std::atomic<int> hostOpened{0};
  model::ToastManager toasts;
  std::unique_ptr<ChatSharedViewModel> viewModel;
};

}  // namespace vorla::sharedviewmodel::testing
