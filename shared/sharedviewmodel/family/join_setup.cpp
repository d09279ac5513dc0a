/*
 * Brings one account's family host to a usable phase, shows progress meanwhile and reports success
 * through finish_. start launches run, which lets reachHost try within a time limit while two
 * helper tasks log state changes and ask for refreshes; a failure sets hostFailed_ and leaves the
 * account open to retry. mutex_ guards the account, the task and the run flags, and a run changes
 * them only after checking under it that it is still the current run.
 */
#include "shared/sharedviewmodel/family/join_setup.hpp"

#include <algorithm>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"

namespace vorla::sharedviewmodel {

using family::FamilyHostState;
using family::RunnerSettingsPhase;

namespace {

// Rounds up, so 1.2 ms becomes 2 ms and a short positive wait never turns into 0.
std::chrono::nanoseconds wholeMillis(std::chrono::nanoseconds duration) {
  return std::chrono::ceil<std::chrono::milliseconds>(duration);
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

JoinSetup::JoinSetup(Collaborators k)
    : hosts_(std::move(k.hosts)),
      finish_(std::move(k.finish)),
      refreshEvery_(k.refreshEvery),
      longestPause_(k.longestPause),
      hostWait_(k.hostWait),
      log_(std::move(k.log)),
      tasks_(k.scope) {
  // The streams passed last are the ones the lambda reads; keep the two in step.
  deriveIn<std::optional<JoinSetupProgress>>(
      tasks_.scope(), progress_,
      [this]() -> std::optional<JoinSetupProgress> {
        if (!started_.value()) return std::nullopt;
        const FamilyHostState state = hosts_->state().value();
        JoinSetupProgress progress;
        if (state.snapshot && family::phase(*state.snapshot) == RunnerSettingsPhase::READY) {
          progress.host = SetupStepState::DONE;
        } else {
          progress.host = hostFailed_.value() ? SetupStepState::FAILED : SetupStepState::ACTIVE;
        }
        return progress;
      },
      started_.asStateStream(), hostFailed_.asStateStream(), hosts_->state());
}

// The tasks use this, so their scope is closed before any member is destroyed.
JoinSetup::~JoinSetup() { tasks_.close(); }

void JoinSetup::start(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  startLocked(accountId);
}

void JoinSetup::startLocked(const std::string& accountId) {
  // An empty accountId_ differs from every id, so a first start and one after reset also come
  // through here.
  if (accountId_ != accountId) {
    if (task_) task_->cancel();
    task_.reset();
    finished_ = false;
    accountId_.reset();
    started_.set(false);
    hostFailed_.set(false);
  }
  // A repeated start for the same account changes nothing, whether its run is going on, failed or
  // finished; only retry clears a failed task_.
  if (task_ || finished_) return;
  accountId_ = accountId;
  const std::uint64_t number = ++runs_;
  running_ = true;
  // Launched with mutex_ held: run takes the lock before it looks at task_, so it finds this
  // assignment done.
  task_ = tasks_.scope().launch([this, number] { run(number); });
}

void JoinSetup::retry() {
  std::lock_guard lock(mutex_);
  if (!accountId_ || finished_) return;
  // A run that has shown its end counts as over, although its task may still be winding down.
  if (task_ && running_ && task_->isActive()) return;
  hostFailed_.set(false);
  task_.reset();
  startLocked(*accountId_);
}

void JoinSetup::stop() {
  std::lock_guard lock(mutex_);
  // Keeps accountId_ and the shown progress, so neither retry nor another start for this account
  // runs again until reset or a start for another account.
  finished_ = true;
  if (task_) task_->cancel();
}

void JoinSetup::reset() {
  std::lock_guard lock(mutex_);
  if (task_) task_->cancel();
  task_.reset();
  finished_ = false;
  running_ = false;
  accountId_.reset();
  started_.set(false);
  hostFailed_.set(false);
}

void JoinSetup::line(const std::string& text, const Elapsed& elapsed) const {
  log_(text + " elapsed_ms=" + std::to_string(elapsed()));
}

void JoinSetup::run(std::uint64_t number) {
  const auto clock = platform::currentClock();
  const auto mark = clock->now();
  const Elapsed elapsed = [clock, mark] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - mark).count();
  };
  const auto watcher = tasks_.scope().launch([this, elapsed] { watch(elapsed); });
  // The watcher collects until cancelled, so the destructor ends it on every way out of run,
  // exceptions included.
  struct CancelWatch {
    const std::shared_ptr<platform::Job>& job;
    ~CancelWatch() { job->cancel(); }
  } cancelWatch{watcher};
  // A run that another account's start has replaced changes nothing more.
  const auto current = [&] { return runs_ == number && task_ && !task_->isCancelled(); };
  {
    std::lock_guard lock(mutex_);
    if (!current()) return;
    started_.set(true);
  }
  const bool reached = reachHost(elapsed);
  line(std::string("join_setup host_") + (reached ? "ready" : "failed"), elapsed);
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    if (!current()) return;
    running_ = false;
    if (!reached) {
      hostFailed_.set(true);
    } else if (!finished_) {
      finished_ = true;
      tell = true;
    }
  }
  // Called after the lock is released, so finish_ may call stop or reset, which take mutex_
  // themselves.
  if (tell) finish_(JoinSetupOutcome::READY);
}

bool JoinSetup::reachHost(const Elapsed& elapsed) {
  const auto reader = tasks_.scope().launch([this, elapsed] { keepReading(elapsed); });
  struct CancelReader {
    const std::shared_ptr<platform::Job>& job;
    ~CancelReader() { job->cancel(); }
  } cancelReader{reader};
  try {
    // Running out of time gives no value and counts as a failure, just like false from
    // connectHost.
    return platform::withTimeoutOrNull(wholeMillis(hostWait_), [this] { return connectHost(); }).value_or(false);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    line("join_setup host_threw " + platform::shortTypeName(std::current_exception()), elapsed);
    return false;
  }
}

void JoinSetup::keepReading(const Elapsed& elapsed) {
  std::chrono::nanoseconds pause = refreshEvery_;
  for (;;) {
    platform::delay(wholeMillis(pause));
    // Doubles up to the cap: with 2 s and a cap of 10 s the pauses are 2, 4, 8, 10, 10. The first
    // pause is not capped.
    pause = std::min(pause * 2, longestPause_);
    const FamilyHostState state = hosts_->state().value();
    // Asks only while a known family is not ready yet, and leaves a running fix alone.
    if (state.snapshot && state.snapshot->familyId && !state.snapshot->familyReady && !state.fixing) {
      line("join_setup refresh", elapsed);
      hosts_->refreshInBackground(true);
    }
  }
}

bool JoinSetup::connectHost() {
  const auto states = hosts_->state();
  bool tried = false;  // a fix this call started has been seen
  for (;;) {
    const FamilyHostState seen =
        states.waitUntil([](const FamilyHostState& s) { return s.snapshot.has_value() && !s.fixing; });
    switch (family::phase(*seen.snapshot)) {
      case RunnerSettingsPhase::READY:
      case RunnerSettingsPhase::REPLACE_HOST:
        return true;
      case RunnerSettingsPhase::CONNECT_HOST:
      case RunnerSettingsPhase::PERSONAL_ACCESS: {
        // A fixFailed left from before this call does not end it; the host gets at least one new
        // fix first.
        if (tried && seen.fixFailed) return false;
        // The counter shows a start even if the fix is already over when fix returns, which the
        // fixing flag would miss.
        const std::int32_t before = states.value().fixesStarted;
        hosts_->fix();
        const FamilyHostState after = states.value();
        if (after.fixesStarted != before) {
          tried = true;
        } else if (after == seen) {
          // Nothing started and nothing changed: look again only once the state changes.
          states.waitUntil([&](const FamilyHostState& s) { return !(s == after); });
        }
        // Otherwise the state changed since the look (a read that landed while `fix` returned,
        // say): that change is the one to wait for, so look again at once; waiting for a change
        // of the state after the call would wait past a host that is ready already.
        break;
      }
      // No fix is tried in the other phases; any change of the state leads to a new look.
      default:
        states.waitUntil([&](const FamilyHostState& s) { return !(s == seen); });
        break;
    }
  }
}

void JoinSetup::watch(const Elapsed& elapsed) {
  // Compared as text, so a change in a field the line leaves out, such as fixesStarted, logs
  // nothing.
  platform::distinct(platform::map(hosts_->state().asFlow(), stateLine)).collect([&](const std::string& state) {
    line("join_setup host " + state, elapsed);
  });
}

// Without a snapshot the line begins "phase=null ready=null", which keeps not yet read apart from
// not ready.
std::string JoinSetup::stateLine(const FamilyHostState& state) {
  std::string out = "phase=";
  out += state.snapshot ? platform::toText(family::phase(*state.snapshot)) : "null";
  out += " ready=";
  out += state.snapshot ? flag(state.snapshot->familyReady) : "null";
  out += " reading=" + flag(state.refreshing);
  out += " fixing=" + flag(state.fixing);
  out += " stage=" + (state.stage ? platform::toText(*state.stage) : std::string("null"));
  out += " failed=" + flag(state.fixFailed);
  return out;
}

}  // namespace vorla::sharedviewmodel
