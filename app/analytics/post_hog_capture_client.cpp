/*
 * Queues analytics events in memory and posts them as JSON batches to one endpoint. Events are
 * stamped with identity, time and id as they enter the queue, then leave it when the queue reaches
 * a threshold, on a timer, on an explicit flush or at close. Two locks divide the work: mutex_
 * guards the queue, the identity and the flags and is never held during a request, while sending_
 * lets one flush run at a time. Names ending in Locked expect the caller to hold mutex_. A batch
 * the host can't take for now returns to the front of the queue.
 */
#include "app/analytics/post_hog_capture_client.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include <utility>
#include <vector>

#include "platform/text/whitespace.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/lumar/flowcoordinator/flow_id.hpp"
#include "shared/lumar/log.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::app {
namespace {

constexpr std::string_view kTag = "PostHog";

// Names are compared, not resolved: any name but localhost counts as remote, even if it would lead
// back to this machine.
bool isLoopbackHost(const boost::urls::url_view& url) {
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().is_loopback();
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
      return url.host_name() == "localhost";
    default:
      return false;
  }
}

}  // namespace

std::string postHogBatchEndpoint(const std::string& host) {
  // Builds the error without throwing it, so each check below keeps its own visible throw.
  auto refuse = [&](std::string_view why) {
    return AnalyticsConfigurationError(fmt::format("The analytics host \"{}\" {}.", host, why));
  };
  auto parsed = boost::urls::parse_absolute_uri(host);
  if (!parsed) throw refuse("is not an absolute address");
  const auto& url = *parsed;
  if (url.scheme_id() != boost::urls::scheme::https && url.scheme_id() != boost::urls::scheme::http)
    throw refuse("must use https");
  if (!url.has_authority() || url.host().empty()) throw refuse("names no server");
  if (url.has_userinfo() || url.has_query() || url.has_fragment())
    throw refuse("must not carry credentials, a query or a fragment");
  // Analytics travel in the clear over plain http: only a server on this machine may take them.
  if (url.scheme_id() == boost::urls::scheme::http && !isLoopbackHost(url)) throw refuse("must use https");
  // Trailing slashes go first, so a host written with or without one gives the same endpoint. A
  // path in the host is kept as a prefix.
  std::string base(url.buffer());
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/batch/";
}

PostHogCaptureClient::PostHogCaptureClient(PostHogCaptureConfig config, Environment environment)
    : config_(std::move(config)),
      endpoint_(postHogBatchEndpoint(config_.host)),
      http_(environment.http ? std::move(environment.http)
                             : lumar::createPlatformHttpClient(lumar::NetworkConfig::DEFAULT,
                                                              lumar::HttpClientFactory::defaultJson())),
      wallClock_(environment.wallClock ? *environment.wallClock : platform::systemWallClock()),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, std::move(environment.dispatcher),
                                     std::move(environment.timerClock))),
      optedOut_(config_.optOut),
      anonymousId_(lumar::newFlowId()) {
  if (platform::isBlank(config_.apiKey))
    throw AnalyticsConfigurationError("The analytics project key is blank.");
  // A zero maxBatchSize would make flushBatches take nothing and return as if the queue were
  // empty, and a zero maxQueueSize would discard each event as it was added.
  if (config_.flushAt == 0 || config_.maxBatchSize == 0 || config_.maxQueueSize == 0)
    throw AnalyticsConfigurationError("The analytics batch sizes must be at least 1.");
  // A zero or negative interval turns the timer off, leaving the flushAt threshold, flush and
  // close to send events. The loop has no exit of its own and runs until close cancels scope_.
  if (config_.flushInterval > std::chrono::nanoseconds::zero()) {
    scope_.launch([this] {
      for (;;) {
        platform::delay(config_.flushInterval);
        flushInBackground();
      }
    });
  }
}

PostHogCaptureClient::~PostHogCaptureClient() {
  try {
    close();
  } catch (...) {
    // Quitting goes on whatever became of the last batch.
  }
}

void PostHogCaptureClient::capture(const std::string& event, const lumar::AnalyticsProperties& properties) {
  enqueue(event, properties);
}

void PostHogCaptureClient::screen(const std::string& title, const lumar::AnalyticsProperties& properties) {
  auto withName = properties.is_object() ? properties : lumar::AnalyticsProperties::object();
  withName["$screen_name"] = title;
  enqueue("$screen", std::move(withName));
}

namespace {

// Works on a copy, in which the error's own keys replace any of the same name from the caller.
// Properties that aren't an object give way to an empty one, since keys can't be set on, say, an
// array.
lumar::AnalyticsProperties withErrorObject(const PostHogErrorObject& error, const lumar::AnalyticsProperties& properties) {
  auto withError = properties.is_object() ? properties : lumar::AnalyticsProperties::object();
  withError["$exception_level"] = error.handled ? "error" : "fatal";
  withError["$exception_list"] = lumar::AnalyticsValue::array({{
      {"type", error.domain},
      {"value", error.description},
      {"code", error.code},
      {"mechanism", {{"type", "generic"}, {"handled", error.handled}, {"synthetic", false}}},
  }});
  return withError;
}

}  // namespace

void PostHogCaptureClient::captureError(const PostHogErrorObject& error, const lumar::AnalyticsProperties& properties) {
  enqueue("$exception", withErrorObject(error, properties));
}

// Bypasses the queue and sends a batch of one on the caller's thread of control, within
// closeFlushTimeout. The event is not kept if the send fails. The lock ends before the request, so
// other callers can still queue events meanwhile.
void PostHogCaptureClient::sendErrorNow(const PostHogErrorObject& error, const lumar::AnalyticsProperties& properties) {
  std::vector<lumar::AnalyticsProperties> batch;
  {
    std::lock_guard lock(mutex_);
    if (optedOut_) return;
    batch.push_back(eventLocked("$exception", withErrorObject(error, properties)));
  }
  try {
    platform::withNonCancellable([&] { send(batch, config_.closeFlushTimeout); });
  } catch (...) {
    // The process is ending; there is no one left to tell.
  }
}

void PostHogCaptureClient::identify(const std::string& distinctId) {
  if (platform::isBlank(distinctId)) return;
  std::lock_guard lock(mutex_);
  if (optedOut_ || closed_ || identifiedId_ == distinctId) return;
  // Set before the event is built, so that $identify carries the new id as distinct_id and the
  // anonymous one as $anon_distinct_id, which ties the two together. Repeating the current id
  // queues nothing.
  identifiedId_ = distinctId;
  auto properties = lumar::AnalyticsProperties::object();
  properties["$anon_distinct_id"] = anonymousId_;
  enqueueLocked("$identify", std::move(properties));
}

// Events already queued keep the identity they were stamped with; only later ones get the new
// anonymous id.
void PostHogCaptureClient::reset() {
  std::lock_guard lock(mutex_);
  identifiedId_.reset();
  anonymousId_ = lumar::newFlowId();
}

void PostHogCaptureClient::optIn() {
  std::lock_guard lock(mutex_);
  optedOut_ = false;
}

void PostHogCaptureClient::optOut() {
  std::lock_guard lock(mutex_);
  if (optedOut_) return;
  optedOut_ = true;
  // Lets a flush in progress notice an opt-out even when optIn has followed before its request
  // returns and optedOut_ is false again.
  ++optOutGeneration_;
  queue_.clear();
}

bool PostHogCaptureClient::isOptedOut() const {
  std::lock_guard lock(mutex_);
  return optedOut_;
}

std::string PostHogCaptureClient::distinctId() const {
  std::lock_guard lock(mutex_);
  return identifiedId_.value_or(anonymousId_);
}

std::size_t PostHogCaptureClient::queuedEvents() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void PostHogCaptureClient::enqueue(const std::string& event, lumar::AnalyticsProperties properties) {
  std::lock_guard lock(mutex_);
  enqueueLocked(event, std::move(properties));
}

void PostHogCaptureClient::enqueueLocked(const std::string& event, lumar::AnalyticsProperties properties) {
  if (optedOut_ || closed_) return;
  queue_.push_back(eventLocked(event, std::move(properties)));
  while (queue_.size() > config_.maxQueueSize) queue_.pop_front();
  // The flag keeps a burst from launching a flush per event: with flushAt 20, the 20th event
  // launches one and the 21st does not while that one waits to start. It is cleared before the
  // flush begins, so events arriving during a long request can ask for another.
  if (queue_.size() >= config_.flushAt && !backgroundFlushPending_) {
    backgroundFlushPending_ = true;
    scope_.launch([this] {
      {
        std::lock_guard pending(mutex_);
        backgroundFlushPending_ = false;
      }
      flushInBackground();
    });
  }
}

// Time and uuid are fixed here, not at sending, so an event that is put back and sent again keeps
// both.
lumar::AnalyticsProperties PostHogCaptureClient::eventLocked(const std::string& event,
                                                            lumar::AnalyticsProperties properties) const {
  if (!properties.is_object()) properties = lumar::AnalyticsProperties::object();
  properties["distinct_id"] = identifiedId_.value_or(anonymousId_);
  return {
      {"event", event},
      {"properties", std::move(properties)},
      {"timestamp", platform::formatInstant(wallClock_.now())},
      {"uuid", lumar::newFlowId()},
  };
}

void PostHogCaptureClient::flush() { flushBatches(std::nullopt); }

void PostHogCaptureClient::close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Set before anything is cancelled, so no new event can enter the queue or launch work on the
    // scope while it winds down. A second call returns at once, which lets the destructor follow
    // an explicit close.
    closed_ = true;
  }
  scope_.cancel("The analytics client was closed");
  platform::withNonCancellable([this] {
    // Background work must have ended before the last flush, which runs outside the cancelled
    // scope. The timeout applies to each request, so several batches may take several times as
    // long.
    scope_.join();
    try {
      flushBatches(config_.closeFlushTimeout);
    } catch (const std::exception& error) {
      lumar::logWarning(kTag, fmt::format("The last analytics events were not sent: {}", error.what()));
    }
  });
}

void PostHogCaptureClient::flushInBackground() {
  try {
    flushBatches(std::nullopt);
  } catch (...) {
    // Cancellation has to pass through, or the timer loop would carry on after close. Ordinary
    // failures are logged and swallowed so that one bad send doesn't end the loop.
    platform::rethrowIfCancelled();
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;
    lumar::logError(kTag, "Sending analytics events failed", error);
  }
}

// Sends batch after batch until the queue is empty, the user has opted out or a batch must be
// kept. Stopping on KEEP avoids an endless retry of the batch just put back.
void PostHogCaptureClient::flushBatches(std::optional<std::chrono::milliseconds> requestTimeout) {
  sending_.withLock([&] {
    for (;;) {
      std::vector<lumar::AnalyticsProperties> batch;
      std::uint64_t generation = 0;
      {
        std::lock_guard lock(mutex_);
        if (optedOut_) return;
        while (!queue_.empty() && batch.size() < config_.maxBatchSize) {
          batch.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
        generation = optOutGeneration_;
      }
      if (batch.empty()) return;

      auto putBack = [&] {
        std::lock_guard lock(mutex_);
        // Opting out while the batch was away forgets it like the rest of the queue.
        if (optedOut_ || generation != optOutGeneration_) return;
        // Going backwards restores the order: with a and b returned to a queue holding c, b is
        // pushed first, then a, giving a, b, c. If the limit is 2, the oldest, a, is then dropped.
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
        while (queue_.size() > config_.maxQueueSize) queue_.pop_front();
      };
      SendResult result;
      try {
        result = send(batch, requestTimeout);
      } catch (...) {
        putBack();
        throw;
      }
      if (result == SendResult::KEEP) {
        putBack();
        return;
      }
    }
  });
}

PostHogCaptureClient::SendResult PostHogCaptureClient::send(const std::vector<lumar::AnalyticsProperties>& batch,
                                                            std::optional<std::chrono::milliseconds> requestTimeout) {
  lumar::AnalyticsProperties body = {
      {"api_key", config_.apiKey},
      {"batch", batch},
      {"sent_at", platform::formatInstant(wallClock_.now())},
  };
  platform::HttpRequest request;
  request.method = "POST";
  request.url = endpoint_;
  request.headers.emplace_back("Content-Type", "application/json");
  // Invalid UTF-8 in a property is replaced; the default handler would throw, and the batch would
  // be put back and fail again on every flush.
  request.body = body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  if (requestTimeout) request.requestTimeout = std::optional<std::chrono::milliseconds>(*requestTimeout);

  platform::HttpResponse response;
  try {
    response = http_->execute(std::move(request));
  } catch (const platform::IoError& error) {
    lumar::logWarning(kTag, fmt::format("Analytics events kept for later: {}", error.what()));
    return SendResult::KEEP;
  }
  if (response.status >= 200 && response.status < 300) return SendResult::SENT;
  // These answers may pass with time, so a 503 keeps the batch. Any other status outside 2xx, such
  // as 400, drops it, so that it can't block the events behind it.
  if (response.status == 408 || response.status == 429 || response.status >= 500) {
    lumar::logWarning(kTag, fmt::format("Analytics events kept for later: the host answered {}", response.status));
    return SendResult::KEEP;
  }
  lumar::logWarning(kTag, fmt::format("{} analytics events dropped: the host refused them with {}", batch.size(),
                                      response.status));
  return SendResult::DROPPED;
}

}  // namespace vorla::app
