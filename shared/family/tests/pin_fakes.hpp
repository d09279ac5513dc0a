/*
 * Stands in for the server, the runner and the recovery flow, so PIN code runs with no network
 * behind it. A test fills the public fields beforehand (handlers, failures, queued steps), runs
 * the code under test, then reads back what was recorded. Calls are recorded before a scripted
 * failure is thrown, so a failed call still shows in the records. The setup backend guards its
 * call list with a mutex because some tests reach it from another thread; the other fakes hold
 * plain fields without a lock.
 */
#pragma once
// Fakes for the PIN repositories: a setup backend answering per operation, a session source
// that lends a session of one account (or fails), a scripted runner guard and a scripted
// recovery setup.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::testing {

class FakeSetupBackend final : public IFamilySetupBackend {
 public:
  using Json = platform::OrderedJson;
  using Handler = std::function<Json(const Json& parameters)>;

  Json call(const std::string&, FamilySetupOperation operation, const Json& parameters) override {
    // The handler is copied out and run after the lock is released. It may therefore take its
    // time, or call count() or parametersOf() itself, without deadlocking on the non-recursive
    // mutex.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      calls.emplace_back(operation, parameters);
      auto found = handlers.find(operation);
      if (found != handlers.end()) handler = found->second;
    }
    // An operation without a handler is already in `calls` by now, so a test sees both the
    // unplanned call and its 404.
    if (!handler) throw model::AccountRpcException(404, "not_scripted");
    return handler(parameters);
  }
  std::vector<Json> parametersOf(FamilySetupOperation operation) {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    // Copies come out in call order, so index 0 is the first call of that operation, including
    // calls whose handler threw.
    for (const auto& [op, parameters] : calls) {
      if (op == operation) out.push_back(parameters);
    }
    return out;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return calls.size();
  }

  std::map<FamilySetupOperation, Handler> handlers;
  std::vector<std::pair<FamilySetupOperation, Json>> calls;

 private:
  std::mutex mutex_;
};

// Lends a session of `accountId`, or fails with `failure` when set.
class FakeSessions final : public runner::IRunnerClientSessionSource {
 public:
  explicit FakeSessions(std::string accountId) : accountId(std::move(accountId)) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override {
    // Counted before the failure check: zero means that no session was asked for at all.
    ++sessions;
    // The same failure is thrown on each call until a test sets the field back to null.
    if (failure) std::rethrow_exception(failure);
    // Built per call from the current `accountId`, so a test can switch accounts between calls.
    // The session is a local: the block must not keep a reference to it.
    const runner::RunnerClientSession session("https://runner.example", accountId,
                                              "30000000-0000-4000-8000-000000000001",
                                              "50000000-0000-4000-8000-000000000005", 1, platform::Bytes(32, 9),
                                              "20000000-0000-4000-8000-000000000002", platform::Bytes(32, 1), "token");
    block(session);
  }
  std::string accountId;
  std::exception_ptr failure;
  int sessions = 0;
};

class FakeGuard final : public IPinGuard {
 public:
  runner::PinInstallResult install(const runner::RunnerClientSession&, const std::string& registrationId,
                                   const platform::Bytes& check, const platform::Bytes& share) override {
    installs.push_back({registrationId, check, share});
    if (installFailure) std::rethrow_exception(installFailure);
    return runner::PinInstallResult::INSTALLED;
  }
  runner::PinGuardStatus status(const runner::RunnerClientSession&) override {
    ++statusCalls;
    if (statusFailure) std::rethrow_exception(statusFailure);
    return guardStatus;
  }
  runner::PinAttemptReply attempt(const runner::PendingRunnerSession&, const std::string& registrationId,
                                  const platform::Bytes& check) override {
    attempts.push_back({registrationId, check, {}});
    // Runs after the attempt is recorded and before the reply, which lets a test change state,
    // such as the time, while the attempt is under way.
    if (onAttempt) onAttempt();
    if (!attemptSteps.empty()) {
      // Copied before pop_front(), which destroys the queued element. One step is used per
      // attempt; with the queue empty the guard answers Unavailable.
      auto step = attemptSteps.front();
      attemptSteps.pop_front();
      if (step.failure) std::rethrow_exception(step.failure);
      return step.reply;
    }
    return runner::pin_attempt::Unavailable{};
  }
  runner::PinAttemptStatus attemptStatus(const runner::PendingRunnerSession&, const std::string&) override {
    ++attemptStatusCalls;
    return attemptStatusReply;
  }

  struct Sent {
    std::string registrationId;
    platform::Bytes check;
    platform::Bytes share;
  };
  struct Step {
    runner::PinAttemptReply reply = runner::pin_attempt::Unavailable{};
    std::exception_ptr failure;
  };
  std::vector<Sent> installs;
  std::vector<Sent> attempts;
  std::exception_ptr installFailure;
  std::exception_ptr statusFailure;
  runner::PinGuardStatus guardStatus;
  std::deque<Step> attemptSteps;
  std::function<void()> onAttempt;
  runner::PinAttemptStatus attemptStatusReply;
  int statusCalls = 0;
  int attemptStatusCalls = 0;
};

class FakeRecoverySetup final : public IPinRecoverySetup {
 public:
  std::shared_ptr<const PinRecoveryMaterial> beginPinRecovery(const std::string&) override {
    events.push_back("begin");
    return renewed;
  }
  void completePinRecovery(const PinRecoveryMaterial&, const std::string&, const encryption::PinKeys&,
                           const platform::Bytes& share, const std::optional<FamilyRunnerIdentity>&) override {
    events.push_back("complete");
    // Kept before the failure is thrown, so the share can be checked even when the completion
    // fails.
    completedShare = share;
    if (completeFailure) std::rethrow_exception(completeFailure);
  }
  void withPendingDevice(const std::string&, const PinRecoveryMaterial&, const PendingBlock& block) override {
    platform::Bytes seed(32, 3);
    block("20000000-0000-4000-8000-000000000002", seed);
  }
  std::shared_ptr<const PinRecoveryMaterial> renewed;
  std::exception_ptr completeFailure;
  platform::Bytes completedShare;
  std::vector<std::string> events;
};

}  // namespace vorla::family::testing
