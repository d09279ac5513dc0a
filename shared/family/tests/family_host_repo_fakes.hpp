#pragma once
// Scripted host operations for the host repository (each operation a replaceable function,
// every call logged with the stage the repository showed at that moment), feeds whose
// collectors report every value they have handled, and a recording analytics service.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/family/host/family_host_state.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/space/authority_events.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"

namespace vorla::family::testing {

using namespace std::chrono_literals;

// One call of the scripted operations: its name, the stage shown when it was made, and its
// source (reads) or askHost flag (proposals).
struct HostCall {
  std::string name;
  std::optional<HostSetupStage> stage;
  std::optional<HostSetupSource> source;
  bool askHost = false;
};

class ScriptedHostOperations final : public IFamilyHostOperations {
 public:
  using Change = std::function<RunnerSettingsSnapshot(const RunnerSettingsSnapshot&)>;

  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) override {
    log("approvePersonal");
    return onApprove(snapshot);
  }
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) override {
    log("connect");
    return onConnect(snapshot);
  }
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) override {
    log("createFamily");
    return onCreate(snapshot);
  }
  void forgetSetup() override {
    onForget();
    forgets.update([](int n) { return n + 1; });
  }
  std::optional<FamilyRunnerPersonalAccess> personalProposal(const RunnerSettingsSnapshot& snapshot,
                                                             bool askHost) override {
    log("personalProposal", std::nullopt, askHost);
    return onProposal(snapshot, askHost);
  }
  RunnerSettingsSnapshot read(const std::string& accountId, HostSetupSource source) override {
    log("read", source);
    return onRead(accountId, source);
  }
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) override {
    log("replace");
    return onReplace(snapshot);
  }
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) override {
    log("revokePersonal");
    return onRevoke(snapshot);
  }

  std::vector<HostCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<HostCall> callsOf(const std::string& name) const {
    std::vector<HostCall> found;
    for (auto& call : calls()) {
      if (call.name == name) found.push_back(call);
    }
    return found;
  }
  int count(const std::string& name) const { return static_cast<int>(callsOf(name).size()); }
  // Blocks (at most 10 s) until `name` has been called `n` times.
  bool awaitCalls(const std::string& name, int n) const {
    return platform::withTimeoutOrNull(10s, [&] {
             callCount.waitUntil([&](int) { return count(name) >= n; });
           }).has_value();
  }

  // The state the calls record their stage from.
  std::function<std::optional<HostSetupStage>()> stageShown = [] { return std::nullopt; };
  std::function<RunnerSettingsSnapshot(const std::string&, HostSetupSource)> onRead;
  Change onCreate = [](const RunnerSettingsSnapshot& s) { return s; };
  Change onConnect = [](const RunnerSettingsSnapshot& s) { return s; };
  Change onReplace = [](const RunnerSettingsSnapshot& s) { return s; };
  Change onApprove = [](const RunnerSettingsSnapshot& s) { return s; };
  Change onRevoke = [](const RunnerSettingsSnapshot& s) { return s; };
  std::function<std::optional<FamilyRunnerPersonalAccess>(const RunnerSettingsSnapshot&, bool)> onProposal =
      [](const RunnerSettingsSnapshot&, bool) { return std::nullopt; };
  std::function<void()> onForget = [] {};
  platform::MutableStateStream<int> forgets{0};
  platform::MutableStateStream<int> callCount{0};

 private:
  void log(std::string name, std::optional<HostSetupSource> source = std::nullopt, bool askHost = false) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(HostCall{std::move(name), stageShown(), source, askHost});
    }
    callCount.update([](int n) { return n + 1; });
  }

  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

// A hot feed whose collector counts the values it has finished handling, so that a test knows
// when a follower is done with a value.
template <class T>
class HandledFeed {
 public:
  platform::Flow<T> flow() {
    return platform::Flow<T>([this](const typename platform::Flow<T>::Emit& emit) {
      stream_.asFlow().collect([&](const T& value) {
        emit(value);
        handled_.update([](int n) { return n + 1; });
      });
    });
  }
  // Sends once a collector is present and waits (at most 10 s) until it has handled the value.
  void send(const T& value) {
    const int before = handled_.value();
    platform::withTimeout(10s, [&] {
      stream_.awaitSubscribers(1);
      stream_.emit(value);
      handled_.waitUntil([&](int n) { return n > before; });
    });
  }

 private:
  platform::MutableSharedStream<T> stream_{0, 16};
  platform::MutableStateStream<int> handled_{0};
};

class FeedEvents final : public space::IAuthorityEvents {
 public:
  platform::Flow<space::AuthorityEvent> events() const override { return feed.flow(); }
  void send(const std::string& accountId, space::AuthorityEventKind kind) {
    feed.send(space::AuthorityEvent{space::authority_event::Changed{accountId, "space", kind, 1}});
  }
  mutable HandledFeed<space::AuthorityEvent> feed;
};

using RecordingHostAnalytics = lumar::testing::RecordingAnalytics;

}  // namespace vorla::family::testing
