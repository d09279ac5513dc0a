/*
 * Drives the loopback server through a real HTTP client and checks both what the client receives
 * and what the server logs. Handlers set with `route` give the normal answers, while a script set
 * for the same method and path takes over until it is cleared, and can fail, drop or hold a
 * request. The hold test runs two requests at once in a scope and needs a fixed order: wait until
 * both are held, check what has arrived, then release.
 */
#include "testing/loopback/loopback_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"

namespace vorla::localservices::loopback_server_test {
namespace {

using namespace std::chrono_literals;

// Each call builds a new client, so no client state carries over between requests. The two headers
// are sent every time, for the log checks to find.
platform::HttpResponse get(LoopbackServer& server, const std::string& path, std::string method = "GET",
                           std::optional<std::string> body = std::nullopt) {
  platform::HttpClient client(platform::HttpClientConfig{.requestTimeout = 20s});
  platform::HttpRequest request;
  request.method = std::move(method);
  request.url = server.origin() + path;
  request.headers = {{"X-One", "1"}, {"X-Two", "2"}};
  request.body = std::move(body);
  return client.execute(std::move(request));
}

TEST(LoopbackServer, AnswersFromHandlersAndScriptsAndLogsEveryRequest) {
  LoopbackServer server;
  server.route("POST", "/echo", [](const LoggedRequest& request) {
    return Reply{201, "got " + request.body, "text/plain", {{"X-Reply", "yes"}}};
  });
  // The route is registered as "/echo" alone, so this also shows that the query takes no part in
  // matching.
  auto echoed = get(server, "/echo?a=1&b=2", "POST", "hello");
  EXPECT_EQ(echoed.status, 201);
  EXPECT_EQ(echoed.body, "got hello");
  EXPECT_EQ(echoed.header("X-Reply"), "yes");

  // The handler stays registered under the script, which is why 201 comes back after clearScript.
  server.script("POST", "/echo", RouteScript{Reply{418, "scripted"}});
  EXPECT_EQ(get(server, "/echo", "POST", "").status, 418);
  server.clearScript("POST", "/echo");
  EXPECT_EQ(get(server, "/echo", "POST", "").status, 201);
  EXPECT_EQ(get(server, "/unknown").status, 404);

  // Three requests went to this path: the handler's, the scripted one and the one after clearing.
  // The 404 for "/unknown" is not among them.
  auto logged = server.requests("/echo");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].body, "hello");
  EXPECT_EQ(logged[0].queryValue("b"), "2");
  // Sent as "X-Two" and looked up in lower case: header names match whatever their case.
  EXPECT_EQ(logged[0].header("x-two"), "2");
}

TEST(LoopbackServer, FailsTheFirstRequestsThenFollowsTheScript) {
  LoopbackServer server;
  // With failTimes = 2, requests one and two get 503 and the third gets the reply.
  server.script("GET", "/flaky", RouteScript{.reply = Reply{200, "ok"}, .failTimes = 2, .failStatus = 503});
  EXPECT_EQ(get(server, "/flaky").status, 503);
  EXPECT_EQ(get(server, "/flaky").status, 503);
  EXPECT_EQ(get(server, "/flaky").body, "ok");

  // Setting a script again starts a new count. A failStatus of 0 gives the client no status at all
  // but an IoError. A client that retried by itself would use up the single failure and hide it,
  // so the throw also shows that it does not.
  server.script("GET", "/flaky", RouteScript{.reply = Reply{200, "ok"}, .failTimes = 1, .failStatus = 0});
  EXPECT_THROW(get(server, "/flaky"), platform::IoError);
  EXPECT_EQ(get(server, "/flaky").body, "ok");
}

TEST(LoopbackServer, DropsTheConnectionWithoutAReply) {
  for (auto transport : {LoopbackServer::Transport::Plain, LoopbackServer::Transport::Tls}) {
    LoopbackServer server(transport);
    server.script("GET", "/drop", RouteScript{.drop = true});
    platform::HttpClient client(platform::HttpClientConfig{.requestTimeout = 20s});
    platform::HttpRequest request;
    request.url = server.origin() + "/drop";
    EXPECT_THROW(client.execute(request), platform::IoError);
  }
}

TEST(LoopbackServer, HoldsBeforeTheHeadersAndInTheMiddleOfTheBodyUntilReleased) {
  LoopbackServer server;
  server.script("GET", "/before", RouteScript{.reply = Reply{200, "late"}, .hold = Hold::BeforeHeaders});
  // Of the ten bytes, "0123" goes out before the hold and "456789" after the release.
  server.script("GET", "/middle", RouteScript{.reply = Reply{200, "0123456789"}, .hold = Hold::MidBody, .holdAfterBytes = 4});
  auto scope = platform::Scope::create();
  auto before = scope.async([&] { return get(server, "/before").body; });
  // Carries the first bytes out of the job while the job itself is still waiting for the rest.
  std::promise<std::string> firstPart;
  auto middle = scope.async([&] {
    platform::HttpClient client(platform::HttpClientConfig{.requestTimeout = 20s});
    platform::HttpRequest request;
    request.url = server.origin() + "/middle";
    auto stream = client.open(request);
    std::string first;
    while (first.size() < 4) first += stream->read().value_or("");
    // Must come before readAll, which cannot return until the server is released; set later, the
    // promise would never be ready in time for the checks below.
    firstPart.set_value(first);
    return first + stream->readAll();
  });
  // Both requests have to be at their hold before the checks mean anything; otherwise an
  // unfinished job might just not have started.
  ASSERT_TRUE(server.waitHeld(2));
  // The first bytes arrive while the rest is held.
  auto first = firstPart.get_future();
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  // Exactly four bytes, although the read loop would accept more, since the server has sent no
  // others yet.
  EXPECT_EQ(first.get(), "0123");
  EXPECT_FALSE(before.isCompleted());
  EXPECT_FALSE(middle.isCompleted());
  // One call frees both holds, whichever point they stopped at.
  server.release();
  EXPECT_EQ(before.await(), "late");
  EXPECT_EQ(middle.await(), "0123456789");
}

}  // namespace
}  // namespace vorla::localservices::loopback_server_test
