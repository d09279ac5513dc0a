// The connectors client against the connectors function's stand-in: one exchange per call,
// the envelope read before the status, the request bodies and headers as the function reads
// them, and the check of an authorization address.

#include "shared/connectors/connectors_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/core/values.hpp"
#include "shared/services/rpc/simulated_offline.hpp"
#include "testing/connectors/connectors_stand_in.hpp"

namespace vorla::connectors::connectors_service_test {
namespace {

using namespace std::chrono_literals;
using localservices::ConnectorsStandIn;
using services::WebToolException;
using ::testing::ElementsAre;

constexpr const char* kConnectHost = "connect.vorla.test";

// Uses the id as the name too, so a catalogue search can be predicted from the id alone.
model::dto::Connector catalogueEntry(const std::string& id, bool authRequired = true, bool proactive = false) {
  model::dto::Connector c;
  c.id = id;
  c.name = id;
  c.description = "About " + id;
  c.permissions = "read";
  c.authRequired = authRequired;
  c.proactive = proactive;
  c.categories = {{"mail", "Mail"}};
  return c;
}

class ConnectorsServiceTest : public ::testing::Test {
 protected:
  ConnectorsServiceTest() {
    // The sink writes into this fixture's lines, so header logging can be checked. It takes the
    // lock because exchanges may run on other threads.
    http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{
        .requestTimeout = 20s,
        .logLevel = platform::HttpLogLevel::HEADERS,
        .logSink = [this](const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(line);
        }});
    token = backend.issueSession("ada@example.test")["access_token"].get<std::string>();
    accountId = *backend.userId("ada@example.test");
    // Three entries against a page size of 2 make the catalogue span two pages. Only weather needs
    // no authorization, and only gmail is proactive.
    standIn.setCatalogue({catalogueEntry("gmail", true, true), catalogueEntry("notion"), catalogueEntry("weather", false)});
  }
  // A request still being answered (a released hold) must not outlive the stand-in.
  ~ConnectorsServiceTest() override { backend.server().stop(); }

  // The platform name is given as "Linux" with a capital, so the header test can see it being
  // lowered.
  ConnectorsService service() {
    return ConnectorsService([this] { return http; }, backend.url() + kConnectorsFunctionPath,
                             [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; }, kConnectHost);
  }
  void answer(const std::string& action, int status, const std::string& body) {
    standIn.script(action, ConnectorsStandIn::ActionScript{.status = status, .body = body});
  }
  // Returns the exception so that its code or text can be checked. An exception of another type
  // passes through and fails the test; if none comes there is nothing to return, so it notes the
  // failure and throws.
  template <class E, class F>
  E failure(F call) {
    try {
      call();
    } catch (const E& e) {
      return e;
    }
    ADD_FAILURE() << "no failure of the expected type";
    throw std::logic_error("no failure");
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex);
    return lines;
  }
  // Needs at least one recorded call, since back() on an empty list is undefined.
  std::string lastBody() { return standIn.calls().back().body; }

  localservices::LocalBackend backend;
  ConnectorsStandIn standIn{backend, ConnectorsStandIn::Options{.connectHost = kConnectHost, .pageSize = 2}};
  std::mutex mutex;
  std::vector<std::string> lines;
  std::shared_ptr<platform::HttpClient> http;
  std::string token;
  std::string accountId;
};

TEST_F(ConnectorsServiceTest, TheEnvelopeIsReadBeforeTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string code;
    std::string message;
  };
  const std::string unavailable = "The service is temporarily unavailable. Please try again.";
  const std::string invalid = "The service returned an invalid response. Please try again.";
  // An error member wins over data and over status 200. Without a readable envelope the code is
  // invalid_response, and the status picks only the wording: 503 gives the unavailable text, 200
  // the invalid one. A readable envelope with no error gives http_error on 404, and a blank code
  // and message become edge_error with the unavailable text.
  const std::vector<Case> cases = {
      {200, R"({"data":{"connectors":[],"connections":[]},"error":{"code":"quota","message":"Over quota"}})", "quota",
       "Over quota"},
      {500, R"({"error":{"code":"feature_disabled","message":"Connectors are off"}})", "feature_disabled",
       "Connectors are off"},
      {503, "<html>Service Unavailable</html>", "invalid_response", unavailable},
      {200, "", "invalid_response", invalid},
      {200, R"({"data":[]})", "invalid_response", invalid},
      {404, "{}", "http_error", unavailable},
      {401, R"({"error":{"code":"  ","message":""}})", "edge_error", unavailable},
  };
  auto client = service();
  for (const auto& c : cases) {
    answer("list", c.status, c.body);
    auto e = failure<WebToolException>([&] { client.list(token); });
    EXPECT_EQ(e.code(), c.code) << c.status << " " << c.body;
    EXPECT_EQ(e.message(), c.message) << c.status << " " << c.body;
  }
}

TEST_F(ConnectorsServiceTest, TransportFailuresAndTheOfflineRefusalPassUnchanged) {
  // Atomic because the check may read it from the thread that carries out the request.
  std::atomic<bool> offline{true};
  services::failWhileOffline(*http, [&] { return offline.load(); });
  EXPECT_THROW(service().list(token), services::SimulatedOfflineException);
  EXPECT_TRUE(standIn.calls().empty());
  offline = false;

  ConnectorsService unreachable([this] { return http; }, "http://127.0.0.1:1" + std::string(kConnectorsFunctionPath),
                                [] { return services::WebToolAppInfo{}; }, kConnectHost);
  // WebToolException is caught first so that a wrapped transport failure is reported with its
  // code. Only an IoError counts as passing through unchanged.
  try {
    unreachable.list(token);
    ADD_FAILURE() << "no failure";
  } catch (const WebToolException& e) {
    ADD_FAILURE() << "a transport failure became " << e.code();
  } catch (const platform::IoError&) {
  }
}

TEST_F(ConnectorsServiceTest, OnlyCompleteAndDisconnectDoWithoutData) {
  auto client = service();
  // These names follow the client's methods. On the wire the capabilities call is
  // discovery_capabilities, which is why the scripting loop has a list of its own.
  for (const std::string action : {"list", "catalog", "detail", "connect", "capabilities", "set_proactive"}) {
    for (const std::string wire : {"list", "catalog", "detail", "connect", "discovery_capabilities", "set_proactive"})
      answer(wire, 200, "{}");
    // An envelope with neither data nor error is well formed, so the failure is an
    // invalid_argument for the absent value and not a WebToolException.
    auto e = failure<std::invalid_argument>([&] {
      if (action == "list") client.list(token);
      if (action == "catalog") client.catalog(token, "", "", "");
      if (action == "detail") client.detail(token, "gmail");
      if (action == "connect") client.connect(token, "gmail");
      if (action == "capabilities") client.capabilities(token);
      if (action == "set_proactive") client.setProactive(token, "c1", true);
    });
    EXPECT_STREQ(e.what(), "Required value was null.") << action;
  }

  // Data may be absent, null or an object with unknown members: these two actions return nothing,
  // so its content does not matter.
  for (const std::string body : {"{}", R"({"data":null})", R"({"data":{"anything":[1,2]}})"}) {
    answer("complete", 200, body);
    answer("disconnect", 200, body);
    EXPECT_NO_THROW(client.complete(token, "c1", "vorla://connectors/done")) << body;
    EXPECT_NO_THROW(client.disconnect(token, "c1")) << body;
  }
  // Data that is present must still be an object or null. A number, a string or an array makes the
  // envelope itself invalid.
  for (const std::string body : {R"({"data":5})", R"({"data":"done"})", R"({"data":[]})"}) {
    answer("complete", 200, body);
    answer("disconnect", 200, body);
    EXPECT_EQ(failure<WebToolException>([&] { client.complete(token, "c1", "u"); }).code(), "invalid_response") << body;
    EXPECT_EQ(failure<WebToolException>([&] { client.disconnect(token, "c1"); }).code(), "invalid_response") << body;
  }
}

TEST_F(ConnectorsServiceTest, RequestBodiesCarryExactlyTheirMembers) {
  auto client = service();
  // One object satisfies all five actions: connect reads noauth_gmail, which needs no address when
  // gmail is asked for, detail reads the id, name, description and permissions, and the others
  // ignore members they do not know.
  for (const std::string action : {"list", "complete", "detail", "connect", "disconnect"})
    answer(action, 200, R"({"data":{"connectionId":"noauth_gmail","id":"gmail","name":"G",)"
                        R"("description":"d","permissions":"p"}})");
  answer("set_proactive", 200, R"({"data":{"proactive":"off"}})");
  struct Case {
    std::function<void()> call;
    std::string body;
  };
  // Bodies are compared as text, so the order of members counts as well. Members an action does
  // not use are left out, but the catalogue's empty query, category and cursor are sent as "", and
  // enabled is sent when it is false.
  const std::vector<Case> cases = {
      {[&] { client.list(token); }, R"({"action":"list"})"},
      {[&] { client.complete(token, "c1", "vorla://connectors/done?code=1"); },
       R"({"action":"complete","connectionId":"c1","sessionUri":"vorla://connectors/done?code=1"})"},
      {[&] { client.catalog(token, "", "", ""); }, R"({"action":"catalog","query":"","category":"","cursor":""})"},
      {[&] { client.catalog(token, "g", "mail", "2"); }, R"({"action":"catalog","query":"g","category":"mail","cursor":"2"})"},
      {[&] { client.setProactive(token, "c1", false); }, R"({"action":"set_proactive","connectionId":"c1","enabled":false})"},
      {[&] { client.setProactive(token, "c1", true); }, R"({"action":"set_proactive","connectionId":"c1","enabled":true})"},
      {[&] { client.detail(token, "gmail"); }, R"({"action":"detail","connectorId":"gmail"})"},
      {[&] { client.connect(token, "gmail"); }, R"({"action":"connect","connectorId":"gmail"})"},
      {[&] { client.disconnect(token, "c1"); }, R"({"action":"disconnect","connectionId":"c1"})"},
      {[&] { client.capabilities(token); }, R"({"action":"discovery_capabilities"})"},
      {[&] { client.connections(token); }, R"({"action":"connection_capabilities"})"},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(c.call()) << c.body;
    EXPECT_EQ(lastBody(), c.body);
  }
}

TEST_F(ConnectorsServiceTest, HeadersGoInOrderWithTheLowerCasePlatformAndNoLoggedToken) {
  service().list(token);
  std::vector<std::string> names;
  for (const auto& line : log()) {
    // Request headers are logged as an arrow, the name, a colon and the value. For "->
    // Content-Type: ..." the colon is at 15, so 12 characters from position 3 give the name.
    if (line.rfind("-> ", 0) == 0) names.push_back(line.substr(3, line.find(':') - 3));
    // Checked on every line and not only on the Authorization one, so the token may not appear
    // anywhere else in the log either.
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  // One exchange was made, so the list holds each name once and the comparison also fixes the
  // order.
  EXPECT_THAT(names, ElementsAre("Content-Type", "X-Vorla-App-Version", "X-Vorla-App-Build", "X-Vorla-Platform",
                                 "Authorization"));
  // Reads the request as the server received it, because the log must hide the token that is
  // expected here in full.
  auto request = backend.server().requests(ConnectorsStandIn::kPath).back();
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-Vorla-App-Version"), "2.1");
  EXPECT_EQ(request.header("X-Vorla-App-Build"), "57");
  EXPECT_EQ(request.header("X-Vorla-Platform"), "linux");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + token);
  EXPECT_EQ(request.query.size(), 0u);
}

TEST_F(ConnectorsServiceTest, ConnectAcceptsOnlyPagesOfTheConnectHostOrTheNoAuthConnection) {
  auto client = service();
  auto answerConnect = [&](const std::string& data) { answer("connect", 200, R"({"data":)" + data + "}"); };
  // Covers a plain http scheme, a foreign host, the right host as the mere beginning of a longer
  // one, and user information before the host. An empty user, a bare @, is refused like a filled
  // one.
  for (const std::string url :
       {"http://connect.vorla.test/a", "https://other.test/a", "https://connect.vorla.test.other.test/a",
        "https://user@connect.vorla.test/a", "https://@connect.vorla.test/a", "https://user:pw@connect.vorla.test/a",
        "https://:pw@connect.vorla.test/a"}) {
    answerConnect(R"({"connectionId":"c1","url":")" + url + R"("})");
    EXPECT_STREQ(failure<std::invalid_argument>([&] { client.connect(token, "gmail"); }).what(), "Failed requirement.")
        << url;
  }
  // Port, path, query and fragment are free as long as scheme and host fit, and the address comes
  // back unchanged.
  for (const std::string url : {"https://connect.vorla.test", "https://connect.vorla.test:8443/p/a?x=1#f"}) {
    answerConnect(R"({"connectionId":"c1","url":")" + url + R"("})");
    EXPECT_EQ(client.connect(token, "gmail"), (model::dto::ConnectionAuthorization{"c1", url})) << url;
  }
  // A space makes the host unreadable. The test fixes only that the call fails, not the type of
  // the failure.
  answerConnect(R"({"connectionId":"c1","url":"https://exa mple/"})");
  EXPECT_THROW(client.connect(token, "gmail"), std::exception);

  answerConnect(R"({"connectionId":"noauth_gmail"})");
  EXPECT_EQ(client.connect(token, "gmail"), (model::dto::ConnectionAuthorization{"noauth_gmail", std::nullopt}));
  // Without an address the id must be exactly noauth_ followed by the requested connector. For
  // gmail that rules out another connector, the bare prefix, the id without the prefix and a
  // prefix in capitals.
  for (const std::string id : {"noauth_notion", "noauth_", "gmail", "NOAUTH_gmail"}) {
    answerConnect(R"({"connectionId":")" + id + R"("})");
    EXPECT_STREQ(failure<std::invalid_argument>([&] { client.connect(token, "gmail"); }).what(), "Failed requirement.")
        << id;
  }
}

TEST_F(ConnectorsServiceTest, ARoundTripThroughTheStandIn) {
  auto client = service();
  // The total counts the whole catalogue and not the page: 3 entries, 2 on this page, and the
  // cursor "2" leads to the remaining one, whose page has no further cursor.
  auto first = client.catalog(token, "", "", "");
  EXPECT_EQ(first.connectors.size(), 2u);
  EXPECT_EQ(first.total, 3);
  ASSERT_EQ(first.nextCursor, "2");
  auto second = client.catalog(token, "", "", *first.nextCursor);
  EXPECT_EQ(second.connectors.size(), 1u);
  EXPECT_EQ(second.nextCursor, std::nullopt);
  // The search ignores case, so "NOT" finds notion, and the category has to match too.
  EXPECT_EQ(client.catalog(token, "NOT", "mail", "").connectors.at(0).id, "notion");
  EXPECT_EQ(client.detail(token, "notion").id, "notion");

  auto authorization = client.connect(token, "gmail");
  ASSERT_TRUE(authorization.url);
  EXPECT_TRUE(authorization.url->starts_with("https://connect.vorla.test/"));
  // Weather needs no authorization, so it is connected without an address or a completing call and
  // is the second connection in the snapshot below.
  EXPECT_EQ(client.connect(token, "weather").connectionId, "noauth_weather");
  // Only the session issued for this connection completes it.
  EXPECT_THROW(client.complete(token, authorization.connectionId, "vorla://connectors/done"), WebToolException);
  const auto session = standIn.sessionOf(authorization.connectionId);
  ASSERT_TRUE(session);
  client.complete(token, authorization.connectionId, *session);
  auto snapshot = client.list(token);
  ASSERT_EQ(snapshot.connections.size(), 2u);
  // Connections are listed in the order they were made, so index 0 is gmail. Completing it made it
  // active, and proactive stays off until it is switched on.
  EXPECT_EQ(snapshot.connections[0].status, "active");
  EXPECT_EQ(snapshot.connections[0].proactive, "off");
  EXPECT_EQ(client.setProactive(token, authorization.connectionId, true), "on");
  EXPECT_EQ(client.capabilities(token).capabilities.size(), 2u);
  EXPECT_EQ(client.connections(token).connections.size(), 2u);
  client.disconnect(token, authorization.connectionId);
  // Only gmail was disconnected, so the connection to weather remains.
  EXPECT_EQ(standIn.connections(accountId).size(), 1u);

  auto refused = failure<WebToolException>([&] { client.list("not-a-token"); });
  EXPECT_EQ(refused.code(), "auth_required");
}

TEST_F(ConnectorsServiceTest, TheStandInKeepsItsCatalogueAndConnectionsAcrossASaveAndLoad) {
  // Makes a connection first, so the saved state holds more than the catalogue.
  service().connect(token, "gmail");
  localservices::LocalBackend other;
  // Built on a separate backend with default options, so what it knows about the account can only
  // come from the loaded state.
  ConnectorsStandIn restored(other);
  restored.loadState(standIn.saveState());
  EXPECT_EQ(restored.catalogue(), standIn.catalogue());
  EXPECT_EQ(restored.connections(accountId), standIn.connections(accountId));
  // Saving again and comparing covers everything the saved form holds, beyond the catalogue and
  // this account's connections.
  EXPECT_EQ(restored.saveState(), standIn.saveState());
  // A catalogue that is a number and not a list must be refused with an exception.
  EXPECT_THROW(restored.loadState(nlohmann::ordered_json{{"catalogue", 5}}), std::runtime_error);
}

class ConnectorsServiceThreads : public ConnectorsServiceTest {};

TEST_F(ConnectorsServiceThreads, AHeldExchangeAnswersOnReleaseAndACancelledOneFailsWithTheCancellation) {
  // The server keeps the request open, which gives the test a moment when the exchange is
  // certainly under way.
  standIn.script("list", ConnectorsStandIn::ActionScript{.hold = true});
  auto client = std::make_shared<ConnectorsService>([this] { return http; }, backend.url() + kConnectorsFunctionPath,
                                                    [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; },
                                                    kConnectHost);
  auto scope = platform::Scope::create();
  auto answered = scope.async([&] { return client->list(token); });
  // Waits until the request has reached the server, so the release cannot come too early.
  ASSERT_TRUE(backend.server().waitHeld(1));
  backend.server().release();
  EXPECT_EQ(answered.await(), model::dto::ConnectorsSnapshot{});

  // The release above opened the hold, so it has to be set again before the second request is
  // made.
  backend.server().rearm();
  auto cancelled = scope.async([&] { return client->list(token); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  // The request is already at the server, so this cancels a running exchange and not one that has
  // yet to start. The caller must see the cancellation and not a transport failure.
  cancelled.cancel();
  EXPECT_THROW(cancelled.await(), platform::CancellationError);
  // Cancelling ends the client's side only; the release lets the server finish the request it
  // still holds.
  backend.server().release();
  scope.job()->cancelAndJoin();
}

TEST(ConnectorRequestsTest, TextFormsShowNoMemberValue) {
  // The three requests print a fixed name and REDACTED, whatever they contain, so queries, ids and
  // addresses stay out of any text made from them. The response holds only a status and prints it.
  EXPECT_EQ(platform::toText(CatalogRequest{"catalog", "secret query", "mail", "cursor-9"}),
            "ConnectorCatalogRequest(REDACTED)");
  EXPECT_EQ(platform::toText(ConnectorRequest{"complete", "gmail", "conn-1", "vorla://x"}), "ConnectorRequest(REDACTED)");
  EXPECT_EQ(platform::toText(ProactiveRequest{"set_proactive", "conn-1", true}), "ConnectorProactiveRequest(REDACTED)");
  EXPECT_EQ(platform::toText(ProactiveResponse{"pending"}), "ProactiveResponse(proactive=pending)");
  // Unknown members are skipped, so the function may add some without breaking the client, while a
  // null status is refused and not read as an empty one.
  EXPECT_EQ(services::webToolsJson().decodeFromString<ProactiveResponse>(R"({"extra":1,"proactive":"on"})"),
            ProactiveResponse{"on"});
  EXPECT_THROW(services::webToolsJson().decodeFromString<ProactiveResponse>(R"({"proactive":null})"), std::exception);
}

}  // namespace
}  // namespace vorla::connectors::connectors_service_test
