#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "runner-client/main/exports.hpp"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::relay_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

class RelayTest : public GatewayFixture {};

TEST_F(RelayTest, CommandIsRelayedOverTheAttestedHost) {
  Bytes box = makeBox(300);
  host.script("/commands", {200, "application/octet-stream", "sealed reply"});
  auto reply = call("command", box);
  EXPECT_EQ(text(bodyOf(reply)), "sealed reply") << reply.dump();
  auto seen = host.requests("/commands");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, text(box));
  EXPECT_EQ(seen[0].contentType, "application/octet-stream");
  EXPECT_EQ(seen[0].accept, "application/octet-stream");
  EXPECT_EQ(gateway().verificationCount(), 1u);
}

TEST_F(RelayTest, WarmAnswersExactlyAnEmptyObjectOn204AndProtocolOn200) {
  host.script("/warm", {204, "", ""});
  EXPECT_EQ(callRaw("warm", makeBox()), "{}");
  // The same through the exported function's path.
  std::string request = requestJson(host.origin(), "warm", makeBox());
  char* reply = callGateway(gateway(), request.data(), request.size());
  EXPECT_STREQ(reply, "{}");
  freeReply(reply);
  host.script("/warm", {200, "application/octet-stream", "x"});
  EXPECT_EQ(callRaw("warm", makeBox()), R"({"error":"protocol"})");
  host.script("/warm", {404, "text/plain", "gone"});
  EXPECT_EQ(callRaw("warm", makeBox()), R"({"error":"absent"})");
}

TEST_F(RelayTest, StatusWordsPerOperation) {
  struct Case {
    std::string operation, path;
    int status;
    std::string word;
  };
  Bytes query = bytesOf(R"({"family_id":"5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f","generation":3})");
  for (const Case& c : std::vector<Case>{{"identity", "/identity", 404, "absent"},
                                         {"command", "/commands", 404, "unavailable"},
                                         {"guard", "/guard", 401, "authorization"},
                                         {"join", "/join", 403, "authorization"},
                                         {"recovery", "/recovery", 429, "busy"},
                                         {"command", "/commands", 500, "unavailable"},
                                         {"command", "/commands", 302, "unavailable"}}) {
    host.script(c.path, {c.status, "text/plain", "", c.status == 302 ? "https://example.invalid/" : ""});
    Bytes body = c.operation == "identity" ? query : makeBox();
    EXPECT_EQ(call(c.operation, body), json({{"error", c.word}})) << c.operation << " " << c.status;
  }
}

TEST_F(RelayTest, AnswersAreCheckedForTypeAndSize) {
  host.script("/commands", {200, "application/json", "{}"});
  EXPECT_EQ(call("command", makeBox())["error"], "protocol");
  host.script("/commands", {200, "application/octet-stream", std::string(2097395, 'x')});
  EXPECT_EQ(call("command", makeBox())["error"], "protocol");
  host.script("/commands", {200, "application/octet-stream", std::string(2097394, 'x')});
  EXPECT_EQ(bodyOf(call("command", makeBox())).size(), 2097394u);
  host.script("/activate", {200, "application/json; charset=utf-8", "{\"ok\":true}"});
  EXPECT_EQ(text(bodyOf(call("activate", bytesOf("{}")))), "{\"ok\":true}");
}

TEST_F(RelayTest, RequestBodiesAreCheckedBeforeAnythingIsSent) {
  Bytes validQuery = bytesOf(R"({"family_id":"5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f","generation":1})");
  host.script("/identity", {200, "application/json", "{}"});
  host.script("/activate", {200, "application/json", "{}"});
  host.script("/guard", {200, "application/octet-stream", "g"});
  EXPECT_FALSE(call("identity", validQuery).contains("error"));
  Bytes padded = validQuery;
  padded.insert(padded.end() - 1, 1025 - padded.size(), ' ');
  ASSERT_EQ(padded.size(), 1025u);
  EXPECT_EQ(call("identity", padded)["error"], "protocol");
  EXPECT_EQ(call("identity", bytesOf(R"({"family_id":"5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f","generation":0})"))["error"],
            "protocol");
  EXPECT_FALSE(call("activate", Bytes(4096, ' ')).contains("error"));
  EXPECT_EQ(call("activate", Bytes(4097, ' '))["error"], "protocol");
  EXPECT_EQ(call("guard", makeBox(65779))["error"], "protocol");
  EXPECT_FALSE(call("guard", makeBox(65778)).contains("error"));
  EXPECT_EQ(call("command", makeBox(241))["error"], "protocol");
  EXPECT_EQ(callText(gateway(), R"({"endpoint":")" + host.origin() + R"(","operation":"command","body":"QQ"})"),
            R"({"error":"protocol"})");
  EXPECT_EQ(host.requests("/identity").size(), 1u);
  EXPECT_EQ(host.requests("/activate").size(), 1u);
}

TEST_F(RelayTest, CommandLimitIsExactAtTheLargestFrame) {
  host.script("/commands", {200, "application/octet-stream", "ok"});
  EXPECT_EQ(text(bodyOf(call("command", makeBox(2097394)))), "ok");
  EXPECT_EQ(call("command", makeBox(2097395))["error"], "protocol");
}

TEST_F(RelayTest, HostDocumentIsCheckedCachedAndDroppedOnReattestation) {
  // The first call attests the host, which already makes its own document stale.
  call("host");
  auto reply = call("host");
  EXPECT_EQ(text(bodyOf(reply)), kHostDocument);
  EXPECT_EQ(reply["minimum"], json::parse(R"({"ios":[2,1,0],"android":7,"macos":[14,2,1]})"));
  call("host");
  EXPECT_EQ(host.requests("/host").size(), 2u);

  // A rotated key makes the next sealed call fail and the host re-attest; the cache is stale then.
  host.rotateKey();
  EXPECT_EQ(call("command", makeBox()), json({{"error", "key_changed"}}));
  // The caller seals again and sends anew: this attests the host's new key.
  EXPECT_TRUE(call("command", makeBox()).contains("body"));
  EXPECT_EQ(text(bodyOf(call("host"))), kHostDocument);
  EXPECT_EQ(host.requests("/host").size(), 3u);
  EXPECT_EQ(gateway().verificationCount(), 2u);
}

// The kept document answers "host" while the host answers exchanges; after 10 s in which it
// answered none (a check of a host whose process stopped, with nothing else under way), "host"
// asks the host again.
TEST_F(RelayTest, AHostQuietForAWhileIsAskedForItsDocumentAgain) {
  call("host");
  call("host");
  const auto asked = host.requests("/host").size();
  host.script("/commands", {200, "application/octet-stream", "ok"});
  for (int i = 0; i < 3; ++i) {
    clockAhead += 9;
    EXPECT_TRUE(call("command", makeBox()).contains("body"));
    EXPECT_EQ(text(bodyOf(call("host"))), kHostDocument);
  }
  EXPECT_EQ(host.requests("/host").size(), asked);
  clockAhead += 10;
  EXPECT_EQ(text(bodyOf(call("host"))), kHostDocument);
  EXPECT_EQ(host.requests("/host").size(), asked + 1);
  // Asked now, it is kept again.
  EXPECT_EQ(text(bodyOf(call("host"))), kHostDocument);
  EXPECT_EQ(host.requests("/host").size(), asked + 1);
}

// "host_check" asks the host for its document whatever is kept (a check of the connection), and
// what it reads is kept for "host"; a host that has stopped answering fails it at once after its
// last answer, and "host" then asks the host too.
TEST_F(RelayTest, AHostCheckAsksTheHostWhileItsDocumentIsKept) {
  auto s = settings();
  s.hostLimit = std::chrono::milliseconds(400);
  Gateway paused(s);
  const auto ask = [&](const std::string& operation, const Bytes& body = {}, std::string endpoint = "") {
    return json::parse(callText(paused, requestJson(endpoint.empty() ? host.origin() : endpoint, operation, body)));
  };
  ask("host");
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  const auto asked = host.requests("/host").size();
  for (std::size_t i = 1; i <= 2; ++i) {
    const auto reply = ask("host_check");
    EXPECT_EQ(text(bodyOf(reply)), kHostDocument);
    EXPECT_EQ(reply["minimum"], json::parse(R"({"ios":[2,1,0],"android":7,"macos":[14,2,1]})"));
    EXPECT_EQ(host.requests("/host").size(), asked + i);
  }
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  EXPECT_EQ(host.requests("/host").size(), asked + 2);
  EXPECT_EQ(ask("host_check", bytesOf("x")), json({{"error", "protocol"}}));
  EXPECT_EQ(ask("host_check", {}, host.origin() + "/"), json({{"error", "untrusted"}}));

  host.script("/host", {200, "application/json", kHostDocument, "", true});
  EXPECT_EQ(ask("host_check"), json({{"error", "untrusted"}, {"stage", "timeout"}}));
  EXPECT_EQ(ask("host"), json({{"error", "untrusted"}, {"stage", "timeout"}}));
  EXPECT_EQ(host.requests("/host").size(), asked + 4);
  host.release();
}

TEST_F(RelayTest, AHostThatStopsAnsweringIsAskedAgainInsteadOfAnsweredFromTheCache) {
  auto s = settings();
  s.relayLimit = std::chrono::milliseconds(400);
  s.hostLimit = std::chrono::milliseconds(400);
  Gateway paused(s);
  const auto ask = [&](const std::string& operation, const Bytes& body = {}) {
    return json::parse(callText(paused, requestJson(host.origin(), operation, body)));
  };
  ask("host");
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  const auto asked = host.requests("/host").size();

  // The host takes requests and answers none (its process stopped): a command times out, and
  // the next "host" goes to the host, which does not answer either.
  host.script("/commands", {200, "application/octet-stream", "late", "", true});
  host.script("/host", {200, "application/json", kHostDocument, "", true});
  EXPECT_EQ(ask("command", makeBox()), json({{"error", "untrusted"}, {"stage", "timeout"}}));
  EXPECT_EQ(ask("host"), json({{"error", "untrusted"}, {"stage", "timeout"}}));
  EXPECT_EQ(host.requests("/host").size(), asked + 1);
  host.release();

  // Answering again: the document is fetched once more and cached again.
  host.clearScript("/host");
  host.clearScript("/commands");
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  EXPECT_EQ(host.requests("/host").size(), asked + 2);
}

TEST_F(RelayTest, AnAnswerReadWholeThatDoesNotComeIsRefusedAfterTheSilenceLimitNotTheExchangesLimit) {
  // The host takes the request, on the connection the last exchange left open, and answers
  // nothing (its process stopped): the exchange ends after half a second of silence, not after the
  // minute it may take as a whole.
  auto s = settings();
  s.hostLimit = std::chrono::seconds(60);
  s.relayLimit = std::chrono::seconds(60);
  s.silenceLimit = std::chrono::milliseconds(500);
  Gateway paused(s);
  const auto ask = [&](const std::string& operation, const Bytes& body = {}) {
    return json::parse(callText(paused, requestJson(host.origin(), operation, body)));
  };
  EXPECT_EQ(text(bodyOf(ask("host"))), kHostDocument);
  struct Row {
    const char* operation;
    const char* path;
    Answer held;
    Bytes body;
  };
  // The command's failure leaves the host in doubt: "host" asks it again, and is not answered.
  for (const Row& row : {Row{"command", "/commands", {200, "application/octet-stream", "late", "", true}, makeBox()},
                         Row{"host", "/host", {200, "application/json", kHostDocument, "", true}, {}}}) {
    SCOPED_TRACE(row.operation);
    host.script(row.path, row.held);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(row.operation, row.body), json({{"error", "untrusted"}, {"stage", "timeout"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
  host.release();
}

TEST_F(RelayTest, HostDocumentRules) {
  std::string keyA(64, 'a'), keyB(64, 'b');
  auto doc = [&](std::string id, std::string signing, std::string routing, std::string extra = "") {
    return "{\"host_id\":\"" + id + "\",\"signing_public_key\":\"" + signing + "\",\"routing_public_key\":\"" + routing +
           "\"" + extra + "}";
  };
  std::string id = "5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f";
  struct Case {
    std::string body;
    std::string contentType;
    bool ok;
  };
  std::string big = doc(id, keyA, keyB, ",\"pad\":\"");
  big += std::string(1025 - big.size() - 2, 'p') + "\"}";
  ASSERT_EQ(big.size(), 1025u);
  for (const Case& c : std::vector<Case>{{doc(id, keyA, keyB, ",\"extra\":1"), "application/json", true},
                                         {doc(id, keyA, keyA), "application/json", false},
                                         {doc(id, std::string(64, 'A'), keyB), "application/json", false},
                                         {doc("00000000-0000-0000-0000-000000000000", keyA, keyB), "application/json", false},
                                         {doc(id, keyA, keyB), "text/plain", false},
                                         {big, "application/json", false}}) {
    auto gatewayForCase = std::make_unique<Gateway>(settings());
    host.script("/host", {200, c.contentType, c.body});
    auto reply = json::parse(callText(*gatewayForCase, requestJson(host.origin(), "host", {})));
    if (c.ok)
      EXPECT_EQ(text(bodyOf(reply)), doc(id, keyA, keyB));
    else
      EXPECT_EQ(reply, json({{"error", "protocol"}})) << c.body;
  }
}

TEST_F(RelayTest, HostAbsentIsCachedAndRedirectIsUnavailable) {
  host.script("/warm", {204, "", ""});
  call("warm", makeBox());
  host.script("/host", {404, "text/plain", "none"});
  EXPECT_EQ(call("host"), json({{"error", "absent"}}));
  host.script("/host", {200, "application/json", kHostDocument});
  EXPECT_EQ(call("host"), json({{"error", "absent"}}));
  EXPECT_EQ(host.requests("/host").size(), 1u);

  auto fresh = std::make_unique<Gateway>(settings());
  host.script("/host", {307, "text/plain", "", "https://127.0.0.1:1/host"});
  EXPECT_EQ(json::parse(callText(*fresh, requestJson(host.origin(), "host", {}))), json({{"error", "unavailable"}}));
}

TEST_F(RelayTest, WrongEndpointIsUntrustedWithoutStage) {
  EXPECT_EQ(call("command", makeBox(), "https://127.0.0.1:1"), json({{"error", "untrusted"}}));
  EXPECT_EQ(call("host", {}, host.origin() + "/"), json({{"error", "untrusted"}}));
  EXPECT_EQ(host.evidenceFetches(), 0);
}

TEST_F(RelayTest, FullPoolRefusesMoreCallsWhileReadersAndLocalCallsProceed) {
  host.script("/commands", {200, "application/octet-stream", "late", "", true});
  gateway();  // made before the callers' threads share it
  std::vector<std::thread> held;
  std::vector<std::string> replies(4);
  for (int i = 0; i < 4; ++i) held.emplace_back([&, i] { replies[i] = callRaw("command", makeBox()); });
  ASSERT_TRUE(host.waitHeld(4));
  EXPECT_EQ(call("command", makeBox()), json({{"error", "unavailable"}}));
  EXPECT_EQ(call("no_such_operation"), json({{"error", "unavailable"}}));
  Bytes unknownId(32, 'f');
  EXPECT_EQ(call("stream_next", unknownId), json({{"error", "unavailable"}}));  // proceeds: unknown stream
  Bytes report = bytesOf(R"({"digest":")" + digestOf('c') + R"(","release_tag":null,"list_version":1,"verified_at_ms":5})");
  EXPECT_EQ(text(bodyOf(call("router_check", report, ""))), R"({"verdict":"approved","list_version":1})");
  host.release();
  for (auto& t : held) t.join();
  for (const auto& r : replies) EXPECT_EQ(r, "{\"body\":\"" + encodeBase64(bytesOf("late")) + "\"}");
  EXPECT_EQ(call("no_such_operation"), json({{"error", "protocol"}}));
}

}  // namespace
}  // namespace vorla::runnerclient::relay_test
