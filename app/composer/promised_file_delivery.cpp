/*
 * Counts arrivals from reader queues against an expected number and turns the good ones into a
 * stream that is closed once. arrive() and expect() decide completion under the lock, whichever
 * comes last, and call finish() only after releasing it, because the mutex is not recursive. The
 * time-out task ends in the same finish(), and the first caller to get there takes the failed
 * count to log.
 */
#include "app/composer/promised_file_delivery.hpp"

#include "platform/core/errors.hpp"

namespace vorla::app {

std::shared_ptr<PromisedFileDelivery> PromisedFileDelivery::create(std::shared_ptr<Stream> continuation,
                                                                   platform::SystemLogger logger, platform::Scope timeouts) {
  // std::make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<PromisedFileDelivery>(
      new PromisedFileDelivery(std::move(continuation), std::move(logger), std::move(timeouts)));
}

PromisedFileDelivery::PromisedFileDelivery(std::shared_ptr<Stream> continuation, platform::SystemLogger logger,
                                           platform::Scope timeouts)
    : continuation_(std::move(continuation)), logger_(std::move(logger)), timeouts_(std::move(timeouts)) {}

bool PromisedFileDelivery::record(std::optional<std::filesystem::path> arrival) {
  if (isFinished_) return false;
  ++arrivals_;
  if (arrival) {
    continuation_->trySend(std::move(*arrival));
  } else {
    ++failed_;
  }
  // Without an expected count nothing completes here: two arrivals before expect(2) only count,
  // and expect() then ends the delivery.
  return expected_ && arrivals_ >= *expected_;
}

std::pair<std::int64_t, bool> PromisedFileDelivery::markFinished() {
  if (isFinished_) return {0, true};
  isFinished_ = true;
  continuation_->close();
  if (timeout_) timeout_->cancel("The promised files are accounted for");
  return {failed_, false};
}

void PromisedFileDelivery::arrive(std::optional<std::filesystem::path> arrival) {
  bool complete = false;
  {
    std::lock_guard guard(lock_);
    complete = record(std::move(arrival));
  }
  if (complete) finish(false);
}

void PromisedFileDelivery::expect(std::int64_t count) {
  bool complete = false;
  {
    std::lock_guard guard(lock_);
    expected_ = count;
    complete = arrivals_ >= count;
  }
  if (complete) finish(false);
}

void PromisedFileDelivery::finish(bool timedOut) {
  std::pair<std::int64_t, bool> finished;
  {
    std::lock_guard guard(lock_);
    finished = markFinished();
  }
  const auto [failed, already] = finished;
  if (already || (failed == 0 && !timedOut)) return;
  logger_.notice("Left out promised files: " + std::to_string(failed) + " failed, timed out " +
                 (timedOut ? "true" : "false"));
}

void PromisedFileDelivery::startTimeout(std::chrono::nanoseconds after) {
  auto task = timeouts_.launch([self = shared_from_this(), after] {
    try {
      platform::delay(after);
    } catch (...) {
      // Woken early: whether to finish is decided below, by the job's own state.
    }
    if (platform::isCurrentJobCancelled()) return;
    self->finish(true);
  });
  // The delivery may have ended before timeout_ was stored, when markFinished() found no task to
  // cancel, so the late task is cancelled here.
  bool finished = false;
  {
    std::lock_guard guard(lock_);
    timeout_ = task;
    finished = isFinished_;
  }
  if (finished) task->cancel("The promised files are accounted for");
}

bool PromisedFileDelivery::isFinished() const {
  std::lock_guard guard(lock_);
  return isFinished_;
}

}  // namespace vorla::app
