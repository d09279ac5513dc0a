/*
 * Plays the desktop's side of a D-Bus session for tests: it takes notification calls and records
 * them, and separately listens to launcher badge signals. Each class runs its own bus connection
 * on an event loop thread, whose handlers fill lists under a mutex and wake the waiting test.
 * Tests read copies of those lists or wait for a count. A Notify is recorded before it is
 * answered, and its answer can be put aside and sent later from the test's thread.
 */
#include "testing/sessionbus/fake_notification_server.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace vorla::localservices {

namespace {

// The types are tried one by one, because a variant gives its value only as the type it holds. Any
// other type becomes its D-Bus signature in brackets, such as "(d)" for a double.
std::string hintText(const sdbus::Variant& value) {
  if (value.containsValueOfType<std::string>()) return value.get<std::string>();
  if (value.containsValueOfType<bool>()) return value.get<bool>() ? "true" : "false";
  if (value.containsValueOfType<std::uint8_t>()) return std::to_string(value.get<std::uint8_t>());
  if (value.containsValueOfType<std::int32_t>()) return std::to_string(value.get<std::int32_t>());
  if (value.containsValueOfType<std::uint32_t>()) return std::to_string(value.get<std::uint32_t>());
  if (value.containsValueOfType<std::int64_t>()) return std::to_string(value.get<std::int64_t>());
  return "(" + std::string(value.peekValueType()) + ")";
}

}  // namespace

// A reply still owed to a caller, with the id that was settled when its post came in.
struct FakeNotificationServer::HeldAnswer {
  sdbus::Result<std::uint32_t> result;
  std::uint32_t id = 0;
};

FakeNotificationServer::FakeNotificationServer(const std::string& address)
    : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
  connection_->requestName(kName);
  object_ = sdbus::createObject(*connection_, kPath);
  // Taking the Result as its first parameter makes this an asynchronous method: the handler may
  // return without replying, which is what lets an answer be held.
  object_->registerMethod("Notify")
      .onInterface(kInterface)
      .implementedAs([this](sdbus::Result<std::uint32_t>&& result, const std::string& appName,
                            const std::uint32_t& replacesId, const std::string& /*icon*/, const std::string& summary,
                            const std::string& body, const std::vector<std::string>& actions,
                            const std::map<std::string, sdbus::Variant>& hints, const std::int32_t& expireTimeout) {
        NotificationPosted post{0, appName, replacesId, summary, body, actions, {}, expireTimeout};
        for (const auto& [key, value] : hints) post.hints[key] = hintText(value);
        {
          std::lock_guard lock(mutex_);
          // A replacement keeps the id it names and uses up no new one: a first post gets 1, a
          // post replacing 1 gets 1 again, and the next new post gets 2. Zero means no
          // replacement, so ids start at 1.
          post.id = replacesId != 0 ? replacesId : nextId_++;
          // A replacement is appended as a post of its own; the earlier record stays as it was.
          posts_.push_back(post);
          changed_.notify_all();
          if (isHoldingAnswers_) {
            // The result is moved away here, so the handler has to return before the reply below.
            heldAnswers_.push_back({std::move(result), post.id});
            return;
          }
        }
        // Sent after the lock is released, and after waiting tests were woken: awaitPosts can
        // return before the caller has its id.
        result.returnResults(post.id);
      });
  object_->registerMethod("CloseNotification").onInterface(kInterface).implementedAs([this](const std::uint32_t& id) {
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      closes_.push_back(id);
      // Posts are not removed when closed, so an id stays known and a repeated close is signalled
      // again.
      known = std::any_of(posts_.begin(), posts_.end(), [id](const NotificationPosted& p) { return p.id == id; });
      changed_.notify_all();
    }
    // 3: closed by a call to CloseNotification.
    if (known) object_->emitSignal("NotificationClosed").onInterface(kInterface).withArguments(id, std::uint32_t{3});
  });
  object_->registerMethod("GetCapabilities").onInterface(kInterface).implementedAs([] {
    return std::vector<std::string>{"actions", "body", "persistence"};
  });
  object_->registerMethod("GetServerInformation").onInterface(kInterface).implementedAs([] {
    return std::make_tuple(std::string("fake"), std::string("vorla"), std::string("1"), std::string("1.2"));
  });
  object_->registerSignal("NotificationClosed").onInterface(kInterface).withParameters<std::uint32_t, std::uint32_t>();
  object_->registerSignal("ActionInvoked").onInterface(kInterface).withParameters<std::uint32_t, std::string>();
  object_->finishRegistration();
  // Started last: a call that arrives once the name is owned waits on the connection until the
  // methods are registered.
  connection_->enterEventLoopAsync();
}

// Ends the loop thread before the members go; the lists and the mutex are destroyed ahead of the
// connection, and a handler still running would use them.
FakeNotificationServer::~FakeNotificationServer() { connection_->leaveEventLoop(); }

std::vector<NotificationPosted> FakeNotificationServer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

std::vector<std::uint32_t> FakeNotificationServer::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

bool FakeNotificationServer::awaitPosts(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // True at once when enough posts are already there, so a post made before the call is not
  // missed; false if the bound passes first.
  return changed_.wait_for(lock, bound, [&] { return posts_.size() >= count; });
}

bool FakeNotificationServer::awaitCloses(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return closes_.size() >= count; });
}

void FakeNotificationServer::invokeAction(std::uint32_t id, const std::string& action) {
  object_->emitSignal("ActionInvoked").onInterface(kInterface).withArguments(id, action);
}

void FakeNotificationServer::sendClosed(std::uint32_t id, std::uint32_t reason) {
  // Leaves closes_ alone, which lists the CloseNotification calls received, not the signals sent.
  object_->emitSignal("NotificationClosed").onInterface(kInterface).withArguments(id, reason);
}

void FakeNotificationServer::holdAnswers() {
  std::lock_guard lock(mutex_);
  isHoldingAnswers_ = true;
}

void FakeNotificationServer::releaseAnswers() {
  // Sent outside the lock (the bus takes its own, which a Notify holds as it takes this one),
  // and still in order: a Notify that comes meanwhile is held until those before it are sent.
  for (;;) {
    std::vector<HeldAnswer> batch;
    {
      std::lock_guard lock(mutex_);
      if (heldAnswers_.empty()) {
        // Holding ends only when the list is found empty under the lock. With A and B held and C
        // arriving while they are sent, C joins the list, goes out in the second round, and the
        // third round ends the holding.
        isHoldingAnswers_ = false;
        return;
      }
      batch = std::exchange(heldAnswers_, {});
    }
    for (const auto& answer : batch) answer.result.returnResults(answer.id);
  }
}

LauncherEntryListener::LauncherEntryListener(const std::string& address)
    : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
  // From any sender: the dock hears every application's entry.
  connection_->addMatch(
      "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'",
      [this](sdbus::Message& message) {
        std::string uri;
        std::map<std::string, sdbus::Variant> properties;
        // The values have to be read in the signal's own order: the URI first, then the property
        // map.
        message >> uri >> properties;
        LauncherEntryUpdate update{uri, std::nullopt, std::nullopt};
        // A property that is absent or of another type leaves the field empty, so a test can tell
        // a missing count from a count of 0.
        if (auto it = properties.find("count"); it != properties.end() && it->second.containsValueOfType<std::int64_t>())
          update.count = it->second.get<std::int64_t>();
        if (auto it = properties.find("count-visible");
            it != properties.end() && it->second.containsValueOfType<bool>())
          update.countVisible = it->second.get<bool>();
        std::lock_guard lock(mutex_);
        updates_.push_back(update);
        changed_.notify_all();
      },
      sdbus::floating_slot);
  // Started once the match is in place, so the handler is known before any signal is processed.
  connection_->enterEventLoopAsync();
}

LauncherEntryListener::~LauncherEntryListener() { connection_->leaveEventLoop(); }

std::vector<LauncherEntryUpdate> LauncherEntryListener::updates() const {
  std::lock_guard lock(mutex_);
  return updates_;
}

bool LauncherEntryListener::awaitUpdates(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return updates_.size() >= count; });
}

}  // namespace vorla::localservices
