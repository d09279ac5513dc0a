/*
 * Runs a chain of checks that ends in installing a missing guard or in an outcome saying why
 * nothing was installed. Account and connection events both lead to maintain, which takes the
 * lock, turns ordinary failures into an outcome and writes the log line, while run and its helpers
 * do the work. The helpers store the key only on settled answers, so a failed run leaves it as it
 * was and a later trigger can try again.
 */
#include "shared/family/pin/pin_guard_maintainer.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <cctype>

#include "platform/async/operators.hpp"
#include "platform/core/enum_names.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

const std::vector<std::int64_t>& PinGuardMaintainer::DEFAULT_RETRY_DELAYS_MS() {
  // Seven delays allow up to eight runs per connection, with 120 seconds of waiting in total.
  static const std::vector<std::int64_t> delays{1'000, 2'000, 4'000, 8'000, 15'000, 30'000, 60'000};
  return delays;
}

PinGuardMaintainer::PinGuardMaintainer(Collaborators k)
    : pins_(std::move(k.pins)),
      sessions_(std::move(k.sessions)),
      guard_(std::move(k.guard)),
      currentAccount_(std::move(k.currentAccount)),
      runnerGeneration_(std::move(k.runnerGeneration)),
      retryDelaysMs_(std::move(k.retryDelaysMs)),
      log_(std::move(k.log)) {}

std::shared_ptr<platform::Job> PinGuardMaintainer::followAccount(AccessStates accounts, const platform::Scope& scope) {
  // The job captures a bare this, so the maintainer must outlive it; the same holds for
  // followConnections.
  return scope.launch([this, accounts = std::move(accounts)] {
    platform::collectLatest(accounts, [this](const std::shared_ptr<const model::AccountAccessState>& state) {
      if (state && std::holds_alternative<model::account_access::SpaceReady>(*state)) {
        maintain(PinMaintenanceTrigger::ACCOUNT_READY);
      }
    });
  });
}

std::shared_ptr<platform::Job> PinGuardMaintainer::followConnections(platform::Flow<std::string> connections,
                                                                     const platform::Scope& scope) {
  return scope.launch([this, connections = std::move(connections)] {
    platform::collectLatest(connections, [this](const std::string&) { afterConnecting(); });
  });
}

PinMaintenanceOutcome PinGuardMaintainer::afterConnecting() {
  PinMaintenanceOutcome outcome = maintain(PinMaintenanceTrigger::RUNNER_CONNECTED);
  for (const std::int64_t delay : retryDelaysMs_) {
    // Only FAILED is retried; NOT_CONNECTED ends the loop like a success. The delay runs outside
    // the lock, so other triggers can run between tries.
    if (outcome != PinMaintenanceOutcome::FAILED) break;
    platform::delay(std::chrono::milliseconds(delay));
    outcome = maintain(PinMaintenanceTrigger::RUNNER_CONNECTED);
  }
  return outcome;
}

PinMaintenanceOutcome PinGuardMaintainer::maintain(PinMaintenanceTrigger trigger) {
  return lock_.withLock([&] {
    const auto line = [&](const std::string& outcome) {
      return "trace=" + model::randomUuid(model::defaultRandomSource()) +
             " pin_guard_maintenance trigger=" + platform::lowerName(trigger) + " outcome=" + outcome;
    };
    PinMaintenanceOutcome outcome;
    try {
      // The lock is held through the whole run, including its session work, which is what protects
      // lastKey_.
      outcome = run(trigger);
    } catch (const platform::CancellationError&) {
      // Cancellation must pass through: reported as FAILED, it would make afterConnecting start
      // another retry after a newer connection had replaced it.
      throw;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      log_(line("failed") + " reason=" + chat::RunnerChatTiming::failureReason(failure));
      return PinMaintenanceOutcome::FAILED;
    }
    if (outcome != PinMaintenanceOutcome::SKIPPED) log_(line(platform::lowerName(outcome)));
    return outcome;
  });
}

PinMaintenanceOutcome PinGuardMaintainer::run(PinMaintenanceTrigger trigger) {
  const auto accountId = currentAccount_();
  if (!accountId) return PinMaintenanceOutcome::SKIPPED;
  const auto generation = runnerGeneration_(*accountId);
  if (!generation) return PinMaintenanceOutcome::NOT_CONNECTED;
  // The foreground count is read before the work starts, so a return to the foreground during the
  // run makes the stored key outdated and the next trigger runs again.
  const Key key{*accountId, *generation, foregroundCount_.load()};
  if (lastKey_ == key && trigger != PinMaintenanceTrigger::RUNNER_CONNECTED) return PinMaintenanceOutcome::SKIPPED;
  return maintainHeldMaterial(*accountId, key);
}

PinMaintenanceOutcome PinGuardMaintainer::maintainHeldMaterial(const std::string& accountId, const Key& key) {
  auto material = pins_->readGuardMaterial(accountId);
  if (!material) {
    lastKey_ = key;
    return PinMaintenanceOutcome::NO_MATERIAL;
  }
  const std::string registrationId = material->registrationId();
  // Only the id is needed for the comparison, so it is copied out and the material wiped before
  // the status call, which may throw.
  material->wipe(pins_->crypto());
  const PinRegistrationStatus status = pins_->status(accountId);
  // An account with no registration has an empty id here, which never equals the held one, so its
  // material is dropped as well.
  if (status.registrationId == registrationId) return installGuardIfMissing(accountId, key);
  pins_->deleteGuardMaterial(accountId);
  lastKey_ = key;
  return PinMaintenanceOutcome::STALE_MATERIAL_DROPPED;
}

PinMaintenanceOutcome PinGuardMaintainer::installGuardIfMissing(const std::string& accountId, const Key& key) {
  std::optional<runner::PinGuardStatus> status;
  sessions_->withSession([&](const runner::RunnerClientSession& session) {
    // The account can change between reading it and opening the session. Throwing makes the run
    // FAILED and keeps one account's answer from being stored under another's key.
    if (session.accountId != accountId) throw platform::IllegalStateError("Check failed.");
    status = guard_->status(session);
  });
  if (!status) throw platform::IllegalStateError();
  if (status->state != runner::PinGuardState::MISSING) {
    lastKey_ = key;
    return PinMaintenanceOutcome::PRESENT;
  }
  // The key is left unset here, unlike when no material was found at the start, so the next
  // trigger checks again.
  if (!pins_->installGuard(accountId)) return PinMaintenanceOutcome::NO_MATERIAL;
  lastKey_ = key;
  return PinMaintenanceOutcome::INSTALLED;
}

}  // namespace vorla::family
