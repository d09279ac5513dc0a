/*
 * Sends gateway calls to a loopback runner host and list origin and checks how attestation
 * outcomes reach the caller. Tests change the evidence, key or list being served, then compare the
 * JSON reply, often along with fetch or verification counts that show what was reused. A "command"
 * call leads to a verification when none is held, whereas "host_release" merely reports the one
 * already there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner-client/internal/transport/stage.hpp"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::attestation_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

class AttestationTest : public GatewayFixture {};

TEST_F(AttestationTest, AnotherRepositoryIsNotApprovedAndNothingIsCached) {
  host.setEvidence({.repo = "someone-else/runner-host"});
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "not_approved"}}));
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "not_approved"}}));
  // Two refusals, two verifications: a failed result is not kept. The host also saw no command, so
  // the box was not sent to an unapproved release.
  EXPECT_EQ(gateway().verificationCount(), 2u);
  EXPECT_TRUE(host.requests("/commands").empty());
  host.setEvidence({});
  EXPECT_TRUE(call("command", makeBox()).contains("body"));
}

TEST_F(AttestationTest, UnlistedDigestIsNotApprovedAfterOneForcedFetch) {
  host.setEvidence({.digest = digestOf('e')});
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "not_approved"}}));
  // The verifier's forced fetch waits for the attempt spacing after the first refresh.
  EXPECT_EQ(list.fetches(), 1);
  // The new list approves the digest, yet the next call still refuses: the fetch count stays at 1,
  // so the gateway has not seen it.
  list.serve(publisher(sampleDocument(2, {kRunnerDigest, digestOf('e')})));
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "not_approved"}}));
  EXPECT_EQ(list.fetches(), 1);
  // A release published since the held list is found at its next verification.
  clockAhead = 61;
  EXPECT_TRUE(call("command", makeBox()).contains("body"));
  EXPECT_EQ(list.fetches(), 2);
}

TEST_F(AttestationTest, RotatedKeyGivesKeyChangedForSealedCallsAndOneRetryForHost) {
  EXPECT_TRUE(call("command", makeBox()).contains("body"));
  host.rotateKey();
  EXPECT_EQ(call("command", makeBox()), json({{"error", "key_changed"}}));
  host.rotateKey();
  // Unlike the command, a host call made after a rotation still gets its document. The first
  // command needed one verification, and the two rotations together add just one more.
  auto reply = call("host");
  EXPECT_EQ(text(bodyOf(reply)), kHostDocument) << reply.dump();
  EXPECT_EQ(gateway().verificationCount(), 2u);
}

TEST_F(AttestationTest, RevokedReleaseAfterVerificationIsRefusedOnEveryRequest) {
  EXPECT_TRUE(call("command", makeBox()).contains("body"));
  auto revoking = sampleDocument(2, {}, {kRunnerDigest});
  // The list goes straight into the policy, without a fetch. The host was verified under the old
  // list, so this shows that a held verification is checked against the current one.
  gateway().policy().accept(publisher(revoking));
  EXPECT_EQ(call("command", makeBox()), json({{"error", "release_revoked"}}));
  EXPECT_EQ(call("host"), json({{"error", "release_revoked"}}));
  EXPECT_EQ(call("host_release", {}, ""), json({{"error", "absent"}}));
}

TEST_F(AttestationTest, NoListGivesListUnavailableWithoutContactingTheHost) {
  list.serve(bytesOf("not found"), 404);
  EXPECT_EQ(call("command", makeBox()), json({{"error", "list_unavailable"}}));
  // No evidence was fetched, so the list is needed before the host is contacted.
  EXPECT_EQ(host.evidenceFetches(), 0);
}

TEST_F(AttestationTest, BadEvidenceIsAnAttestationFailure) {
  host.setEvidence({.badSignature = true});
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "attestation"}}));
  // Replaces the whole evidence setup, so the signature is good again and the expiry, one second
  // in the past, is what fails.
  host.setEvidence({.expiresInMs = -1000});
  EXPECT_EQ(call("command", makeBox()), json({{"error", "untrusted"}, {"stage", "attestation"}}));
}

TEST_F(AttestationTest, ExpiredVerificationIsReplacedOnTheNextRequest) {
  host.setEvidence({.expiresInMs = 1});
  // Fresh for only a millisecond: each call verifies again.
  call("command", makeBox());
  call("command", makeBox());
  // A lower bound, since a lifetime of one millisecond leaves the exact number to timing.
  EXPECT_GE(host.evidenceFetches(), 2);
}

TEST_F(AttestationTest, HostReleaseReportsTheAttestedRelease) {
  EXPECT_EQ(call("host_release", {}, ""), json({{"error", "absent"}}));
  call("command", makeBox());
  auto release = json::parse(text(bodyOf(call("host_release", {}, ""))));
  EXPECT_EQ(release["tag"], "v1.2.3");
  EXPECT_EQ(release["digest"], kRunnerDigest);
  EXPECT_TRUE(release["verified_at_ms"].is_number_integer());
  EXPECT_TRUE(release["expires_at_ms"].is_number_integer());
  std::vector<std::string> keys;
  for (auto& [k, v] : release.items()) keys.push_back(k);
  // This operation takes neither a body nor an endpoint; either one makes the request a protocol
  // error.
  EXPECT_EQ(call("host_release", bytesOf("x"), ""), json({{"error", "protocol"}}));
  EXPECT_EQ(call("host_release", {}, host.origin()), json({{"error", "protocol"}}));

  // A second gateway holds no verification yet, so it must read the new evidence. The tag with a
  // space in it is reported as null while the digest stays.
  auto blankTag = std::make_unique<Gateway>(settings());
  host.setEvidence({.tag = "v1 beta"});
  callText(*blankTag, requestJson(host.origin(), "warm", makeBox()));
  auto text2 = callText(*blankTag, requestJson("", "host_release", {}));
  auto body = bodyOf(json::parse(text2));
  EXPECT_THAT(text(body), ::testing::StartsWith(R"({"tag":null,"digest":")" + kRunnerDigest + R"(","verified_at_ms":)"));
}

TEST_F(AttestationTest, RefusedConnectionCarriesItsStage) {
  auto s = settings();
  int port;
  {
    // The host lives just long enough to be given a port. Leaving the block shuts it down, so the
    // origin then points at a port it no longer serves.
    RunnerTestHost gone(authority.secretKey);
    port = gone.port();
  }
  s.runnerOrigin = "https://127.0.0.1:" + std::to_string(port);
  Gateway closed(s);
  EXPECT_EQ(json::parse(callText(closed, requestJson(s.runnerOrigin, "command", makeBox()))),
            json({{"error", "untrusted"}, {"stage", "connect"}}));
}

TEST(ReleaseRecord, WritesEveryKeyInOrder) {
  Verification v{.codeDigest = kRunnerDigest, .codeTag = "v2", .verifiedAtMs = 5, .expiresAtMs = std::nullopt};
  // Compared as text because comparing parsed JSON objects would not notice a changed key order.
  // An absent expiry is written as null, not left out.
  EXPECT_EQ(hostReleaseJson(releaseOf(v)), R"({"tag":"v2","digest":")" + kRunnerDigest +
                                               R"(","verified_at_ms":5,"expires_at_ms":null})");
}

}  // namespace
}  // namespace vorla::runnerclient::attestation_test
