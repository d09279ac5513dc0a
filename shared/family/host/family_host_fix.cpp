// The host repository's repair runs: a run starts on the caller's thread in one atomic update of
// the published state, then runs as a task of the repository's scope under its mutex, step by
// step towards an approved personal grant (or only the family's creation), reports its stages,
// and publishes its result or, after a failure, a failure report and a re-read snapshot.

#include <boost/describe/enum_to_string.hpp>

#include <cctype>
#include <utility>

#include "platform/async/scope.hpp"
#include "platform/core/enum_names.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

namespace {

// One failure as the report shows it: the reason goes out as "reason", and the code, when there is
// one, as "failure_code".
struct Reason {
  std::string reason;
  std::optional<std::string> code;
};

// The reason of one failure of the chain, none when it is none of the four the report names.
std::optional<Reason> namedReason(const std::exception_ptr& error) {
  // Rethrowing is how the type behind an exception_ptr is found; each handler below turns one
  // known type into its reason.
  try {
    std::rethrow_exception(error);
  } catch (const runner::RunnerClientException& failure) {
    return Reason{"runner", platform::lowerName(failure.failure(), "")};
  } catch (const encryption::RecipientListException& failure) {
    return Reason{"list", std::string(encryption::code(failure.error()))};
  } catch (const model::AccountRpcException& failure) {
    std::optional<std::string> code;
    // A server reason that is not a reportable code is left out of the report, while "server"
    // itself stays.
    if (failure.reason() && isReportableCode(*failure.reason())) code = failure.reason();
    return Reason{"server", code};
  } catch (const FamilySpacePausedException&) {
    return Reason{"family_paused", std::nullopt};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

lumar::AnalyticsProperties hostSetupFailure(HostFix kind, std::optional<HostSetupStage> stage,
                                            const std::exception_ptr& error) {
  std::optional<Reason> found;
  // The first link with a known type wins and later ones do not replace it. A wrapper of unknown
  // type around a list failure is thus reported as "list".
  platform::forEachInChain(error, [&](const std::exception_ptr& link) {
    if (!found) found = namedReason(link);
  });
  if (!found) {
    // When no link is known, the type name of the error itself is the reason, or "unknown" if that
    // name is empty.
    std::string name = error ? platform::shortTypeName(error) : std::string();
    found = Reason{name.empty() ? "unknown" : std::move(name), std::nullopt};
  }
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["operation"] = std::string(wireValue(kind));
  properties["stage"] = stage ? platform::lowerName(*stage, "") : std::string("none");
  properties["reason"] = found->reason;
  if (found->code) properties["failure_code"] = *found->code;
  return properties;
}

// ---- Requests.

void FamilyHostRepo::fix() {
  runFix(HostFix::FIX, [this](const RunnerSettingsSnapshot& start, const Reporter& report) {
    return stepLoop(start, report);
  });
}

void FamilyHostRepo::createFamily() {
  const FamilyHostState current = state_.value();
  // A family already shown makes the request a no-op. A missing snapshot passes this test but is
  // turned away in runFix().
  if (current.snapshot && current.snapshot->familyId) return;
  runFix(HostFix::CREATE_FAMILY, [this](const RunnerSettingsSnapshot& start, const Reporter& report) {
    report(HostSetupStage::CREATING_FAMILY);
    return operations_->createFamily(start);
  });
}

void FamilyHostRepo::runFix(HostFix kind, Step step) {
  // One atomic step: of two concurrent requests exactly one sees `fixing` false and starts.
  std::optional<RunnerSettingsSnapshot> snapshot;
  state_.update([&](FamilyHostState state) {
    // Cleared at the start of each pass, so if the update has to run the lambda again, a snapshot
    // taken in a pass that did not count cannot start a run.
    snapshot.reset();
    if (!state.snapshot || state.fixing) return state;
    if (!isReady(state.snapshot->accountId)) return state;
    snapshot = state.snapshot;
    state.fixing = true;
    state.fixFailed = false;
    state.createFailed = false;
    state.stage.reset();
    state.fixesStarted += 1;
    return state;
  });
  if (!snapshot) return;
  // The task owns copies of the snapshot and the step, because the caller may have returned long
  // before the mutex is free.
  scope_.launch([this, kind, snapshot = std::move(*snapshot), step = std::move(step)] {
    mutex_.withLock([&] { fixUnderLock(kind, snapshot, step); });
  });
}

// ---- The run.

void FamilyHostRepo::fixUnderLock(HostFix kind, const RunnerSettingsSnapshot& snapshot, const Step& step) {
  const std::string accountId = snapshot.accountId;
  // A read that held the mutex first may have published a newer snapshot of the account.
  const auto published = state_.value().snapshot;
  // Both choices are existing objects, so this refers to one of them without copying; `published`
  // must therefore live as long as `start`.
  const RunnerSettingsSnapshot& start = published && published->accountId == accountId ? *published : snapshot;
  const Reporter report = [this, accountId](HostSetupStage stage) {
    state_.update([&](FamilyHostState state) {
      // Readiness is tested inside the update, so a run whose account is no longer ready stops
      // changing the stage shown.
      if (isReady(accountId)) state.stage = stage;
      return state;
    });
  };
  try {
    const RunnerSettingsSnapshot result = step(start, report);
    if (isReady(result.accountId)) showAccepted(result);
  } catch (...) {
    // Must come first: a cancelled run has not failed, so it is neither logged nor published as a
    // failure.
    platform::rethrowIfCancelled();
    const std::exception_ptr error = std::current_exception();
    lumar::logWarning("FamilyHost", "The host's " + std::string(wireValue(kind)) + " failed: " + PinEntryStates::describe(error));
    // The event takes the stage from the state, so it has to be built before publishFailed()
    // resets it.
    if (analytics_) analytics_->logEvent(kFailureEvent, hostSetupFailure(kind, state_.value().stage, error));
    publishFailed(kind, accountId);
  }
}

// Repeats fixStep(), feeding each result into the next, until no step is left or the limit is
// reached. Either way the last snapshot is returned as a normal result, so a run that gets stuck
// does not throw here.
RunnerSettingsSnapshot FamilyHostRepo::stepLoop(const RunnerSettingsSnapshot& start, const Reporter& report) {
  RunnerSettingsSnapshot current = start;
  PersonalWait wait;
  for (int steps = 1;; ++steps) {
    auto next = fixStep(current, wait, report);
    if (!next) return current;
    current = std::move(*next);
    if (steps >= kMaxFixSteps) return current;
  }
}

// Picks the next step from the snapshot alone, apart from the request count in `wait`. A new
// account goes through creating the family, connecting the host, and approving the grant; if
// connecting brought no grant, it polls for one in between. No value means nothing more can be
// done.
std::optional<RunnerSettingsSnapshot> FamilyHostRepo::fixStep(const RunnerSettingsSnapshot& snapshot,
                                                              PersonalWait& wait, const Reporter& report) {
  if (!snapshot.familyId) {
    report(HostSetupStage::CREATING_FAMILY);
    return operations_->createFamily(snapshot);
  }
  if (!snapshot.familyReady && !snapshot.familyNeedsHost) return std::nullopt;
  // Tested before `connected`, because connect() refuses a snapshot that has a replacement
  // identity and replace() requires one.
  if (snapshot.replacementIdentity) {
    return startHostAndShare(report, [&] { return operations_->replace(snapshot); });
  }
  if (!snapshot.connected) {
    return startHostAndShare(report, [&] { return operations_->connect(snapshot); });
  }
  if (snapshot.personalAccess) {
    if (snapshot.personalAccess->approved()) return std::nullopt;
    report(HostSetupStage::SHARING_KEYS);
    return operations_->approvePersonal(snapshot);
  }
  if (wait.requests >= kMaxProposalRequests) return std::nullopt;
  return awaitPersonalProposal(snapshot, wait, report);
}

RunnerSettingsSnapshot FamilyHostRepo::startHostAndShare(const Reporter& report,
                                                         const std::function<RunnerSettingsSnapshot()>& start) {
  report(HostSetupStage::STARTING_HOST);
  const RunnerSettingsSnapshot started = start();
  report(HostSetupStage::SHARING_KEYS);
  // If the fresh snapshot already holds a grant awaiting approval, it is approved within the same
  // step; otherwise the next step starts polling for it.
  return allowAfterConnecting(*operations_, started);
}

RunnerSettingsSnapshot FamilyHostRepo::awaitPersonalProposal(RunnerSettingsSnapshot snapshot, PersonalWait& wait,
                                                             const Reporter& report) {
  report(HostSetupStage::SHARING_KEYS);
  // The first request goes out at once. Later ones wait for a change signal or for the pause to
  // run out, whichever comes first.
  if (wait.requests >= 1) {
    // Only a signal sent while this wait runs ends it early; running out of time is no failure.
    platform::withTimeoutOrNull(proposalPause_, [this] { platform::first(runnerChanged_.asFlow()); });
  }
  const bool firstRequest = wait.requests == 0;
  wait.requests += 1;
  // Just the grant is refreshed; the rest of the snapshot stays. An empty grant brings the next
  // step back here until the request limit ends the polling.
  snapshot.personalAccess = operations_->personalProposal(snapshot, firstRequest);
  return snapshot;
}

void FamilyHostRepo::publishFailed(HostFix kind, const std::string& accountId) {
  if (!isReady(accountId)) return;
  std::optional<RunnerSettingsSnapshot> reread;
  try {
    // A failed re-read is tolerated: `reread` stays empty and the snapshot already shown is kept.
    reread = operations_->read(accountId, HostSetupSource::KEPT);
  } catch (...) {
    platform::rethrowIfCancelled();
  }
  // Tested again, as the account may have stopped being ready during the read; the update below
  // repeats the test for the same reason.
  if (!isReady(accountId)) return;
  if (reread) setLastReadAt(nowMs_());
  state_.update([&](FamilyHostState state) {
    if (!isReady(accountId)) return state;
    if (reread) state.snapshot = reread;
    const auto& shown = state.snapshot;
    state.refreshing = false;
    state.failed = false;
    state.fixing = false;
    // The outcome is judged by what is shown now and not by the error. If creation threw but the
    // re-read finds a family without an approved grant, createFailed is false and fixFailed is
    // true.
    state.fixFailed = !shown || !approvedGrantKey(*shown);
    state.createFailed = kind == HostFix::CREATE_FAMILY && (!shown || !shown->familyId);
    state.stage.reset();
    return state;
  });
}

}  // namespace vorla::family
