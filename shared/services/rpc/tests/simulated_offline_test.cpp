// The simulated-offline hook on a configuration and on a built client.
#include <gtest/gtest.h>

#include <atomic>

#include "shared/services/rpc/simulated_offline.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"

namespace vorla::services::simulated_offline_test {
namespace {

using platform::OrderedJson;

// Both tests flip one switch and compare two counts: requests that reached the backend and
// requests that reached an earlier hook.
class SimulatedOfflineTest : public testing::Test, public testing_support::RpcFixture {
 protected:
  SimulatedOfflineTest() {
    backend.procedure("echo", [](const localservices::BackendCall&) { return localservices::Reply{200, "{}"}; });
  }
  std::size_t sent() { return backend.server().requests("/rest/v1/rpc/echo").size(); }
  // Only an IoError becomes text; another exception type escapes and fails the test.
  std::string failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const platform::IoError& e) {
      return e.what();
    }
    return "no failure";
  }

  std::atomic<bool> offline{false};
};

TEST_F(SimulatedOfflineTest, ABuiltClientFailsWhileSwitchedOnAndTheServerSeesNothing) {
  std::atomic<int> earlier{0};
  http->addPreSendHook({"Counting", [&](platform::HttpRequest&) { ++earlier; }});
  // Added after the client was built and behind the counting hook, so a refused request is still
  // counted first.
  failWhileOffline(*http, [this] { return offline.load(); });
  SupabaseAppRpc rpc([this] { return http; }, supabase, backend.url(), backend.publishableKey());
  const auto call = [&] { rpc.call(rpc_binding::Account{accountId}, "echo", OrderedJson::object()); };

  offline = true;
  EXPECT_EQ(failureOf(call), "No connection");
  // This is a second refused call: with the one above and the later successful one, the counting
  // hook reaches 3 while the backend sees 1.
  EXPECT_THROW(call(), SimulatedOfflineException);
  EXPECT_EQ(sent(), 0u);

  offline = false;
  call();
  EXPECT_EQ(sent(), 1u);
  // The hook added before the offline one ran on every request, never displaced.
  EXPECT_EQ(earlier.load(), 3);
}

TEST_F(SimulatedOfflineTest, AConfigurationKeepsItsEarlierHooksAndReadsTheSwitchPerRequest) {
  std::atomic<int> earlier{0};
  platform::HttpClientConfig config;
  config.preSendHooks.push_back({"Counting", [&](platform::HttpRequest&) { ++earlier; }});
  failWhileOffline(config, [this] { return offline.load(); });
  // The offline hook is appended, so the counting hook keeps index 0 and runs first.
  ASSERT_EQ(config.preSendHooks.size(), 2u);
  EXPECT_EQ(config.preSendHooks[1].name, "SimulatedOffline");
  platform::HttpClient client(config);

  const std::string url = backend.url() + "/rest/v1/rpc/echo";
  // The switch is flipped only after the client was built from the configuration, which shows that
  // the predicate is evaluated for each request and not at construction.
  offline = true;
  EXPECT_EQ(failureOf([&] { client.execute({.method = "POST", .url = url, .body = "{}"}); }), "No connection");
  EXPECT_EQ(sent(), 0u);
  offline = false;
  client.execute({.method = "POST", .url = url, .body = "{}"});
  EXPECT_EQ(sent(), 1u);
  // One refused request plus one that was sent.
  EXPECT_EQ(earlier.load(), 2);
}

}  // namespace
}  // namespace vorla::services::simulated_offline_test
