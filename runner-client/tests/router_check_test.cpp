/*
 * Builds router reports as JSON text, sends them through the gateway's router_check operation and
 * compares the reply with a verdict or an error. The verdict rests on the list that the loopback
 * origin serves, so a test first puts its list in place and then checks. Tests that need a second
 * fetch also move the fixture's clock, because the device spaces its attempts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::router_check_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

class RouterCheckTest : public GatewayFixture {
 protected:
  // The endpoint is an explicit empty string: left out, call() would fill in the host's origin,
  // which this operation refuses.
  json check(const std::string& report) { return call("router_check", bytesOf(report), ""); }
  // Tag and version are pasted in as raw JSON, so a string tag must bring its own quotes.
  static std::string report(const std::string& digest, const std::string& tag = "null", const std::string& version = "1",
                            const std::string& extra = "") {
    return R"({"digest":")" + digest + R"(","release_tag":)" + tag + R"(,"list_version":)" + version +
           R"(,"verified_at_ms":1700000000000)" + extra + "}";
  }
  std::string verdict(const json& reply) { return text(bodyOf(reply)); }
};

TEST_F(RouterCheckTest, VerdictsFollowTheDevicesList) {
  auto doc = sampleDocument(1);
  doc.router.approved = {digestOf('c'), digestOf('d')};
  // This digest is approved and revoked at once, and the revocation must win.
  doc.router.revoked = {digestOf('d')};
  list.serve(publisher(doc));
  EXPECT_EQ(verdict(check(report(digestOf('c')))), R"({"verdict":"approved","list_version":1})");
  EXPECT_EQ(verdict(check(report(digestOf('d'), "\"r-1.0\""))), R"({"verdict":"revoked","list_version":1})");
  EXPECT_EQ(verdict(check(report(digestOf('9')))), R"({"verdict":"approved","list_version":1})");
}

TEST_F(RouterCheckTest, AnotherRouterRepositoryIsOtherEvenWhenRevoked) {
  auto doc = sampleDocument(1);
  doc.router.repo = "someone/router";
  doc.router.revoked = {digestOf('d')};
  list.serve(publisher(doc));
  EXPECT_EQ(verdict(check(report(digestOf('d')))), R"({"verdict":"other_repository","list_version":1})");
}

TEST_F(RouterCheckTest, ReportsAreCheckedStrictly) {
  // In turn: an extra member, a missing tag, a repeated key, version zero, capital hex digits, a
  // space in the tag, a negative, a fraction, and 2^64, one more than 64 bits hold.
  std::vector<std::string> bad = {
      report(digestOf('c'), "null", "1", ",\"fifth\":1"),
      R"({"digest":")" + digestOf('c') + R"(","list_version":1,"verified_at_ms":1})",
      R"({"digest":")" + digestOf('c') + R"(","digest":")" + digestOf('c') +
          R"(","release_tag":null,"list_version":1,"verified_at_ms":1})",
      report(digestOf('c'), "null", "0"),
      report(std::string(64, 'C')),
      report(digestOf('c'), "\"bad tag\""),
      report(digestOf('c'), "null", "-1"),
      report(digestOf('c'), "null", "1.5"),
      report(digestOf('c'), "null", "18446744073709551616"),
  };
  for (const auto& r : bad) EXPECT_EQ(check(r), json({{"error", "protocol"}})) << r;
  std::string big = report(digestOf('c'), "\"" + std::string(128, 't') + "\"");
  // The spaces go before the closing brace, so the JSON stays valid and the length alone decides:
  // 513 bytes fail, 512 pass.
  big.insert(big.size() - 1, std::string(513 - big.size(), ' '));
  ASSERT_EQ(big.size(), 513u);
  EXPECT_EQ(check(big), json({{"error", "protocol"}}));
  big.erase(big.size() - 2, 1);
  EXPECT_TRUE(check(big).contains("body"));
  EXPECT_EQ(call("router_check", bytesOf(report(digestOf('c'))), host.origin()), json({{"error", "protocol"}}));
}

TEST_F(RouterCheckTest, NewerListVersionMakesTheDeviceCatchUp) {
  EXPECT_EQ(verdict(check(report(digestOf('c')))), R"({"verdict":"approved","list_version":1})");
  auto newer = sampleDocument(2);
  newer.router.revoked = {digestOf('c')};
  list.serve(publisher(newer));
  // Within the attempt spacing the device keeps its list.
  EXPECT_EQ(verdict(check(report(digestOf('c'), "null", "2"))), R"({"verdict":"approved","list_version":1})");
  // The report names version 2 while the device holds 1; once the spacing is over, that makes it
  // fetch again.
  clockAhead = 61;
  EXPECT_EQ(verdict(check(report(digestOf('c'), "null", "2"))), R"({"verdict":"revoked","list_version":2})");
  EXPECT_EQ(list.fetches(), 2);
}

TEST_F(RouterCheckTest, NoListIsListUnavailable) {
  list.serve(bytesOf("{}"), 500);
  EXPECT_EQ(check(report(digestOf('c'))), json({{"error", "list_unavailable"}}));
}

TEST_F(RouterCheckTest, RedirectedOrOversizedListIsNoList) {
  // The body is a signed list, so the refusal comes from the redirect itself.
  list.serve(publisher(sampleDocument(1)), 302, list.origin() + "/approved-releases.v2.json");
  EXPECT_EQ(check(report(digestOf('c'))), json({{"error", "list_unavailable"}}));
  std::string padded = text(publisher(sampleDocument(1)));
  // Padded to 65537 bytes, one over the limit; taking one space out below gives 65536, which is
  // accepted.
  padded.insert(padded.size() - 1, std::string(65537 - padded.size(), ' '));
  list.serve(bytesOf(padded));
  // Each step moves the clock 61 seconds on, so that a new fetch is tried.
  clockAhead = 61;
  EXPECT_EQ(check(report(digestOf('c'))), json({{"error", "list_unavailable"}}));
  padded.erase(padded.size() - 2, 1);
  list.serve(bytesOf(padded));
  clockAhead = 122;
  EXPECT_TRUE(check(report(digestOf('c'))).contains("body"));
}

}  // namespace
}  // namespace vorla::runnerclient::router_check_test
