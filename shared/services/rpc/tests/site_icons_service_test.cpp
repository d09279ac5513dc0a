/*
 * Runs the site icons service against the local backend and checks both directions of a web-tool
 * call. Each test scripts a reply for the web-search route, calls a newly built service, then
 * compares the icons or the exception with what the envelope should give, and where needed the
 * recorded request. The last two tests need no backend: they check the user-facing message and the
 * derived addresses directly.
 */
#include "shared/services/rpc/site_icons_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/services/rpc/tests/rpc_fixture.hpp"

namespace vorla::services::site_icons_service_test {
namespace {

using localservices::Reply;
using localservices::RouteScript;

using testing_support::FixedTokens;

class SiteIconsTest : public testing::Test, public testing_support::RpcFixture {
 protected:
  // The platform name is given with a capital so that the header check can prove it is sent in
  // lower case.
  SiteIconsService service(std::optional<std::string> token) {
    return SiteIconsService([this] { return http; }, std::make_shared<FixedTokens>(std::move(token)),
                            WebToolsConfig(backend.url()), [] { return WebToolAppInfo{"2.1", "57", "Linux"}; });
  }
  // Each call puts a new reply in place for the route, so tests can call it repeatedly in a loop.
  void answer(int status, const std::string& body) {
    backend.server().script("POST", "/functions/v1/web-search", RouteScript{.reply = Reply{status, body}});
  }
  // Returns the exception by value for inspection. When nothing is thrown it records a failure and
  // returns a placeholder, so the calling test still runs on.
  WebToolException failure() {
    try {
      service("token").icons({"a.example"});
    } catch (const WebToolException& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return WebToolException("none", std::nullopt);
  }
};

TEST_F(SiteIconsTest, PostsTheHostsWithTheAppHeadersAndReadsTheIcons) {
  // The reply has the hosts in another order, a null icon and an unknown key. The null must stay
  // in the map as an entry without a value, and the unknown key must be skipped.
  answer(200, R"({"data":{"icons":{"b.example":"icon-b","a.example":null}},"extra":true})");
  auto icons = service("token").icons({"b.example", "a.example"});
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons.at("b.example"), "icon-b");
  EXPECT_EQ(icons.at("a.example"), std::nullopt);
  auto request = backend.server().requests("/functions/v1/web-search").back();
  EXPECT_EQ(request.body, R"({"icons":["b.example","a.example"]})");
  EXPECT_EQ(request.header("X-Vorla-App-Version"), "2.1");
  EXPECT_EQ(request.header("X-Vorla-App-Build"), "57");
  EXPECT_EQ(request.header("X-Vorla-Platform"), "linux");
  EXPECT_EQ(request.header("Authorization"), "Bearer token");

  // A missing data, a null data and a data without icons all mean an empty map, not a failure.
  for (const std::string body : {"{}", R"({"data":null})", R"({"data":{}})"}) {
    answer(200, body);
    EXPECT_TRUE(service("token").icons({"a.example"}).empty()) << body;
  }
}

TEST_F(SiteIconsTest, ReplyFailuresMapToCodesAndMessages) {
  struct Case {
    int status;
    std::string body;
    std::string code;
    std::string message;
  };
  const std::string letters(63, 'q');
  // An unreadable body gives invalid_response, and the status only picks the message. A readable
  // error wins over the status, so even a 200 fails with it. Blank codes and messages fall back
  // after trimming. In the emoji case the code is 63 letters plus a two-unit character, 65 units
  // in all; a cut at 64 would split the pair, so just the 63 letters remain.
  const std::vector<Case> cases = {
      {200, "not json", "invalid_response", "The service returned an invalid response. Please try again."},
      {502, "<html>Bad gateway</html>", "invalid_response", "The service is temporarily unavailable. Please try again."},
      {429, R"({"error":{"code":" rate_limited ","message":" Slow down "}})", "rate_limited", "Slow down"},
      {400, R"({"error":{"code":"   ","message":"Nope"}})", "edge_error", "Nope"},
      {400, R"({"error":{"code":"bad","message":"  "}})", "bad", "The service is temporarily unavailable. Please try again."},
      {400, R"({"error":{"code":")" + letters + "\xF0\x9F\x98\x80" + R"(","message":"m"}})", letters, "m"},
      {200, R"({"error":{"code":"quota","message":"Over quota"}})", "quota", "Over quota"},
      {500, "{}", "http_error", "The service is temporarily unavailable. Please try again."},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    auto e = failure();
    EXPECT_EQ(e.code(), c.code) << c.body;
    EXPECT_EQ(e.message(), c.message) << c.body;
  }
  answer(400, R"({"error":{"code":"long","message":")" + std::string(600, 'm') + R"("}})");
  EXPECT_EQ(failure().message()->size(), 500u);
  // A cut never ends inside a surrogate pair.
  std::string emoji;
  for (int i = 0; i < 300; ++i) emoji += "\xF0\x9F\x98\x80";
  answer(400, R"({"error":{"code":"long","message":"x)" + emoji + R"("}})");
  // The message is 1 + 300 * 2 = 601 units. After the x, 499 units are left, which hold 249 whole
  // emoji of two units and four bytes each; the odd unit is dropped.
  EXPECT_EQ(*failure().message(), "x" + emoji.substr(0, 249 * 4));
}

TEST_F(SiteIconsTest, NoTokenFailsBeforeAnyRequest) {
  // A token of only whitespace counts as no token.
  for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>(" \t")}) {
    try {
      service(token).icons({"a.example"});
      ADD_FAILURE();
    } catch (const WebToolException& e) {
      EXPECT_EQ(e.code(), "auth_required");
      EXPECT_STREQ(e.what(), "Sign in to load icons.");
    }
  }
  EXPECT_TRUE(backend.server().requests("/functions/v1/web-search").empty());
}

TEST(WebToolException, UserFacingMessageTrimsCutsOrFallsBack) {
  EXPECT_EQ(WebToolException("c", "  Try later ").userFacingMessage("fb"), "Try later");
  EXPECT_EQ(WebToolException("c", " \n ").userFacingMessage("fb"), "fb");
  EXPECT_EQ(WebToolException("c", std::nullopt).userFacingMessage("fb"), "fb");
  EXPECT_EQ(WebToolException("c", std::string(501, 'a')).userFacingMessage("fb").size(), 500u);
}

TEST(WebToolsConfig, DerivesTheFunctionAddresses) {
  WebToolsConfig config("https://project.example");
  EXPECT_EQ(config.PROXY_BASE_URL, "https://project.example/functions/v1");
  EXPECT_EQ(config.feedbackUrl, "https://project.example/functions/v1/feedback");
  EXPECT_EQ(config.webSearchUrl, "https://project.example/functions/v1/web-search");
}

}  // namespace
}  // namespace vorla::services::site_icons_service_test
