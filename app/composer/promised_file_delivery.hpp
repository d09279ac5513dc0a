#pragma once
// Files promised by another application arrive late, one by one, on a reader queue, some never.
// A delivery turns them into one stream of local files: every arrival is counted, the good ones
// go into the stream, and the stream ends once every expected file is accounted for or when
// the time-out passes, whichever comes first; lost files are logged once.
//
// Nothing in this application receives file promises yet (Qt's drops carry no promise
// receivers); the delivery is the contract a receiver will follow:
//   1. make the delivery over an unlimited channel;
//   2. ask every receiver to write into the destination, arrivals calling arrive();
//   3. expect() the sum over the receivers of max(1, announced file names);
//   4. startTimeout(60 s); the consumer reads the channel until it ends.
// Thread-safe: one lock guards the counts, every yield and the end of the stream; the log
// line is written after the lock is released.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/async/channel.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

inline constexpr std::chrono::seconds kPromisedFileTimeout{60};

class PromisedFileDelivery : public std::enable_shared_from_this<PromisedFileDelivery> {
 public:
  using Stream = platform::Channel<std::filesystem::path>;

  // `timeouts` is the scope the time-out task runs in (its clock is the time-out's clock).
  static std::shared_ptr<PromisedFileDelivery> create(std::shared_ptr<Stream> continuation, platform::SystemLogger logger,
                                                      platform::Scope timeouts);

  // One reader callback's arrival: a file (already copied where the consumer may read it), or
  // none for a failed one. Ends the delivery when it completes the expected count. After the
  // end an arrival is neither counted nor passed on.
  void arrive(std::optional<std::filesystem::path> arrival);
  // Sets how many arrivals to wait for, once every receiver has been asked; ends the delivery
  // at once when they have all come already (or there were none).
  void expect(std::int64_t count);
  // Ends the delivery (the stream ends after what was yielded); logs "Left out promised files:
  // <failed> failed, timed out <true|false>" when files were lost. Later finishes do nothing.
  void finish(bool timedOut);
  // Starts the time-out task: it waits `after` on the scope's clock, then, unless cancelled
  // meanwhile (checked on waking), finishes with timedOut true. Cancelled at once when the
  // delivery has already ended.
  void startTimeout(std::chrono::nanoseconds after);

  bool isFinished() const;

 private:
  PromisedFileDelivery(std::shared_ptr<Stream> continuation, platform::SystemLogger logger, platform::Scope timeouts);

  // Both need `lock_` held.
  bool record(std::optional<std::filesystem::path> arrival);
  // The failed count, and whether the delivery had already ended.
  std::pair<std::int64_t, bool> markFinished();

  mutable std::mutex lock_;
  std::shared_ptr<Stream> continuation_;
  platform::SystemLogger logger_;
  platform::Scope timeouts_;
  std::optional<std::int64_t> expected_;
  std::int64_t arrivals_ = 0;
  std::int64_t failed_ = 0;
  bool isFinished_ = false;
  std::shared_ptr<platform::Job> timeout_;
};

}  // namespace vorla::app
