#pragma once
// Stand-ins for the agent and connector view models' tests: a call log the test waits on, an
// analytics service that logs into one, a latch a fake call parks at (a cancellation point,
// as a network call is), and scripted agent repositories.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/agents/agent_link_requests.hpp"
#include "shared/family/agents/agent_list_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/device_owner_repo.hpp"

namespace vorla::sharedviewmodel::testing_support {

using namespace std::chrono_literals;

// Waits (at most ten seconds) until the stream's value satisfies `pred`; the value. A wait
// that runs out fails the test at the caller's line.
template <class T, class Pred>
T waitFor(const platform::StateStream<T>& stream, Pred pred,
          std::source_location where = std::source_location::current()) {
  try {
    return platform::withTimeout(std::chrono::seconds(10), [&] { return stream.waitUntil(pred); });
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "the awaited value did not come";
    throw;
  }
}

// Calls in the order they were made, as a stream a test waits on.
class CallLog {
 public:
  void add(const std::string& call) {
    calls_.update([&](std::vector<std::string> all) {
      all.push_back(call);
      return all;
    });
  }
  std::vector<std::string> all() const { return calls_.value(); }
  std::size_t count(const std::string& call) const {
    const auto all = calls_.value();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), call));
  }
  // Waits until `call` was made `times` times.
  void awaitCount(const std::string& call, std::size_t times = 1,
                  std::source_location where = std::source_location::current()) const {
    waitFor(
        calls_.asStateStream(),
        [&](const std::vector<std::string>& all) {
          return static_cast<std::size_t>(std::count(all.begin(), all.end(), call)) >= times;
        },
        where);
  }

 private:
  platform::MutableStateStream<std::vector<std::string>> calls_{std::vector<std::string>{}};
};

// Every event as "name {properties}", properties in the order given.
class LoggedAnalytics final : public lumar::IAnalyticsService {
 public:
  CallLog events;
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    events.add(name + " " + params.value_or(lumar::AnalyticsProperties::object()).dump());
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

// Closed until opened; a call passing it waits cancellably and is counted first.
class Latch {
 public:
  void pass() {
    arrived_.update([](int n) { return n + 1; });
    open_.asStateStream().waitUntil([](bool open) { return open; });
  }
  void open() { open_.set(true); }
  void awaitArrivals(int n = 1, std::source_location where = std::source_location::current()) const {
    waitFor(arrived_.asStateStream(), [&](int arrived) { return arrived >= n; }, where);
  }

 private:
  platform::MutableStateStream<bool> open_{false};
  platform::MutableStateStream<int> arrived_{0};
};

inline account::AccountAccessStatePtr spaceReady(const std::string& accountId) {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, "device-1", "space-" + accountId});
}

inline account::AccountAccessStatePtr notReady() {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}

inline model::LinkedAgent linked(const std::string& accountId, const std::string& linkId,
                                 std::set<model::AgentSpace> spaces) {
  return model::LinkedAgent{accountId, linkId, std::move(spaces), std::string(64, 'a')};
}

// The published lists are the test's; each change is logged, may park at a latch, fails with
// the test's failure, and otherwise publishes the lists the test scripted for it.
class FakeAgentLists final : public family::IAgentListRepo {
 public:
  platform::MutableStateStream<std::optional<model::AgentLinks>> published{std::nullopt};
  CallLog calls;
  std::shared_ptr<Latch> latch;            // every call but links() passes it when set
  std::exception_ptr failure;              // thrown by every change and refresh when set
  std::optional<model::AgentLinks> after;  // published by a change or refresh when set

  platform::StateStream<std::optional<model::AgentLinks>> links() const override { return published.asStateStream(); }
  model::AgentLinks refresh(const std::string& accountId) override {
    {
      std::lock_guard lock(jobMutex_);
      refreshTask_ = platform::currentJob();
    }
    return answer("refresh " + accountId);
  }
  // Waits until the task of the last refresh has ended, so that a refresh asked for next is
  // not the one still running.
  void awaitRefreshTaskEnd() {
    std::shared_ptr<platform::Job> task;
    {
      std::lock_guard lock(jobMutex_);
      task = refreshTask_;
    }
    if (task) task->join();
  }
  model::AgentLinks linkAdd(const std::string& accountId, const std::string& linkId, const platform::Bytes& agent,
                            const platform::Bytes& credential, const std::set<model::AgentSpace>& spaces) override {
    return answer("linkAdd " + accountId + " " + linkId + " " + platform::toHex(agent) + " " +
                  platform::toHex(credential) + " " + spacesText(spaces));
  }
  model::AgentLinks linkUpdate(const std::string& accountId, const std::string& linkId,
                               const std::set<model::AgentSpace>& spaces) override {
    return answer("linkUpdate " + accountId + " " + linkId + " " + spacesText(spaces));
  }
  model::AgentLinks linkRemove(const std::string& accountId, const std::string& linkId) override {
    return answer("linkRemove " + accountId + " " + linkId);
  }

  static std::string spacesText(const std::set<model::AgentSpace>& spaces) {
    std::string text;
    for (auto space : spaces) text += space == model::AgentSpace::PERSONAL ? "P" : "F";
    return text;
  }

 private:
  model::AgentLinks answer(const std::string& call) {
    calls.add(call);
    if (latch) latch->pass();
    if (failure) std::rethrow_exception(failure);
    model::AgentLinks next = after ? *after : published.value().value_or(model::AgentLinks{});
    published.set(next);
    return next;
  }

  std::mutex jobMutex_;
  std::shared_ptr<platform::Job> refreshTask_;
};

class FakeAgentNamesRepo final : public family::IAgentNamesRepo {
 public:
  platform::MutableStateStream<family::AgentNameMap> namesState{family::AgentNameMap{}};
  platform::MutableStateStream<family::AgentNameMap> hostsState{family::AgentNameMap{}};
  CallLog calls;
  std::exception_ptr writeFailure;
  platform::Bytes commitment = platform::Bytes(32, 0x11);

  platform::StateStream<family::AgentNameMap> names() const override { return namesState.asStateStream(); }
  platform::StateStream<family::AgentNameMap> returnHosts() const override { return hostsState.asStateStream(); }
  void refreshLinks(const model::AgentLinks& links) override { calls.add("refreshLinks " + links.accountId); }
  platform::Bytes writeName(const std::string& accountId, const std::string& linkId, const std::string& label,
                            const std::optional<std::string>& returnHost) override {
    calls.add("writeName " + accountId + " " + linkId + " " + label + " " + returnHost.value_or("-"));
    if (writeFailure) std::rethrow_exception(writeFailure);
    return commitment;
  }
};

class FakeLinkRequests final : public family::IAgentLinkRequestsRepo {
 public:
  CallLog calls;
  std::shared_ptr<Latch> latch;
  std::function<model::AgentLinkRequest(const std::string&)> answer;

  model::AgentLinkRequest lookup(const std::string& code) override {
    calls.add("lookup " + code);
    if (latch) latch->pass();
    return answer(code);
  }
  void decline(const std::string& requestId) override {
    calls.add("decline " + requestId);
    throw std::runtime_error("the runner is unreachable");
  }
};

class ScriptedDeviceOwner final : public services::IDeviceOwnerRepo {
 public:
  CallLog calls;
  std::shared_ptr<Latch> latch;
  model::DeviceOwnerDecision decision = model::device_owner::Authenticated{};

  model::DeviceOwnerDecision check(const std::string& reason) override {
    calls.add("check " + reason);
    if (latch) latch->pass();
    return decision;
  }
};

}  // namespace vorla::sharedviewmodel::testing_support
