#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "runner-client/internal/support/context.hpp"
#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

// One open progress stream: its context and the one-slot queue from its reader to the pollers.
struct Gateway::Stream {
  ContextPtr context;
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<SecretBytes> slot;
  bool closed = false;
  // The reader's final result never reached the queue: the stream ended (its lifetime ran out or
  // it was closed) before the result could be put there.
  bool finalLost = false;

  // Ends the stream's context; safe at any time and more than once.
  void end() {
    context->cancel();
    std::lock_guard lock(mutex);
    cv.notify_all();
  }
  // Puts a result into the queue, waiting while it is full; false (and the result dropped)
  // when the context ends first.
  bool deliver(SecretBytes result) {
    std::unique_lock lock(mutex);
    if (context->done()) return false;
    context->waitUntil(lock, cv, SteadyClock::time_point::max(), [&] { return !slot.has_value(); });
    if (slot || context->done()) return false;
    slot = std::move(result);
    cv.notify_all();
    return true;
  }
  void close(bool finalDelivered) {
    std::lock_guard lock(mutex);
    closed = true;
    finalLost = !finalDelivered;
    cv.notify_all();
  }
};

}  // namespace vorla::runnerclient
