#pragma once
// The last stretch of a join by invitation during onboarding: until the family's host is
// reachable for the new member, fix the host setup when it can be fixed, keep refreshing the
// host state while the family is not ready, give up after a time limit. It publishes its
// progress and reports READY once through `finish`; timing lines go to its log sink.
//
// `start`, `retry`, `stop` and the test-and-set of `finished` at the end of a run are each one
// step under one small lock; `finish` is called after that step, outside it.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/sharedviewmodel/family/setup_step_state.hpp"

namespace vorla::sharedviewmodel {

enum class JoinSetupOutcome { READY };
BOOST_DESCRIBE_ENUM(JoinSetupOutcome, READY)

struct JoinSetupProgress {
  SetupStepState joined = SetupStepState::DONE;
  SetupStepState host = SetupStepState::WAITING;

  bool failed() const { return host == SetupStepState::FAILED; }
  bool operator==(const JoinSetupProgress&) const = default;
};
BOOST_DESCRIBE_STRUCT(JoinSetupProgress, (), (joined, host))

class JoinSetup {
 public:
  using Finish = std::function<void(JoinSetupOutcome)>;
  using Log = std::function<void(const std::string& line)>;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<family::IFamilyHostRepo> hosts;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    Finish finish;
    std::chrono::nanoseconds refreshEvery;
    std::chrono::nanoseconds longestPause;
    std::chrono::nanoseconds hostWait;
    Log log;
  };

  // Builds `progress`, shared in `scope` at once; starts nothing else. Every wait runs on the
  // scope's clock and lasts its duration taken up to the next whole millisecond.
  explicit JoinSetup(Collaborators collaborators);
  ~JoinSetup();
  JoinSetup(const JoinSetup&) = delete;
  JoinSetup& operator=(const JoinSetup&) = delete;

  // None before the setup has begun for the current account.
  platform::StateStream<std::optional<JoinSetupProgress>> progress() const { return progress_.asStateStream(); }

  // Each returns at once. Another account than the stored one starts over for it.
  void start(const std::string& accountId);
  // Runs again after a failed run; nothing while a run is active or after stop.
  void retry();
  // Ends the setup for this account for good.
  void stop();
  // Forgets the account and any run, ended or not: the next start begins afresh, as for a
  // person who comes back to the family step (after starting over, say).
  void reset();

  // "phase=… ready=… reading=… fixing=… stage=… failed=…" of a host state.
  static std::string stateLine(const family::FamilyHostState& state);

 private:
  // The whole milliseconds since a run's mark, on that run's clock.
  using Elapsed = std::function<std::int64_t()>;

  void startLocked(const std::string& accountId);
  void run(std::uint64_t number);
  bool reachHost(const Elapsed& elapsed);
  bool connectHost();
  void keepReading(const Elapsed& elapsed);
  void watch(const Elapsed& elapsed);
  void line(const std::string& text, const Elapsed& elapsed) const;

  std::shared_ptr<family::IFamilyHostRepo> hosts_;
  Finish finish_;
  std::chrono::nanoseconds refreshEvery_;
  std::chrono::nanoseconds longestPause_;
  std::chrono::nanoseconds hostWait_;
  Log log_;
  platform::MutableStateStream<bool> started_{false};
  platform::MutableStateStream<bool> hostFailed_{false};
  platform::MutableStateStream<std::optional<JoinSetupProgress>> progress_{std::nullopt};

  std::mutex mutex_;  // the account, the setup task, its number and `finished`
  std::optional<std::string> accountId_;
  std::shared_ptr<platform::Job> task_;
  std::uint64_t runs_ = 0;  // the number of the current run's task
  bool running_ = false;    // the current run has not reached its end yet
  bool finished_ = false;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
