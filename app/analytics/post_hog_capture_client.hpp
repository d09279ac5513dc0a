#pragma once
// Our product-analytics client: events are queued in memory and sent in batches to the
// analytics host's public capture endpoint ("<host>/batch/"). It sends nothing while opted out
// and forgets what was queued when it opts out. A batch leaves when `flushAt` events are
// queued, every `flushInterval`, on flush() and on close(); a batch the host could not take
// (transport failure, 429 or 5xx) is kept for the next attempt, one the host refuses (other
// 4xx) is dropped.
//
// Every call but flush() and close() only touches the queue, so callers may hold their own
// locks around it; sending happens in flush(), close() and the client's background tasks.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/dispatcher.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"
#include "platform/time/clock.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::app {

// The analytics settings are unusable: start-up stops here.
class AnalyticsConfigurationError : public platform::Error {
 public:
  using Error::Error;
};

struct PostHogCaptureConfig {
  std::string apiKey;  // the project key, sent as given
  std::string host;    // "https://..." (plain "http://" only for a loopback address)
  bool optOut = false;
  std::size_t flushAt = 20;
  std::chrono::nanoseconds flushInterval = std::chrono::seconds(30);
  std::size_t maxBatchSize = 50;
  // The oldest events give way beyond this.
  std::size_t maxQueueSize = 1000;
  // The limit of each request of the flush on close, so that quitting never hangs on the network.
  std::chrono::milliseconds closeFlushTimeout = std::chrono::seconds(5);

  bool operator==(const PostHogCaptureConfig&) const = default;
  // The project key is not shown in logs.
  using IsSecret = void;
};
BOOST_DESCRIBE_STRUCT(PostHogCaptureConfig, (),
                      (apiKey, host, optOut, flushAt, flushInterval, maxBatchSize, maxQueueSize, closeFlushTimeout))

// An error object as the client reports it: a domain naming what went wrong, a code and a
// fixed description. Messages of the original error never travel.
struct PostHogErrorObject {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
  bool handled = true;

  bool operator==(const PostHogErrorObject&) const = default;
};
BOOST_DESCRIBE_STRUCT(PostHogErrorObject, (), (domain, code, description, handled))

// What the client runs on; tests replace each part.
struct PostHogCaptureEnvironment {
  std::shared_ptr<platform::HttpClient> http;         // none: a client made from the default network settings
  platform::WallClock* wallClock = nullptr;           // event times; none: the system clock
  std::shared_ptr<platform::TimerClock> timerClock;  // background flushing; none: the system timer clock
  std::shared_ptr<platform::Dispatcher> dispatcher;  // background tasks; none: the default pool
};

class PostHogCaptureClient {
 public:
  using Environment = PostHogCaptureEnvironment;

  // Throws AnalyticsConfigurationError for a blank project key or an unusable host.
  explicit PostHogCaptureClient(PostHogCaptureConfig config, Environment environment = {});
  // close().
  ~PostHogCaptureClient();
  PostHogCaptureClient(const PostHogCaptureClient&) = delete;
  PostHogCaptureClient& operator=(const PostHogCaptureClient&) = delete;

  void capture(const std::string& event, const lumar::AnalyticsProperties& properties);
  // "$screen" with "$screen_name".
  void screen(const std::string& title, const lumar::AnalyticsProperties& properties);
  // "$identify" under the new distinct id, naming the anonymous id it replaces.
  void identify(const std::string& distinctId);
  // Back to a fresh anonymous id.
  void reset();
  // "$exception" describing the error object.
  void captureError(const PostHogErrorObject& error, const lumar::AnalyticsProperties& properties);
  // As captureError, but sent at once in its own batch (within `closeFlushTimeout`), bypassing
  // the queue and any flush in progress: for a process that is about to end.
  void sendErrorNow(const PostHogErrorObject& error, const lumar::AnalyticsProperties& properties);
  void optIn();
  void optOut();
  bool isOptedOut() const;

  // Sends everything queued, in batches, before it returns (blocking; a cancellation point).
  // Stops at the first batch the host could not take; that batch stays queued.
  void flush();
  // Stops background flushing and sends what is still queued (each request limited by
  // `closeFlushTimeout`). Idempotent; later events are dropped.
  void close();

  std::string distinctId() const;
  std::size_t queuedEvents() const;
  const std::string& endpoint() const { return endpoint_; }

 private:
  enum class SendResult { SENT, DROPPED, KEEP };

  void enqueue(const std::string& event, lumar::AnalyticsProperties properties);
  void enqueueLocked(const std::string& event, lumar::AnalyticsProperties properties);
  lumar::AnalyticsProperties eventLocked(const std::string& event, lumar::AnalyticsProperties properties) const;
  void flushBatches(std::optional<std::chrono::milliseconds> requestTimeout);
  void flushInBackground();
  SendResult send(const std::vector<lumar::AnalyticsProperties>& batch,
                  std::optional<std::chrono::milliseconds> requestTimeout);

  const PostHogCaptureConfig config_;
  const std::string endpoint_;
  std::shared_ptr<platform::HttpClient> http_;
  platform::WallClock& wallClock_;
  platform::Scope scope_;

  mutable std::mutex mutex_;
  bool optedOut_;
  bool closed_ = false;
  bool backgroundFlushPending_ = false;
  // Grows on every opt-out, so that a batch taken before it is not put back after it.
  std::uint64_t optOutGeneration_ = 0;
  std::string anonymousId_;
  std::optional<std::string> identifiedId_;
  std::deque<lumar::AnalyticsProperties> queue_;

  // One flush at a time, so that batches leave in the order they were queued.
  platform::Mutex sending_;
};

// "<host>/batch/" for a usable host; AnalyticsConfigurationError otherwise.
std::string postHogBatchEndpoint(const std::string& host);

}  // namespace vorla::app
