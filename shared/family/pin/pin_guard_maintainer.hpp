#pragma once
// Keeps the account's PIN guard installed on the family's runner: whenever this device holds
// the guard material of the account's current registration and the runner reports the guard
// missing, it installs it. Runs when the account becomes ready, when the app returns to the
// foreground and after each runner connection (retrying a failure after each of
// `retryDelaysMs`), one run at a time under its mutex, and writes one line per run that did
// something:
//   trace=<uuid> pin_guard_maintenance trigger=<trigger> outcome=<outcome>[ reason=<word>]
// `lastKey` (account, runner generation, foreground count) remembers the last settled answer;
// ACCOUNT_READY and FOREGROUND runs are skipped while it stands, RUNNER_CONNECTED always runs.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

enum class PinMaintenanceTrigger { ACCOUNT_READY, FOREGROUND, RUNNER_CONNECTED };
BOOST_DESCRIBE_ENUM(PinMaintenanceTrigger, ACCOUNT_READY, FOREGROUND, RUNNER_CONNECTED)

enum class PinMaintenanceOutcome { SKIPPED, NO_MATERIAL, NOT_CONNECTED, STALE_MATERIAL_DROPPED, PRESENT, INSTALLED, FAILED };
BOOST_DESCRIBE_ENUM(PinMaintenanceOutcome, SKIPPED, NO_MATERIAL, NOT_CONNECTED, STALE_MATERIAL_DROPPED, PRESENT,
                    INSTALLED, FAILED)

class PinGuardMaintainer final {
 public:
  using CurrentAccount = std::function<std::optional<std::string>()>;
  using RunnerGeneration = std::function<std::optional<std::int64_t>(const std::string& accountId)>;
  using Log = std::function<void(const std::string&)>;
  using AccessStates = platform::Flow<std::shared_ptr<const model::AccountAccessState>>;

  static const std::vector<std::int64_t>& DEFAULT_RETRY_DELAYS_MS();

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<PinRecoveryRepo> pins;
    std::shared_ptr<runner::IRunnerClientSessionSource> sessions;
    std::shared_ptr<IPinGuard> guard;
    CurrentAccount currentAccount;
    RunnerGeneration runnerGeneration;
    std::vector<std::int64_t> retryDelaysMs;
    Log log;
  };

  explicit PinGuardMaintainer(Collaborators collaborators);

  // Collects the latest element in scope; each SpaceReady runs maintain(ACCOUNT_READY).
  std::shared_ptr<platform::Job> followAccount(AccessStates accounts, const platform::Scope& scope);
  // Collects the latest element in scope; each runs afterConnecting (a new one cancels the
  // retries of the one before).
  std::shared_ptr<platform::Job> followConnections(platform::Flow<std::string> connections,
                                                   const platform::Scope& scope);
  // maintain(RUNNER_CONNECTED), repeated after each delay while it fails.
  PinMaintenanceOutcome afterConnecting();
  // One run under the mutex; FAILED (logged with its reason) for any failure but cancellation.
  PinMaintenanceOutcome maintain(PinMaintenanceTrigger trigger);
  void onForeground() { ++foregroundCount_; }

 private:
  using Key = std::tuple<std::string, std::int64_t, std::int64_t>;

  PinMaintenanceOutcome run(PinMaintenanceTrigger trigger);
  PinMaintenanceOutcome maintainHeldMaterial(const std::string& accountId, const Key& key);
  PinMaintenanceOutcome installGuardIfMissing(const std::string& accountId, const Key& key);

  std::shared_ptr<PinRecoveryRepo> pins_;
  std::shared_ptr<runner::IRunnerClientSessionSource> sessions_;
  std::shared_ptr<IPinGuard> guard_;
  CurrentAccount currentAccount_;
  RunnerGeneration runnerGeneration_;
  std::vector<std::int64_t> retryDelaysMs_;
  Log log_;

  platform::Mutex lock_;
  std::atomic<std::int64_t> foregroundCount_{0};
  std::optional<Key> lastKey_;  // only under lock_
};

}  // namespace vorla::family
