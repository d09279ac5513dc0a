/*
 * Keeps one current trace and writes a log line the first time a stage is reached in it. Callers
 * enter through record, recordHost or beginCheck; the last two may first swap in a new trace, then
 * hand over to record. A trace is replaced whole under the mutex and not edited, so a pointer from
 * current() stays a stable snapshot.
 */
#include "shared/runner/trust/secure_chain_timing.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <optional>

#include "shared/lumar/log.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::runner {

namespace {

using Stage = SecureChainTiming::Stage;

constexpr Stage kHostOutcomes[] = {Stage::HOST_VERIFIED, Stage::HOST_WITHDRAWN, Stage::HOST_UNCONFIRMED,
                                   Stage::HOST_UNVERIFIED, Stage::HOST_OFFLINE};

// Whether the trace holds a host outcome other than `outcome` (any, for none).
bool holdsOtherOutcome(const SecureChainTiming::Trace& trace, std::optional<Stage> outcome) {
  for (Stage s : kHostOutcomes) {
    if (s != outcome && trace.holds(s)) return true;
  }
  return false;
}

}  // namespace

bool SecureChainTiming::isHostOutcome(Stage stage) {
  for (Stage s : kHostOutcomes) {
    if (s == stage) return true;
  }
  return false;
}

SecureChainTiming::Log SecureChainTiming::defaultLog() {
  return [](const std::string& line) { lumar::logInfo(TAG, line); };
}

// The trace must exist before the first record, which dereferences it. The log must be callable,
// as it is used here already.
SecureChainTiming::SecureChainTiming(Log log, std::shared_ptr<const platform::MonotonicClock> clock)
    : log_(std::move(log)), clock_(std::move(clock)) {
  trace_ = freshTrace();
  record(Stage::CHAIN_CREATED);
}

std::chrono::nanoseconds SecureChainTiming::now() const {
  return clock_ ? clock_->now() : platform::systemMonotonicClock().now();
}

std::shared_ptr<const SecureChainTiming::Trace> SecureChainTiming::freshTrace() const {
  return std::make_shared<const Trace>(Trace{model::randomUuid(model::defaultRandomSource()), now(), {}});
}

std::shared_ptr<const SecureChainTiming::Trace> SecureChainTiming::current() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

void SecureChainTiming::record(Stage stage) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (trace_->holds(stage)) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - trace_->start).count();
    line = "trace=" + trace_->id + " stage=" + boost::describe::enum_to_string(stage, "?") +
           " elapsed_ms=" + std::to_string(elapsed);
    // The bit is set on a copy, since others may hold the old trace.
    Trace next = *trace_;
    next.stages.set(static_cast<std::size_t>(stage));
    trace_ = std::make_shared<const Trace>(std::move(next));
  }
  // Called after the lock is released, so a log function may itself call current() or record.
  log_(line);
}

void SecureChainTiming::recordHost(HostTrust trust) {
  Stage stage = Stage::HOST_VERIFIED;
  switch (trust) {
    case HostTrust::CHECKING: return;
    case HostTrust::VERIFIED: stage = Stage::HOST_VERIFIED; break;
    case HostTrust::WITHDRAWN: stage = Stage::HOST_WITHDRAWN; break;
    case HostTrust::UNCONFIRMED: stage = Stage::HOST_UNCONFIRMED; break;
    case HostTrust::UNVERIFIED: stage = Stage::HOST_UNVERIFIED; break;
    case HostTrust::OFFLINE: stage = Stage::HOST_OFFLINE; break;
  }
  {
    // Another outcome than the trace's own (an exchange that failed after the check verified the
    // host, or one that reached it again): a trace of its own, so that every change is written.
    std::lock_guard lock(mutex_);
    // A trace holding HOST_VERIFIED is replaced on OFFLINE, but kept on a second VERIFIED, which
    // record then drops without a line.
    if (holdsOtherOutcome(*trace_, stage)) trace_ = freshTrace();
  }
  // Must stay outside the block above: record takes the same non-recursive mutex.
  record(stage);
}

void SecureChainTiming::beginCheck() {
  {
    std::lock_guard lock(mutex_);
    // Without an outcome yet, a repeated check stays in the same trace and CHECK_STARTED is not
    // written twice.
    if (holdsOtherOutcome(*trace_, std::nullopt)) trace_ = freshTrace();
  }
  record(Stage::CHECK_STARTED);
}

}  // namespace vorla::runner
