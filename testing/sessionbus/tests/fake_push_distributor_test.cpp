// The distributor stand-in's HTTP endpoints: a registration that asks for one gets a URL on
// 127.0.0.1, and each POST to it reaches the registering connector as a Message.
#include "testing/sessionbus/fake_push_distributor.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dbus/private_bus.hpp"

namespace vorla::localservices::fake_push_distributor_test {
namespace {

using namespace std::chrono_literals;

// A connector that records NewEndpoint and Message.
class Connector {
 public:
  // The name is taken and the handlers are registered before the event loop starts, so no call
  // arrives at an object that is only partly set up.
  Connector(const std::string& address, const std::string& name)
      : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
    connection_->requestName(name);
    object_ = sdbus::createObject(*connection_, "/org/unifiedpush/Connector");
    object_->registerMethod("NewEndpoint")
        .onInterface("org.unifiedpush.Connector1")
        .implementedAs([this](const std::string& token, const std::string& endpoint) {
          record("endpoint " + token + " " + endpoint);
        });
    object_->registerMethod("Message")
        .onInterface("org.unifiedpush.Connector1")
        .implementedAs([this](const std::string& token, const std::vector<std::uint8_t>& message, const std::string&) {
          record("message " + token + " " + std::string(message.begin(), message.end()));
        });
    // The empty handler lets the call succeed without recording an event, which would shift the
    // counts and indexes the test uses.
    object_->registerMethod("Unregistered").onInterface("org.unifiedpush.Connector1").implementedAs([](const std::string&) {});
    object_->finishRegistration();
    connection_->enterEventLoopAsync();
  }
  // Handlers run on the loop's thread and use the mutex, the condition variable and the event
  // list. Those members are destroyed first, so the loop has to end before that.
  ~Connector() { connection_->leaveEventLoop(); }
  // `count` is the total since construction, not the number of new events: await(3) returns at
  // once if three are already recorded, and gives false after ten seconds without them.
  bool await(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
  }
  // Returns a copy, so a caller can index it without the lock while the loop's thread goes on
  // appending.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  sdbus::IConnection& connection() { return *connection_; }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Declared before the object so that it is destroyed after it; the object is built on this
  // connection.
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST(FakePushDistributorThreads, PostsToARegistrationsEndpointBecomeMessages) {
  platform::PrivateSessionBus bus;
  PushRegisterAnswer answer;
  answer.httpEndpoint = true;
  FakePushDistributor distributor(bus.address(), {answer});
  Connector connector(bus.address(), "ai.example.Connector");
  // The distributor above was given no name, so this destination relies on its default one.
  auto proxy = sdbus::createProxy(connector.connection(), "org.unifiedpush.Distributor.fake", FakePushDistributor::kPath);
  std::string result, reason;
  proxy->callMethod("Register")
      .onInterface(FakePushDistributor::kInterface)
      .withArguments(std::string("ai.example.Connector"), std::string("tok"), std::string("test"))
      .storeResultsTo(result, reason);
  EXPECT_EQ(result, "REGISTRATION_SUCCEEDED");
  ASSERT_TRUE(connector.await(1));
  const std::string event = connector.events().front();
  const std::string prefix = "endpoint tok http://127.0.0.1:";
  // rfind with position 0 can match only at the start, which makes this a "starts with" check that
  // leaves the port open.
  ASSERT_EQ(event.rfind(prefix, 0), 0u) << event;
  const std::string url = event.substr(std::string("endpoint tok ").size());
  const auto slash = url.find('/', 7);
  httplib::Client client(url.substr(0, slash));
  for (const char* body : {"{\"title\":\"one\"}", "{\"title\":\"two\"}"}) {
    const auto response = client.Post(url.substr(slash).c_str(), body, "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);
  }
  // Three is the endpoint event plus the two messages, so the messages sit at indexes 1 and 2 in
  // the order they were posted.
  ASSERT_TRUE(connector.await(3));
  EXPECT_EQ(connector.events()[1], "message tok {\"title\":\"one\"}");
  EXPECT_EQ(connector.events()[2], "message tok {\"title\":\"two\"}");
  EXPECT_FALSE(client.Post("/push/other", "x", "text/plain")->status == 201) << "only the registration's path";
}

}  // namespace
}  // namespace vorla::localservices::fake_push_distributor_test
