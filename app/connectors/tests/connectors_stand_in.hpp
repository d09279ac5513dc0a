#pragma once
// The real connectors shared view model on a scripted repository (its state and failed actions
// are the test's, every call is logged) and settings in memory, with the main screen as the root
// state; the flow's dismissal is logged too, then `onDismissed` runs. `useInProcessContainer()`
// makes it the process container's, so view models made without arguments find it.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/testing/call_log.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"

namespace vorla::app::testing_support {

// Calls in order, readable from any thread.
using ConnectorCalls = platform::testing::CallLog;

class ScriptedConnectorsRepo final : public connectors::IConnectorsRepo {
 public:
  platform::MutableStateStream<connectors::ConnectorsState> published{connectors::ConnectorsState{}};
  platform::MutableSharedStream<connectors::ConnectorActionFailure> failures{0, 16};
  ConnectorCalls calls;

  void edit(const std::function<void(connectors::ConnectorsState&)>& change) {
    published.update([&](connectors::ConnectorsState s) {
      change(s);
      return s;
    });
  }

  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const override { return failures.asFlow(); }
  std::optional<connectors::ConnectorsState> discoveryMetadata() const override { return std::nullopt; }
  platform::StateStream<connectors::ConnectorsState> state() const override { return published.asStateStream(); }
  void cancelAuthorization() override { calls.add("cancelAuthorization"); }
  void clearDetail() override { calls.add("clearDetail"); }
  void clearError() override { calls.add("clearError"); }
  void completeAuthorization(const std::string&) override { calls.add("completeAuthorization"); }
  void connect(const std::string& id) override { calls.add("connect " + id); }
  void disconnect(const std::string& id) override { calls.add("disconnect " + id); }
  void loadCatalog(bool more) override { calls.add(more ? "loadCatalog more" : "loadCatalog"); }
  void loadDetail(const std::string& id) override { calls.add("loadDetail " + id); }
  void prepareCapabilities() override {}
  void refresh() override { calls.add("refresh"); }
  void refreshCapabilities() override {}
  void refreshCatalog() override { calls.add("refreshCatalog"); }
  void resetBrowsing() override { calls.add("resetBrowsing"); }
  void search(const std::string& query, const std::string& category) override {
    calls.add("search " + query + "|" + category);
  }
  void setProactive(const std::string& id, bool enabled) override {
    calls.add("setProactive " + id + (enabled ? " on" : " off"));
  }
  void setTab(connectors::ConnectorsTab) override {}
};

// Settings whose snapshots the test publishes; writes are ignored.
class PublishedSettings final : public services::ISettingsRepo {
 public:
  platform::MutableStateStream<std::optional<model::VorlaSettings>> snapshot{std::nullopt};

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
  void setWebToolsEnabled(bool) override {}
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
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
};

struct ConnectorsStandIn {
  ConnectorsStandIn() {
    shared = std::make_shared<sharedviewmodel::ConnectorsSharedViewModel>(
        sharedviewmodel::ConnectorsSharedViewModel::Collaborators{
            .repo = repo,
            .coordinator = sharedviewmodel::RootFlowPresence{root.asStateStream(),
                                                             [this](flowcoordinator::RootStep step) {
                                                               if (step != flowcoordinator::RootStep::CONNECTORS_FLOW)
                                                                 return;
                                                               repo->calls.add("dismissed");
                                                               if (onDismissed) onDismissed();
                                                             }},
            .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
            .scope = scope,
            .settings = settings,
            .chatCoordinator = nullptr,
            .toasts = &toasts});
  }
  ~ConnectorsStandIn() {
    platform::Container::resetGlobalForTesting();
    shared.reset();
    scope.cancel();
    scope.join();
  }

  void useInProcessContainer() {
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<sharedviewmodel::ConnectorsSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> {
          return shared;
        });
    platform::Container::startGlobal({module});
  }

  // Sends a failed action once an observation listens (false when none came within the bound).
  bool fail(connectors::ConnectorAction action, std::optional<std::string> connectorId,
            connectors::ConnectorsError error) {
    if (!platform::uitest::waitUntil([&] { return repo->failures.subscriptionCount() > 0; })) return false;
    repo->failures.emit(connectors::ConnectorActionFailure{action, std::move(connectorId), error});
    return true;
  }

  // Runs after the flow's dismissal is logged, as the root coordinator would answer it.
  std::function<void()> onDismissed;
  std::shared_ptr<ScriptedConnectorsRepo> repo = std::make_shared<ScriptedConnectorsRepo>();
  std::shared_ptr<PublishedSettings> settings = std::make_shared<PublishedSettings>();
  platform::MutableStateStream<flowcoordinator::RootState> root{
      flowcoordinator::RootState{flowcoordinator::RootStep::MAIN, std::nullopt}};
  model::ToastManager toasts;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> shared;
};

}  // namespace vorla::app::testing_support
