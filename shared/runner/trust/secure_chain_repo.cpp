#include "shared/runner/trust/secure_chain_repo.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/async/wait.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/time/iso8601.hpp"

namespace vorla::runner {

namespace {

using Stage = SecureChainTiming::Stage;

std::string lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string instantText(std::int64_t epochMs) {
  return platform::formatInstant(platform::Instant(std::chrono::milliseconds(epochMs)));
}

// Waits until `deadline` on the current job's clock; the job's cancellation ends the wait.
void waitUntil(std::chrono::nanoseconds deadline) {
  platform::WaitScope wait(deadline);
  std::mutex mutex;
  platform::WaitList list;
  std::unique_lock lock(mutex);
  wait.until(lock, list, [] { return false; });
}

}  // namespace

bool SecureChainState::isNetworkStage(std::string_view stage) {
  for (std::string_view s : {"dns", "connect", "connect_timeout", "tls", "tls_timeout", "reset", "timeout"}) {
    if (s == stage) return true;
  }
  return false;
}

InferenceTrust SecureChainState::inferenceTrust() const {
  if (!inference) return InferenceTrust::UNREPORTED;
  return inference->approved ? InferenceTrust::VERIFIED : InferenceTrust::NOT_APPROVED;
}

SecureChainStatus SecureChainState::status() const {
  if (!online) return SecureChainStatus::OFFLINE;
  // A verification that a call left unanswered since is not told as holding while it is checked.
  if (checking && unanswered) return SecureChainStatus::RECONNECTING;
  if (host == HostTrust::VERIFIED && keysReady && inferenceRefused()) return SecureChainStatus::UNVERIFIED;
  if (host == HostTrust::VERIFIED && keysReady) return SecureChainStatus::SECURE;
  if (host == HostTrust::VERIFIED) return SecureChainStatus::CONNECTING;
  if (host == HostTrust::CHECKING) return SecureChainStatus::CONNECTING;
  if (checking) return SecureChainStatus::RECONNECTING;
  if (host == HostTrust::OFFLINE || stoppedOnNetwork()) return SecureChainStatus::UNREACHABLE;
  return SecureChainStatus::UNVERIFIED;
}

SecureChainHeadline SecureChainState::headline() const {
  switch (status()) {
    case SecureChainStatus::CONNECTING: return SecureChainHeadline::CONNECTING;
    case SecureChainStatus::SECURE: return SecureChainHeadline::SECURE;
    case SecureChainStatus::RECONNECTING: return SecureChainHeadline::RECONNECTING;
    case SecureChainStatus::OFFLINE: return SecureChainHeadline::OFFLINE;
    case SecureChainStatus::UNREACHABLE:
      return stoppedOnNetwork() ? SecureChainHeadline::NETWORK_BLOCKED : SecureChainHeadline::UNREACHABLE;
    case SecureChainStatus::UNVERIFIED:
      if (host == HostTrust::UNCONFIRMED) return SecureChainHeadline::UNCONFIRMED;
      if (host == HostTrust::WITHDRAWN) return SecureChainHeadline::WITHDRAWN;
      if (host == HostTrust::VERIFIED) return SecureChainHeadline::MODEL_UNCONFIRMED;
      return SecureChainHeadline::UNVERIFIED;
  }
  return SecureChainHeadline::UNVERIFIED;
}

HostTrust SecureChainState::shownHost() const {
  if (!online) return HostTrust::OFFLINE;
  if (host == HostTrust::OFFLINE) return HostTrust::UNVERIFIED;
  return host;
}

SecureChainRepo::SecureChainRepo(Inputs inputs)
    : in_(std::move(inputs)),
      timing_(in_.timingLog, in_.timingClock),
      state_(SecureChainState{.online = in_.network->isOnline().value()}) {
  in_.scope.launch([this] {
    platform::collect(state_.asStateStream().asFlow(), [this](const SecureChainState& state) {
      if (state.status() == SecureChainStatus::SECURE && timing_.current()->holds(Stage::HOST_VERIFIED)) {
        timing_.record(Stage::STATUS_SECURE);
      }
    });
  });
  in_.scope.launch([this] {
    platform::collect(in_.keysReady, [this](const bool& ready) {
      if (ready) timing_.record(Stage::KEYS_READY);
      change([&](SecureChainState& s) { s.keysReady = ready; });
      if (ready) askInference(false);
    });
  });
  in_.scope.launch([this] {
    // Every change of either stream passes, repeats included: a new link while online is a
    // reason to check again.
    auto online = platform::combine(in_.network->isOnline().asFlow(), in_.network->link().asFlow(),
                                    [](const bool& isOnline, const std::optional<inference::NetworkLink>&) {
                                      return isOnline;
                                    });
    // The first value repeats what the repository started from unless the network changed
    // since: a look, however late it comes, and no reason to check.
    bool first = true;
    const bool started = state_.value().online;  // only this follower writes it
    platform::collect(online, [&](const bool& isOnline) {
      const bool repeatsTheStart = std::exchange(first, false) && isOnline == started;
      // Whether to check is read from the state this value was written into, in the same step:
      // an outcome the host gave after it (a stop on the network told later) is newer than this
      // value and is not a reason to check again, which the retries would show as a second check.
      bool recheck = false;
      change([&](SecureChainState& s) {
        s.online = isOnline;
        recheck = !repeatsTheStart && isOnline && (s.host == HostTrust::OFFLINE || s.stoppedOnNetwork());
      });
      if (recheck) check(true);
    });
  });
  in_.scope.launch([this] { retryUnreachable(); });
}

namespace {
// The host could not be reached and nothing asks it now.
bool unreachableAndIdle(const SecureChainState& s) {
  return s.online && !s.checkRunning() && s.status() == SecureChainStatus::UNREACHABLE;
}
}  // namespace

void SecureChainRepo::retryUnreachable() {
  auto wait = RETRY_FIRST;
  for (;;) {
    state_.asStateStream().waitUntil(unreachableAndIdle);
    if (reachedSinceRetry_.exchange(false)) wait = RETRY_FIRST;
    platform::delay(wait);
    if (!unreachableAndIdle(state_.value())) continue;
    // A check of its own, run here so that the next wait starts once it has ended. It leaves
    // the chip as it is unless the host answers; a check asked meanwhile runs as every check does.
    if (probeLock_.tryLock()) {
      timing_.beginCheck();
      runProbe(true);
    }
    wait = std::min(wait * 2, RETRY_LAST);
  }
}

void SecureChainRepo::callUnanswered() {
  if (!in_.scope.isActive()) return;
  // Only a verification is put in doubt: a host already out of reach is asked again by the
  // retries, and a check of it asked now would only turn "Can't connect" to "Reconnecting…".
  bool verified = false;
  change([&](SecureChainState& s) {
    verified = s.host == HostTrust::VERIFIED;
    if (verified) s.unanswered = true;
  });
  // A check under way answers this call too: what its probe hears comes after the call began. Asked
  // once more for each call left unanswered meanwhile (a refresh's requests, a heartbeat), it would
  // keep the host in doubt, "Reconnecting…", a whole wait longer before telling it out of reach.
  if (verified && !probing_.load()) check(true);
}

std::int64_t SecureChainRepo::now() const {
  if (in_.now) return in_.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

HostTrust SecureChainRepo::unreachableTrust() const {
  return in_.network->isOnline().value() ? HostTrust::UNVERIFIED : HostTrust::OFFLINE;
}

void SecureChainRepo::check(bool force) {
  // Once the scope is cancelled (its owner closing) nothing is started: a task started then
  // would run on what its owner is letting go of.
  if (!in_.scope.isActive()) return;
  if (!force) {
    const SecureChainState s = state_.value();
    if (s.host == HostTrust::VERIFIED && s.verifiedAtEpochMilliseconds &&
        now() - *s.verifiedAtEpochMilliseconds < FRESH_FOR_MS) {
      askInference(false);
      return;
    }
    // A running probe answers this check too.
    if (probeLock_.tryLock()) startRun();
    return;
  }
  forceRequested_ = true;
  // Asked before the lock is tried: a run that holds the lock probes once more for it, or, past
  // its last probe, starts the next run as it lets go (runAgainIfAsked).
  rerunRequested_ = true;
  if (probeLock_.tryLock()) {
    startRun();
    return;
  }
  // The running probe may be a quiet retry: this check shows.
  change([](SecureChainState& s) { s.checking = true; });
  // That run may have ended before this showed, leaving nobody to end it: then this check
  // runs itself.
  if (probeLock_.tryLock()) startRun();
}

void SecureChainRepo::startRun() {
  timing_.beginCheck();
  // A run cancelled before it starts never runs: its scope is ending, and the lock it keeps no
  // longer matters.
  in_.scope.launch([this] { runProbe(false); });
}

void SecureChainRepo::runProbe(bool quiet) {
  probing_ = true;
  const std::uint64_t run = ++runs_;
  // A shown check whose probe goes unanswered is told as a call left unanswered: what was
  // verified before is not shown as holding while nothing answers. A quiet retry starts only
  // while the host is out of reach, so it has nothing to put in doubt.
  std::shared_ptr<platform::Job> answerWait;
  if (!quiet) {
    // Counted from the probe's start, not from when the wait's own task first runs.
    const auto due = platform::currentClock()->now() + ANSWER_WAIT;
    answerWait = in_.scope.launch([this, run, due] {
      waitUntil(due);
      // Nothing yet from the host in this run's probe: an answer it gave (a verification, then a
      // slow read of its release) leaves nothing in doubt.
      change([&](SecureChainState& s) {
        if (probing_.load() && runs_.load() == run && s.checking && !outcomeReported_.load()) s.unanswered = true;
      });
    });
  }
  // Ended with the run, whichever way; a wait ending late finds the run over.
  struct EndWait {
    std::shared_ptr<platform::Job>& job;
    ~EndWait() {
      if (job) job->cancel("The probe ended");
    }
  } endWait{answerWait};
  try {
    change([quiet](SecureChainState& s) {
      if (quiet) {
        s.retrying = true;
      } else {
        s.checking = true;
      }
    });
    do {
      rerunRequested_ = false;
      // No probe once the scope is cancelled, a second run asked before included.
      platform::ensureActive();
      probeOnce();
    } while (rerunRequested_.load());
  } catch (...) {
    forceRequested_ = false;
    endRun();
    throw;
  }
  const bool force = forceRequested_.load();
  forceRequested_ = false;
  endRun();
  askInference(force);
  runAgainIfAsked();
}

void SecureChainRepo::endRun() {
  // The lock is free before the check is told as ended: whoever sees it ended (the retries
  // among them) can start the next. A run started meanwhile tells its own end.
  probing_ = false;
  probeLock_.unlock();
  change([this](SecureChainState& s) {
    if (probing_.load()) return;
    s.checking = false;
    s.retrying = false;
    s.unanswered = false;
  });
}

void SecureChainRepo::runAgainIfAsked() {
  // A forced check asked after this run's last probe found the lock still held: it is run now,
  // unless another run has taken the lock (and the request) meanwhile. Looked at again once the
  // lock is held, so that a request another run has already answered runs nothing.
  while (rerunRequested_.load() && probeLock_.tryLock()) {
    if (rerunRequested_.load() && in_.scope.isActive()) {
      startRun();
      return;
    }
    probeLock_.unlock();
    if (!in_.scope.isActive()) return;
  }
}

void SecureChainRepo::probeOnce() {
  outcomeReported_ = false;
  try {
    in_.probe();
  } catch (...) {
    // What the probe achieved is learnt through verified and refused only; a cancellation
    // of the scope still ends the run.
    platform::rethrowIfCancelled(std::current_exception());
  }
  if (!outcomeReported_.load()) {
    const HostTrust trust = unreachableTrust();
    timing_.recordHost(trust);
    change([&](SecureChainState& s) {
      s.host = trust;
      s.failure.reset();
    });
  }
  if (state_.value().host == HostTrust::VERIFIED) readHostRelease();
}

void SecureChainRepo::readHostRelease() {
  try {
    auto release = in_.hostRelease();
    change([&](SecureChainState& s) { s.hostRelease = release; });
  } catch (...) {
    platform::rethrowIfCancelled(std::current_exception());
  }
}

void SecureChainRepo::verified() {
  outcomeReported_ = true;
  reachedSinceRetry_ = true;
  timing_.recordHost(HostTrust::VERIFIED);
  const std::int64_t at = now();
  change([&](SecureChainState& s) {
    if (s.host != HostTrust::VERIFIED || !s.verifiedAtEpochMilliseconds ||
        at - *s.verifiedAtEpochMilliseconds >= VERIFIED_REFRESH_MS) {
      s.host = HostTrust::VERIFIED;
      s.verifiedAtEpochMilliseconds = at;
      s.failure.reset();
    }
    s.unanswered = false;
  });
  if (!state_.value().inference) askInference(false);
}

void SecureChainRepo::refused(const std::string& word, const std::optional<std::string>& stage) {
  HostTrust trust;
  if (word == "release_revoked") {
    trust = HostTrust::WITHDRAWN;
  } else if (word == "list_unavailable") {
    trust = HostTrust::UNCONFIRMED;
  } else if (word == "untrusted") {
    trust = unreachableTrust();
  } else {
    return;
  }
  outcomeReported_ = true;
  timing_.recordHost(trust);
  change([&](SecureChainState& s) {
    s.host = trust;
    s.failure = word == "untrusted" ? stage : std::nullopt;
  });
}

bool SecureChainRepo::shouldAskInference(bool force) const {
  const SecureChainState s = state_.value();
  if (s.host != HostTrust::VERIFIED || !s.keysReady) return false;
  const std::int64_t last = lastInferenceAskAt_.load();
  if (force || last == kNeverAsked) return true;
  return now() - last >= (s.inference ? FRESH_FOR_MS : UNREPORTED_RETRY_MS);
}

void SecureChainRepo::askInference(bool force) {
  if (!shouldAskInference(force)) return;
  in_.scope.launch([this, force] {
    if (force) {
      inferenceLock_.lock();
    } else if (!inferenceLock_.tryLock()) {
      return;
    }
    try {
      readInference(force);
    } catch (...) {
      inferenceLock_.unlock();
      throw;
    }
    inferenceLock_.unlock();
  });
}

void SecureChainRepo::readInference(bool force) {
  if (!shouldAskInference(force)) return;
  lastInferenceAskAt_ = now();
  timing_.record(Stage::INFERENCE_ASKED);
  try {
    auto proof = in_.inference();
    timing_.record(!proof ? Stage::INFERENCE_UNREPORTED
                          : proof->approved ? Stage::INFERENCE_VERIFIED : Stage::INFERENCE_NOT_APPROVED);
    change([&](SecureChainState& s) { s.inference = proof; });
  } catch (...) {
    platform::rethrowIfCancelled(std::current_exception());
    timing_.record(Stage::INFERENCE_FAILED);
  }
}

std::vector<std::pair<std::string, std::string>> SecureChainRepo::report() const {
  const SecureChainState s = state_.value();
  const auto link = in_.network->link().value();
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("Host check", lower(nameOf(s.host)));
  rows.emplace_back("Stopped at", s.failure.value_or("none"));
  rows.emplace_back("Last verified", s.verifiedAtEpochMilliseconds ? instantText(*s.verifiedAtEpochMilliseconds) : "never");
  rows.emplace_back("Host release", s.hostRelease && s.hostRelease->tag ? *s.hostRelease->tag : "unknown");
  rows.emplace_back("Inference check", lower(nameOf(s.inferenceTrust())));
  rows.emplace_back("Inference verified", s.inference ? instantText(s.inference->verifiedAtEpochMilliseconds) : "never");
  rows.emplace_back("Inference lists", s.inference ? "host " + std::to_string(s.inference->hostListVersion) +
                                                         ", device " + std::to_string(s.inference->deviceListVersion)
                                                   : "none");
  rows.emplace_back("Inference release", s.inference && s.inference->releaseTag ? *s.inference->releaseTag : "unknown");
  rows.emplace_back("Network", link ? lower(inference::nameOf(*link)) : "unknown");
  rows.emplace_back("Reported", instantText(now()));
  return rows;
}

}  // namespace vorla::runner
