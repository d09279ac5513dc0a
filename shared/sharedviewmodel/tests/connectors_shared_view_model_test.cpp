/*
 * Drives the connectors view model on real tasks against a fake repository and fake settings. A
 * test publishes a state or a root step, calls the view model, then waits for an entry in a call
 * log before it checks anything, because much of the work happens on other threads. Latches hold a
 * repository call open so that overlap and cancellation can be seen. The fixture owns the
 * collaborators and has to end the view model's tasks before those collaborators are destroyed.
 */
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/sharedviewmodel/tests/agent_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::connectors_shared_view_model_test {
namespace {

using connectors::ConnectorsState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using namespace testing_support;

// The state is the test's; every call is logged. A detail load or refresh parks at its latch
// when one is set, and a cancelled detail load is logged as such.
class FakeConnectorsRepo final : public connectors::IConnectorsRepo {
 public:
  // The view model reads this stream, and a test changes it through the fixture's edit. Among the
  // fake's own methods, clearDetail is the one that writes to it.
  platform::MutableStateStream<ConnectorsState> published{ConnectorsState{}};
  CallLog calls;
  std::shared_ptr<Latch> detailLatch;
  std::shared_ptr<Latch> refreshLatch;

  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const override { return failures_.asFlow(); }
  std::optional<ConnectorsState> discoveryMetadata() const override { return std::nullopt; }
  platform::StateStream<ConnectorsState> state() const override { return published.asStateStream(); }
  void cancelAuthorization() override { calls.add("cancelAuthorization"); }
  // Really drops the detail instead of just logging, so a test can check the published state after
  // the view model has closed a connector.
  void clearDetail() override {
    calls.add("clearDetail");
    published.update([](ConnectorsState s) {
      s.detail.reset();
      return s;
    });
  }
  void clearError() override { calls.add("clearError"); }
  void completeAuthorization(const std::string&) override { calls.add("completeAuthorization"); }
  void connect(const std::string& id) override { calls.add("connect " + id); }
  void disconnect(const std::string& id) override { calls.add("disconnect " + id); }
  void loadCatalog(bool more) override { calls.add(std::string("loadCatalog ") + (more ? "true" : "false")); }
  // The call is logged before it parks, so the entry shows that the load began even if it never
  // gets past the latch.
  void loadDetail(const std::string& id) override {
    calls.add("loadDetail " + id);
    try {
      if (detailLatch) detailLatch->pass();
    } catch (const platform::CancellationError&) {
      calls.add("loadDetail " + id + " cancelled");
      // Rethrown so that the calling task still ends as cancelled; swallowing it here would let
      // the task carry on as if the detail had loaded.
      throw;
    }
  }
  void prepareCapabilities() override {}
  void refresh() override {
    calls.add("refresh");
    if (refreshLatch) refreshLatch->pass();
  }
  void refreshCapabilities() override {}
  // Remembers the calling task before logging. A test that has seen the log entry can therefore
  // rely on refreshTask_ being set when it calls awaitRefreshTaskEnd.
  void refreshCatalog() override {
    {
      std::lock_guard lock(jobMutex_);
      refreshTask_ = platform::currentJob();
    }
    calls.add("refreshCatalog");
  }
  // Waits until the task of the last catalogue refresh has ended.
  void awaitRefreshTaskEnd() {
    std::shared_ptr<platform::Job> task;
    {
      std::lock_guard lock(jobMutex_);
      task = refreshTask_;
    }
    if (task) task->join();
  }
  void resetBrowsing() override { calls.add("resetBrowsing"); }
  // The bar keeps an empty half visible: no query with category mail is logged as "search |mail".
  void search(const std::string& query, const std::string& category) override {
    calls.add("search " + query + "|" + category);
  }
  void setProactive(const std::string& id, bool enabled) override {
    calls.add("setProactive " + id + (enabled ? " on" : " off"));
  }
  void setTab(connectors::ConnectorsTab tab) override {
    calls.add(tab == connectors::ConnectorsTab::CONNECTED ? "setTab CONNECTED" : "setTab DISCOVER");
  }

 private:
  // Nothing in the fake emits here, so a collector of actionFailures sees no failure.
  platform::MutableSharedStream<connectors::ConnectorActionFailure> failures_{0, 4};
  std::mutex jobMutex_;
  std::shared_ptr<platform::Job> refreshTask_;
};

// Snapshots the test publishes; the two writes of the built-in rows are published, then logged,
// so that a write the test saw logged is one the next read sees.
class BuiltinSettings final : public services::ISettingsRepo {
 public:
  // Starts empty, which stands for settings that have not arrived yet: observe then emits nothing,
  // while get falls back to default settings.
  platform::MutableStateStream<std::optional<model::VorlaSettings>> snapshot{std::nullopt};
  CallLog calls;

  platform::Flow<model::VorlaSettings> observe() override {
    return platform::Flow<model::VorlaSettings>([this](const platform::Flow<model::VorlaSettings>::Emit& emit) {
      snapshot.asFlow().collect([&](const std::optional<model::VorlaSettings>& s) {
        if (s) emit(*s);
      });
    });
  }
  model::VorlaSettings get() override {
    const auto current = snapshot.value();
    return current ? *current : model::VorlaSettings();
  }
  void setWebToolsEnabled(bool value) override {
    edit([&](model::VorlaSettings& s) { s.webToolsEnabled = value; });
    calls.add(std::string("setWebToolsEnabled ") + (value ? "true" : "false"));
  }
  // Each id is appended after a space, so an empty set is logged as the bare "setEnabledToolIds".
  void setEnabledToolIds(const platform::OrderedSet<std::string>& ids) override {
    std::string text = "setEnabledToolIds";
    for (const auto& id : ids) text += " " + id;
    edit([&](model::VorlaSettings& s) { s.enabledToolIds = ids; });
    calls.add(text);
  }
  void acceptLegal(const std::string&, const std::string&, std::int64_t) override {}
  void completeOnboarding() override {}
  void setActiveModelVariantId(const std::optional<std::string>&) override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t) override {}
  void setCurrentLegalVersions(const model::LegalVersions&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setHasCompletedOnboarding(bool) override {}
  void setOnboardingStepId(const std::optional<std::string>&) override {}
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}

 private:
  // A write before the first snapshot starts from default settings, so the change is applied to a
  // complete value and observers begin to receive it.
  void edit(const std::function<void(model::VorlaSettings&)>& change) {
    snapshot.update([&](std::optional<model::VorlaSettings> s) {
      if (!s) s.emplace();
      change(*s);
      return s;
    });
  }
};

class ConnectorsViewModelThreads : public ::testing::Test {
 protected:
  // The order matters. The view model and the chat coordinator go first, then the scope is
  // cancelled and joined, so no task is left running when the members are destroyed. The view
  // model holds a raw pointer to toasts and a callback that captures this fixture.
  ~ConnectorsViewModelThreads() override {
    viewModel.reset();
    chat.reset();
    scope.cancel();
    scope.join();
  }

  // Called by the test itself, after the starting state is prepared. The view model gets the
  // repository that repo points to at this moment, so a test that replaces repo has to build
  // again.
  void build() {
    chat = std::make_shared<flowcoordinator::ChatFlowCoordinator>(access.asStateStream(), scope);
    viewModel = std::make_unique<ConnectorsSharedViewModel>(ConnectorsSharedViewModel::Collaborators{
        .repo = repo,
        .coordinator = RootFlowPresence{root.asStateStream(),
                                        [this](RootStep step) {
                                          // Records the step the view model asks to leave. The
                                          // root stream is not changed, so a dismissal can be
                                          // checked without the effects of really leaving the
                                          // screen.
                                          dismissed.add(step == RootStep::CONNECTORS_FLOW ? "CONNECTORS_FLOW" : "other");
                                        }},
        .analytics = analytics,
        .scope = scope,
        .settings = settings,
        .chatCoordinator = chat,
        .toasts = &toasts});
  }

  // Changes the repository's published state as an update of the current value, so fields the test
  // does not touch are kept.
  void edit(const std::function<void(ConnectorsState&)>& change) {
    repo->published.update([&](ConnectorsState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<FakeConnectorsRepo> repo = std::make_shared<FakeConnectorsRepo>();
  std::shared_ptr<BuiltinSettings> settings = std::make_shared<BuiltinSettings>();
  std::shared_ptr<LoggedAnalytics> analytics = std::make_shared<LoggedAnalytics>();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{spaceReady("acc-1")};
  platform::MutableStateStream<RootState> root{RootState{RootStep::MAIN, std::nullopt}};
  CallLog dismissed;
  model::ToastManager toasts;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chat;
  std::unique_ptr<ConnectorsSharedViewModel> viewModel;
};

TEST_F(ConnectorsViewModelThreads, BuiltinRowsFollowTheSettingsAndSearchNeedsASignIn) {
  build();
  // No snapshot has been published yet, and the rows stay empty rather than showing default
  // settings.
  EXPECT_TRUE(viewModel->builtins().value().empty());
  model::VorlaSettings snapshot;
  snapshot.webToolsEnabled = false;
  settings->snapshot.set(snapshot);
  auto rows = waitFor(viewModel->builtins(), [](const auto& r) { return !r.empty(); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (BuiltinConnection{"search", "Search", "Public web sources, weather, places, and sports.", "globe",
                                        false}));
  // The test turned just the web tools off; Location is on because of the default settings.
  EXPECT_EQ(rows[1], (BuiltinConnection{"location", "Location", "Use your current location when a request needs it.",
                                        "map_pin", true}));

  // Signed out: enabling Search is refused with a toast and writes nothing; disabling writes.
  viewModel->setBuiltinEnabled("search", true);
  // The wait for the toast also keeps the refused call apart from the next one. That the refusal
  // wrote nothing is shown by the full log at the end.
  const auto toast = waitFor(toasts.toastState(), [](const model::ToastNotice& t) { return t != nullptr; });
  EXPECT_EQ(toast->content().message, "Sign in to enable Search.");
  EXPECT_EQ(toast->content().icon, "alert_circle");
  viewModel->setBuiltinEnabled("search", false);
  settings->calls.awaitCount("setWebToolsEnabled false");
  // The sign-in is read from the repository's state at the time of the call, so the same request
  // that was refused above now writes.
  edit([](ConnectorsState& s) { s.signedIn = true; });
  viewModel->setBuiltinEnabled("search", true);
  settings->calls.awaitCount("setWebToolsEnabled true");

  // Location reads, then writes; an id already present stays once, another id is ignored.
  viewModel->setBuiltinEnabled("location", true);
  // The default ids already hold get_location. Enabling it again still writes, but the id appears
  // once in the entry.
  settings->calls.awaitCount("setEnabledToolIds get_location");
  viewModel->setBuiltinEnabled("location", false);
  // Removing the sole id leaves an empty set, hence an entry without ids.
  settings->calls.awaitCount("setEnabledToolIds");
  viewModel->setBuiltinEnabled("weather", true);
  // Waits until both rows reflect the writes: Search on and Location off.
  rows = waitFor(viewModel->builtins(), [](const auto& r) { return r[0].enabled && !r[1].enabled; });
  // Comparing the whole log proves the absences: neither the refused Search request nor the
  // unknown id weather left an entry.
  EXPECT_EQ(settings->calls.all(),
            (std::vector<std::string>{"setWebToolsEnabled false", "setWebToolsEnabled true",
                                      "setEnabledToolIds get_location", "setEnabledToolIds"}));
}

// What a refresh calls depends on two flags. Before the initial load it is refreshCatalog alone;
// afterwards it is refresh, followed by loadCatalog false if the catalogue has not been loaded.
TEST_F(ConnectorsViewModelThreads, ARefreshCallsWhatTheLoadedStateNeedsAndRunsOneAtATime) {
  const struct {
    bool initialLoadComplete;
    bool catalogLoaded;
    std::vector<std::string> calls;
  } cases[] = {
      {false, false, {"refreshCatalog"}},
      {true, true, {"refresh"}},
      {true, false, {"refresh", "loadCatalog false"}},
  };
  for (const auto& c : cases) {
    repo = std::make_shared<FakeConnectorsRepo>();
    edit([&](ConnectorsState& s) {
      s.initialLoadComplete = c.initialLoadComplete;
      s.catalogLoaded = c.catalogLoaded;
    });
    build();
    viewModel->refresh();
    // Waiting for the last expected call lets the sequence finish before the view model is
    // destroyed, which could otherwise cut the third case short after "refresh".
    repo->calls.awaitCount(c.calls.back());
    viewModel.reset();  // its tasks end with it
    // Compared after the view model is gone, so an unexpected further call from its tasks would
    // show up here too.
    EXPECT_EQ(repo->calls.all(), c.calls);
  }

  // Two refreshes in quick succession: one task; refreshAndAwait runs beside it, unguarded.
  repo = std::make_shared<FakeConnectorsRepo>();
  // The latch keeps the first refresh inside the repository. Without it that refresh could end
  // before the second request, and the second would then rightly run.
  repo->refreshLatch = std::make_shared<Latch>();
  edit([](ConnectorsState& s) {
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
  });
  build();
  viewModel->refresh();
  repo->refreshLatch->awaitArrivals();
  viewModel->refresh();
  // Returns while the first refresh is still parked, since the latch is opened on the next line.
  // It goes to refreshCatalog even though the state is loaded, unlike refresh.
  viewModel->refreshAndAwait();
  repo->refreshLatch->open();
  viewModel.reset();
  EXPECT_EQ(repo->calls.all(), (std::vector<std::string>{"refresh", "refreshCatalog"}));
}

TEST_F(ConnectorsViewModelThreads, EnteringRefreshesLeavingCleansUpAndOpenCancelsTheLoadBefore) {
  // Starts offline so that going online later is a real change.
  edit([](ConnectorsState& s) { s.online = false; });
  build();
  root.set(RootState{RootStep::CONNECTORS_FLOW, std::nullopt});
  repo->calls.awaitCount("refreshCatalog");
  root.set(RootState{RootStep::CONNECTORS_FLOW, flowcoordinator::TabTarget::HOME});  // same step: nothing more

  repo->detailLatch = std::make_shared<Latch>();
  viewModel->open("a");
  repo->detailLatch->awaitArrivals();
  // Opening b cancels the load of a, which is parked at the latch. The second arrival awaited
  // below is therefore the load of b.
  viewModel->open("b");
  repo->calls.awaitCount("loadDetail a cancelled");
  repo->detailLatch->awaitArrivals(2);
  EXPECT_EQ(viewModel->selectedId().value(), "b");

  // Back online while shown refreshes once more.
  repo->awaitRefreshTaskEnd();
  // Refreshes run one at a time, so a request made while the first one was still ending would be
  // dropped and the count of two never reached. That is why its task is awaited first.
  edit([](ConnectorsState& s) { s.online = true; });
  repo->calls.awaitCount("refreshCatalog", 2);

  // Leaving the step also cancels the load of b, still parked because its latch is never opened,
  // and empties the selection.
  root.set(RootState{RootStep::MAIN, std::nullopt});
  repo->calls.awaitCount("resetBrowsing");
  repo->calls.awaitCount("loadDetail b cancelled");
  EXPECT_EQ(viewModel->selectedId().value(), std::nullopt);
  // The cancelled load notes its end on its own thread, in between: left out here.
  std::vector<std::string> calls;
  for (const auto& call : repo->calls.all()) {
    // With position 0, rfind can match just at the start, so this drops the entries that begin
    // with loadDetail.
    if (call.rfind("loadDetail", 0) != 0) calls.push_back(call);
  }
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  // The first two clean-up calls may come in either order, so each is counted within the last
  // three entries; resetBrowsing has to be the last of all.
  EXPECT_EQ(std::count(tail.begin(), tail.end(), "cancelAuthorization"), 1);
  EXPECT_EQ(std::count(tail.begin(), tail.end(), "clearDetail"), 1);
  EXPECT_EQ(tail.back(), "resetBrowsing");
  // One refresh for entering and one for coming online. The change of tab within the same step
  // added none.
  EXPECT_EQ(repo->calls.count("refreshCatalog"), 2u);

}

TEST_F(ConnectorsViewModelThreads, UseInChatHandsAnActiveConnectorToTheComposer) {
  build();
  model::dto::Connector gmail;
  gmail.id = "gmail";
  gmail.name = "Gmail";
  gmail.description = "Mail";
  gmail.logoUrl = "https://logos.example/gmail.png";
  edit([&](ConnectorsState& s) {
    s.detail = gmail;
    // The sole account is expired, so the connector is known and open but not usable.
    s.accounts = {model::dto::ConnectedAccount{"c-1", "gmail", "me", "expired", std::nullopt}};
  });
  root.set(RootState{RootStep::CONNECTORS_FLOW, std::nullopt});
  repo->calls.awaitCount("refreshCatalog");

  // No active account, another detail: the screen stays.
  viewModel->useInChat("gmail");
  // Slack fails for another reason than gmail: it is not the connector whose detail is open.
  viewModel->useInChat("slack");
  EXPECT_EQ(dismissed.all(), std::vector<std::string>{});

  edit([&](ConnectorsState& s) {
    // The expired account stays in the list; one active account beside it is enough.
    s.accounts.push_back(model::dto::ConnectedAccount{"c-2", "gmail", "work", "active", std::nullopt});
  });
  viewModel->useInChat("gmail");
  EXPECT_EQ(dismissed.all(), std::vector<std::string>{"CONNECTORS_FLOW"});
  EXPECT_EQ(repo->published.value().detail, std::nullopt);
  const auto request = chat->requestedMention().value();
  ASSERT_TRUE(request);
  // The mention is built from the open detail: the id gets the prefix "connector:", while name,
  // description and logo are carried over.
  EXPECT_EQ(request->capability,
            (model::ToolCapability{"connector:gmail", "Gmail", "Mail", "blocks", "https://logos.example/gmail.png"}));

  viewModel->setTab(true);
  viewModel->category("mail");
  viewModel->search("g");
  const auto calls = repo->calls.all();
  // The fake logs a search without publishing its query or category, so each of the two entries
  // shows just the half that was passed. The log is read without waiting, so these calls have to
  // be made before the methods return.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"setTab CONNECTED", "search |mail", "search g|"}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::connectors_shared_view_model_test
