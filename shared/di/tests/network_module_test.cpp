// The network module over a test container: the simulation reaches the shared HTTP client
// only once the unqualified client has been asked for, and follows the switch per request.
#include "shared/di/network_module.hpp"

#include <gtest/gtest.h>

#include "platform/http/http_client.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/di/lumar_module.hpp"
#include "testing/loopback/loopback_server.hpp"

namespace vorla::di::network_module_test {
namespace {

using platform::Container;

// Starts a container from the Lumar module and the network module, then sends real requests to a
// loopback server to see whether simulated offline is in force. Each test picks the container's
// properties and resolves the clients in a chosen order, because that order decides when the
// shared client gets its hook. The outcome is read twice: from the text ping returns and from the
// server's own request log.
class NetworkModule : public testing::Test {
 protected:
  NetworkModule() {
    server.route("GET", "/ping", [](const localservices::LoggedRequest&) { return localservices::Reply{200, "{}"}; });
  }
  std::shared_ptr<Container> containerWith(Container::Properties properties) {
    return Container::create(
        {lumar::lumarModule(lumar::NetworkConfig::DEFAULT, lumar::HttpClientFactory::defaultJson()), networkModule()},
        std::move(properties));
  }
  // Folds the outcome into one string: "sent" when execute returns, the error's message on an
  // IoError. Any other exception escapes and fails the test.
  std::string ping(platform::HttpClient& client) {
    try {
      client.execute({.method = "GET", .url = server.origin() + "/ping"});
      return "sent";
    } catch (const platform::IoError& e) {
      return e.what();
    }
  }

  localservices::LoopbackServer server;
};

TEST_F(NetworkModule, TheDefaultClientIsCutOffOnlyOnceTheUnqualifiedOneWasAskedFor) {
  auto container = containerWith({{SIMULATE_OFFLINE_PROPERTY, "true"}});
  auto status = container->get<inference::INetworkStatusRepo>();
  EXPECT_FALSE(status->isOnline().value());
  // Resolved before the unqualified client on purpose; the other order would put the hook in place
  // before the first ping.
  auto qualified = container->get<platform::HttpClient>(lumar::LumarQualifiers::DefaultHttpClient);
  EXPECT_EQ(ping(*qualified), "sent");

  auto unqualified = container->get<platform::HttpClient>();
  // The same object, now with the hook: compared by owner, as every alias is.
  EXPECT_FALSE(unqualified.owner_before(qualified));
  EXPECT_FALSE(qualified.owner_before(unqualified));
  EXPECT_EQ(ping(*qualified), "No connection");
  EXPECT_EQ(ping(*unqualified), "No connection");
  // Three pings so far but one logged request: the two refused ones never reached the server.
  EXPECT_EQ(server.requests("/ping").size(), 1u);

  status->simulateOffline(false);
  EXPECT_EQ(ping(*unqualified), "sent");
  status->simulateOffline(true);
  EXPECT_EQ(ping(*unqualified), "No connection");
  // One request from before the hook plus one while the switch was off.
  EXPECT_EQ(server.requests("/ping").size(), 2u);
}

TEST_F(NetworkModule, WithoutThePropertyNothingIsSimulated) {
  auto container = containerWith({});
  auto status = container->get<inference::INetworkStatusRepo>();
  EXPECT_FALSE(status->isSimulatingOffline().value());
  status->update(true);
  EXPECT_TRUE(status->isOnline().value());
  EXPECT_EQ(ping(*container->get<platform::HttpClient>()), "sent");
}

}  // namespace
}  // namespace vorla::di::network_module_test
