// What the secure chain sees when the verified transport talks to the runner through a real
// gateway: every way the library refuses a host reaches the repository with its stage.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/raw_server.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_trust_test {
namespace {

using namespace std::chrono_literals;
using runner::HostTrust;
using runner::SecureChainHeadline;

// Admits any minimum, so none of these exchanges is turned away by the app minimum check and a
// refusal has to come from the network or from the host's trust.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// A well-formed session box; nobody here opens it.
Bytes sealedBox() {
  // The device and the key are made on the first call and kept for the whole process; only the
  // sealing is done again for each box.
  static const RunnerTestDevice device(RunnerEnrollment{"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", 1, ""});
  static const Bytes key = platform::randomBytes(32);
  return device.seal(runner::Json::object(), "token", key, key).box;
}

// Each call of exchangeWith adds a repository and its transport to the fixture, and a test goes on
// with the latest through repos.back(). The exchange's outcome is split: the exception's kind
// lands in failure, the stage and headline in the returned state.
class RunnerTrustTest : public GatewayFixture {
 protected:
  ~RunnerTrustTest() override {
    // Done in the destructor's body, while the repositories, transports and the base fixture's
    // host still exist: work left in the scope may use them. Cancelling first keeps the join from
    // waiting for checks that would otherwise go on.
    scope.cancel();
    scope.join();
  }

  // One exchange through a gateway with these settings, the repository observing. The
  // repository's own checks probe the host as the application's do, with the same exchange: a
  // check it starts by itself (the network seen online after a network failure) ends where the
  // exchange did, and the state is read once no check is under way.
  runner::SecureChainState exchangeWith(const runnerclient::GatewaySettings& s, const std::string& endpoint) {
    auto gateway = std::make_shared<runnerclient::Gateway>(s);
    auto transport =
        std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), nativeRunnerCall(gateway));
    // The repository keeps the probe and the transport is given the repository below, so a strong
    // pointer here could close a ring of owners that is never freed. Once the transport is gone,
    // the probe does nothing.
    std::weak_ptr<runner::VerifiedRunnerTransport> prober = transport;
    auto probe = [prober, endpoint] {
      if (auto t = prober.lock()) t->exchange(endpoint, sealedBox());
    };
    auto repo = std::make_shared<runner::SecureChainRepo>(runner::SecureChainRepo::Inputs{
        network, probe, platform::emptyFlow<bool>(), {}, scope, [] { return std::optional<runner::InferenceProof>(); },
        [] { return std::optional<runner::HostReleaseProof>(); }, [](const std::string&) {}});
    // Kept after the call returns: tests attach further transports to this repository, and the
    // probe's weak pointer needs the transport in probes to stay alive.
    repos.push_back(repo);
    probes.push_back(transport);
    // Has to come before the exchange, or the repository would miss what the transport reports
    // about it.
    transport->setTrust(repo);
    try {
      transport->exchange(endpoint, sealedBox());
    } catch (const runner::RunnerClientException& e) {
      // Set on a throw and left alone by a success, so after several exchanges it holds the latest
      // failure, not the latest outcome. An exception of another type is not caught and fails the
      // test.
      failure = e.failure();
    }
    return repo->state().waitUntil([](const runner::SecureChainState& state) { return !state.checking; });
  }

  // One blocking read of at most 512 bytes, the content thrown away. It serves to wait until the
  // peer has sent something or closed; an error or an end of stream simply lets the caller go on.
  static void readSome(int fd) {
    char buffer[512];
    (void)::recv(fd, buffer, sizeof buffer, 0);
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::vector<std::shared_ptr<runner::SecureChainRepo>> repos;
  std::vector<std::shared_ptr<runner::VerifiedRunnerTransport>> probes;
  std::optional<runner::RunnerClientFailure> failure;
};

TEST_F(RunnerTrustTest, AClosedPortIsBlockedByTheNetwork) {
  const localservices::RefusedPort refused;
  auto s = settings();
  s.runnerOrigin = refused.origin("https");
  auto state = exchangeWith(s, s.runnerOrigin);
  EXPECT_EQ(failure, runner::RunnerClientFailure::UNAVAILABLE);
  EXPECT_EQ(state.host, HostTrust::UNVERIFIED);
  EXPECT_EQ(state.failure, "connect");
  // A connection that was never made says nothing about the host's evidence, so the host stays
  // unverified while the headline points to the network.
  EXPECT_EQ(state.headline(), SecureChainHeadline::NETWORK_BLOCKED);
}

TEST_F(RunnerTrustTest, APlainTextPeerFailsInTls) {
  // The client opens with a TLS handshake and gets readable HTTP back where a TLS record is due,
  // so the connection itself succeeds and the stage is "tls" rather than "connect".
  RawServer plain([](int fd) {
    readSome(fd);
    const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    (void)::send(fd, answer, sizeof answer - 1, 0);
    // Waits for the client to react or hang up before closing. Closing with unread bytes pending
    // can reset the connection, and the client might then see the reset instead of the answer.
    readSome(fd);
    ::close(fd);
  });
  auto s = settings();
  s.runnerOrigin = "https://127.0.0.1:" + std::to_string(plain.port());
  EXPECT_EQ(exchangeWith(s, s.runnerOrigin).failure, "tls");
}

TEST_F(RunnerTrustTest, AStallingHostTimesOut) {
  // Attested first, so that the time limit is spent on the stalled answer alone.
  host.script("/commands", Answer{.status = 200, .contentType = "application/octet-stream", .body = "x"});
  auto s = settings();
  // Short enough to keep the test quick, since the held answer uses up the whole limit.
  s.relayLimit = 2s;
  auto gateway = std::make_shared<runnerclient::Gateway>(s);
  auto transport =
      std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), nativeRunnerCall(gateway));
  // Called for the repository it leaves in repos.back(). It attests through a gateway of its own,
  // so the transport made above still needs its own first exchange before the host stalls.
  exchangeWith(s, host.origin());
  transport->setTrust(repos.back());
  transport->exchange(host.origin(), sealedBox());
  host.script("/commands", Answer{.status = 200, .contentType = "application/octet-stream", .body = "x", .hold = true});
  EXPECT_THROW(transport->exchange(host.origin(), sealedBox()), runner::RunnerClientException);
  // Lets the held answer go, so that the host is not left waiting when the fixture is taken down.
  host.release();
  // Read without waiting: the test relies on the transport having reported the timeout by the time
  // exchange throws.
  auto state = repos.back()->state().value();
  EXPECT_EQ(state.failure, "timeout");
  EXPECT_EQ(state.headline(), SecureChainHeadline::NETWORK_BLOCKED);
}

TEST_F(RunnerTrustTest, EvidenceFromAnotherAuthorityOrNoEvidenceAtAll) {
  auto s = settings();
  // A fresh key that did not sign the host's evidence: the evidence arrives but does not check
  // out, hence "attestation" and not "fetch".
  s.evidenceAuthorityKey = SigningKey::generate().publicBase64();
  auto state = exchangeWith(s, host.origin());
  EXPECT_EQ(state.failure, "attestation");
  EXPECT_EQ(state.headline(), SecureChainHeadline::UNVERIFIED);

  host.script(kEvidencePath, Answer{.status = 500, .contentType = "text/plain", .body = "down"});
  // The default settings bring the right authority key back, so the missing evidence is the one
  // thing left to fail.
  EXPECT_EQ(exchangeWith(settings(), host.origin()).failure, "fetch");
}

TEST_F(RunnerTrustTest, ARevokedReleaseIsWithdrawnAndAnAnswerVerifies) {
  host.script("/commands", Answer{.status = 200, .contentType = "application/octet-stream", .body = "sealed"});
  auto verified = exchangeWith(settings(), host.origin());
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(verified.host, HostTrust::VERIFIED);

  revokeRelease();
  // A new gateway, so the host is judged again under the new policy and not on what the earlier
  // exchange established.
  auto gateway = std::make_shared<runnerclient::Gateway>(settings());
  gateway->policy().accept(publisher(sampleDocument(2, {}, {kRunnerDigest})));
  auto transport =
      std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), nativeRunnerCall(gateway));
  // The same repository that has just reported VERIFIED, so the test sees a verified host turn
  // into a withdrawn one.
  transport->setTrust(repos.back());
  EXPECT_THROW(transport->exchange(host.origin(), sealedBox()), runner::RunnerClientException);
  EXPECT_EQ(repos.back()->state().value().host, HostTrust::WITHDRAWN);
  EXPECT_EQ(repos.back()->state().value().headline(), SecureChainHeadline::WITHDRAWN);
}

}  // namespace
}  // namespace vorla::localservices::runner_trust_test
