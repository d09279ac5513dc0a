/*
 * Checks the procedure client end to end: what it sends for each binding, what it refuses before
 * sending, and how replies turn into values or exceptions. The echo procedure returns the user the
 * backend saw and the parameters it got, so one call shows both sides. Tests that need a failing,
 * empty or held reply script the route instead. The last test covers reading the session id from
 * an access token and needs no backend.
 */
#include "shared/services/rpc/supabase_app_rpc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"

namespace vorla::services::supabase_app_rpc_test {
namespace {

using localservices::BackendCall;
using localservices::Reply;
using localservices::RouteScript;
using platform::OrderedJson;
using testing::ElementsAre;

class SupabaseAppRpcTest : public testing::Test, public testing_support::RpcFixture {
 protected:
  // The fixture base is built before rpc, so http, supabase and the backend's address already
  // exist here. The lambda reads http when the client is first needed.
  SupabaseAppRpcTest() : rpc([this] { return http; }, supabase, backend.url(), backend.publishableKey()) {
    backend.procedure("echo", [](const BackendCall& call) {
      return Reply{200, OrderedJson{{"user", call.userId.value_or("none")}, {"params", call.body}}.dump()};
    });
  }

  std::size_t sent(const std::string& name) { return backend.server().requests("/rest/v1/rpc/" + name).size(); }

  // E is the exception type the test expects. Another type is not caught and fails the test, so
  // the type is checked along with the message.
  template <class E>
  std::string failure(const AppRpcBinding& binding, const std::string& name) {
    try {
      rpc.call(binding, name, OrderedJson::object());
    } catch (const E& e) {
      return e.what();
    }
    return "no failure";
  }

  // Scripts one failing reply and returns the reason kept from it. The status must survive in
  // every case, even when the reason is dropped. An empty result is also returned when nothing was
  // thrown, but then a failure has been recorded.
  std::optional<std::string> reasonOf(int status, const std::string& body) {
    backend.server().script("POST", "/rest/v1/rpc/echo", RouteScript{.reply = Reply{status, body}});
    try {
      rpc.call(rpc_binding::Account{accountId}, "echo", OrderedJson::object());
    } catch (const model::AccountRpcException& e) {
      EXPECT_EQ(e.statusCode(), status);
      return e.reason();
    }
    ADD_FAILURE() << "no failure for " << body;
    return std::nullopt;
  }

  SupabaseAppRpc rpc;
};

TEST_F(SupabaseAppRpcTest, AnAccountCallCarriesTheFiveHeadersInOrderAfterTheClientDefaults) {
  // The keys are deliberately not in alphabetical order: the dump below must show b before a, so
  // parameters keep the order they were given in.
  auto reply = rpc.call(rpc_binding::Account{accountId}, "echo", OrderedJson{{"b", 1}, {"a", 2}});
  EXPECT_EQ(reply["user"], accountId);
  EXPECT_EQ(reply["params"].dump(), R"({"b":1,"a":2})");

  std::vector<std::string> names;
  for (const auto& line : log()) {
    // Request headers are logged as an arrow, the name, a colon and the value. For apikey the
    // colon is at index 9, so 9 - 3 = 6 characters are taken after the arrow.
    if (line.rfind("-> ", 0) == 0) names.push_back(line.substr(3, line.find(':') - 3));
  }
  EXPECT_THAT(names, ElementsAre("X-Client-Default", "Authorization", "apikey", "Content-Profile", "Accept-Profile",
                                 "Content-Type"));
  auto request = backend.server().requests("/rest/v1/rpc/echo").back();
  EXPECT_EQ(request.header("Content-Profile"), "app_api");
  EXPECT_EQ(request.header("Accept-Profile"), "app_api");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + *supabase->currentAccessTokenOrNull());

  // The log is at headers level, so it names both secret headers; their values must not appear in
  // any line.
  for (const auto& line : log()) {
    EXPECT_EQ(line.find(*supabase->currentAccessTokenOrNull()), std::string::npos) << line;
    EXPECT_EQ(line.find(backend.publishableKey()), std::string::npos) << line;
  }
}

TEST_F(SupabaseAppRpcTest, RefusedCallsSendNothing) {
  // Function names are checked for every binding used here: a single letter, a capital, a leading
  // digit and a hyphen are each refused.
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Session{}, "a"), "Failed requirement.");
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Publishable{}, "Echo"), "Failed requirement.");
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Publishable{}, "1echo"), "Failed requirement.");
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Publishable{}, "ec-ho"), "Failed requirement.");
  // The id is compared in its canonical lower-case form, so the signed-in account's own id in
  // capitals is refused as an argument.
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Account{platform::toUpperCase(accountId)}, "echo"),
            "Failed requirement.");
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Account{"not-an-id"}, "echo"),
            "value is not a 128-bit hexadecimal identifier");
  // This id is well formed but belongs to no signed-in session, so it passes the argument checks
  // and fails the session check instead.
  EXPECT_EQ(failure<std::logic_error>(rpc_binding::Account{"0b0e1a4c-52b0-4b59-9d5f-3a1fb1b2a0c1"}, "echo"),
            "Check failed.");
  // Clearing must follow the mismatch case above: without a session the call fails earlier, with a
  // different exception and message.
  supabase->clearSession();
  EXPECT_EQ(failure<std::invalid_argument>(rpc_binding::Account{accountId}, "echo"), "Required value was null.");
  EXPECT_EQ(sent("echo"), 0u);
  // A long name is fine.
  backend.procedure(std::string(80, 'x'), [](const BackendCall&) { return Reply{204, "", ""}; });
  EXPECT_TRUE(rpc.call(rpc_binding::Publishable{}, std::string(80, 'x'), OrderedJson::object()).is_null());
}

TEST_F(SupabaseAppRpcTest, ASessionClearedInFlightFailsDespiteSuccess) {
  // The backend receives the request but holds the reply back until release, which leaves time to
  // change the session while the call is in flight.
  backend.server().script("POST", "/rest/v1/rpc/echo",
                          RouteScript{.reply = Reply{200, "{}"}, .hold = localservices::Hold::BeforeHeaders});
  auto scope = platform::Scope::create();
  auto call = scope.async([&] { return rpc.call(rpc_binding::Account{accountId}, "echo", OrderedJson::object()); });
  // Waiting here proves the request has already passed the check made before sending. Without it
  // the session could be cleared first, and the call would fail with the other message and test
  // nothing about the reply. The clear must also come before the release, so that the check after
  // the reply finds no session.
  ASSERT_TRUE(backend.server().waitHeld(1));
  supabase->clearSession();
  backend.server().release();
  try {
    call.await();
    ADD_FAILURE() << "the reply was handed on";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Check failed.");
  }
}

// A reason is kept only when the message looks like a code. One letter plus 63 more, 64
// characters, is accepted; 65 are not. Text with spaces and capitals, a body that is not JSON and
// a message that is a number all give no reason, so free text from the backend is not passed on.
TEST_F(SupabaseAppRpcTest, FailedRepliesKeepOnlyMachineCodes) {
  EXPECT_EQ(reasonOf(403, R"({"message":"not_member"})"), "not_member");
  EXPECT_EQ(reasonOf(400, R"({"message":"a)" + std::string(63, 'b') + R"("})"), "a" + std::string(63, 'b'));
  EXPECT_EQ(reasonOf(403, R"({"message":"Not a member"})"), std::nullopt);
  EXPECT_EQ(reasonOf(403, R"({"message":"a)" + std::string(64, 'b') + R"("})"), std::nullopt);
  EXPECT_EQ(reasonOf(403, "<html>forbidden</html>"), std::nullopt);
  EXPECT_EQ(reasonOf(403, R"({"message":7})"), std::nullopt);
}

TEST_F(SupabaseAppRpcTest, PublishableCallsCarryNoUserTokenAndKeepNoReason) {
  backend.server().script("POST", "/rest/v1/rpc/echo", RouteScript{.reply = Reply{500, R"({"message":"boom"})"}});
  try {
    // The fixture is signed in, so the missing Authorization header below comes from the binding
    // and not from a lack of session.
    rpc.call(rpc_binding::Publishable{}, "echo", OrderedJson::object());
    ADD_FAILURE();
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 500);
    // The message boom would pass as a code on an account call; here it is dropped all the same,
    // and only the status is kept.
    EXPECT_EQ(e.reason(), std::nullopt);
  }
  auto request = backend.server().requests("/rest/v1/rpc/echo").back();
  EXPECT_EQ(request.header("Authorization"), std::nullopt);
  EXPECT_EQ(request.header("apikey"), backend.publishableKey());
}

TEST_F(SupabaseAppRpcTest, AnEmptyReplyIsJsonNullForEveryBinding) {
  backend.server().script("POST", "/rest/v1/rpc/echo", RouteScript{.reply = Reply{204, "", ""}});
  // The scripted reply stays in place, so all three bindings meet the same empty 204, and the
  // count of 3 shows that each one really sent its request.
  for (const AppRpcBinding& binding :
       {AppRpcBinding(rpc_binding::Account{accountId}), AppRpcBinding(rpc_binding::Session{}),
        AppRpcBinding(rpc_binding::Publishable{})}) {
    EXPECT_TRUE(rpc.call(binding, "echo", OrderedJson::object()).is_null());
  }
  EXPECT_EQ(sent("echo"), 3u);
}

TEST_F(SupabaseAppRpcTest, AnUndecodableAccountReplyFails) {
  // The status is a success but the body is cut-off JSON, so the failure comes from decoding. It
  // must not be mistaken for the JSON null of an empty body.
  backend.server().script("POST", "/rest/v1/rpc/echo", RouteScript{.reply = Reply{200, "{"}});
  EXPECT_EQ(failure<platform::IllegalStateError>(rpc_binding::Account{accountId}, "echo"),
            "Account response could not be decoded");
}

TEST_F(SupabaseAppRpcTest, AHookSetOnTheBuiltClientFailsACallTheBackendNeverSees) {
  // The hook goes on the shared client after rpc was built. It still applies because rpc uses that
  // same client, and the IoError reaches the caller with its type unchanged.
  http->addPreSendHook({"Offline", [](platform::HttpRequest&) { throw platform::IoError("offline"); }});
  EXPECT_THROW(rpc.call(rpc_binding::Account{accountId}, "echo", OrderedJson::object()), platform::IoError);
  EXPECT_THROW(rpc.call(rpc_binding::Session{}, "echo", OrderedJson::object()), platform::IoError);
  EXPECT_EQ(sent("echo"), 0u);
}

// Builds a token of the given number of segments: a fixed first one, the encoded payload, then a
// signature for each further part. With parts = 2 the loop adds none, with 4 it adds two.
std::string token(const std::string& payload, int parts = 3, bool padded = false) {
  auto encoded = platform::toBase64Url(platform::ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                                       padded ? platform::Base64Padding::With : platform::Base64Padding::Without);
  std::string out = "eyJhbGciOiJIUzI1NiJ9." + encoded;
  for (int i = 2; i < parts; ++i) out += ".sig";
  return out;
}

TEST(AccessTokenSessionId, ReadsOnlyACanonicalClaim) {
  const std::string id = "5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f";
  EXPECT_EQ(accessTokenSessionId(token(R"({"session_id":")" + id + R"("})")), id);
  // Base64 padding and additional claims do not get in the way.
  EXPECT_EQ(accessTokenSessionId(token(R"({"session_id":")" + id + R"(","x":1})", 3, true)), id);
  // Rejected in turn: an id in capitals, two segments, four segments, a missing claim, a null
  // claim, a payload that is not JSON, and a segment that is not base64. Each gives no id instead
  // of an exception.
  for (const auto& bad : {token(R"({"session_id":")" + platform::toUpperCase(id) + R"("})"),
                          token(R"({"session_id":")" + id + R"("})", 2), token(R"({"session_id":")" + id + R"("})", 4),
                          token(R"({"sub":"x"})"), token(R"({"session_id":null})"), token("not json"),
                          std::string("a.%%%.c")}) {
    EXPECT_EQ(accessTokenSessionId(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vorla::services::supabase_app_rpc_test
