// A "prepare" through the runner client (command built, frame sealed and boxed, relayed through
// the verified transport and the library, reply opened, decoded and checked) against the
// library's call relaying the same command pre-sealed once, both to the local runner on the
// loopback host with the attestation already cached.
#include <benchmark/benchmark.h>

#include "runner-client/main/exports.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_client_bench_test {
namespace {

const std::string kToken = "bench-access-token";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
const std::string kConversation = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";

// Takes the app version question out of the measurement: whatever minimum the transport presents,
// the call goes ahead.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Hands out one fixed session by running the block on it before returning. `session` starts null
// and is dereferenced without a check, so Setup fills it before the client makes its first call.
struct Sessions : runner::IRunnerClientSessionSource {
  std::unique_ptr<runner::RunnerClientSession> session;
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(*session); }
};

// Member order matters here. `host` is built from `authority`'s key, `runner` registers its routes
// on `host`, and `device` is made from `enrollment`, so each must be declared after what it uses.
struct Setup {
  SigningKey anchor = SigningKey::generate();
  SigningKey authority = SigningKey::generate();
  ListOrigin list;
  // The second argument turns keep-alive on, so both benchmarks can reuse a connection instead of
  // timing a new one per request.
  RunnerTestHost host{authority.secretKey, true};
  LocalRunner runner{host};
  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  std::shared_ptr<runnerclient::Gateway> gateway;
  std::unique_ptr<runner::RunnerClient> client;
  std::string preSealed;

  Setup() {
    // The signed list is in place before the gateway exists, so the gateway cannot ask for it too
    // early.
    list.serve(runnerclient::Scheme::v2().sign(sampleDocument(1), anchor.secretKey));
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
    gateway = std::make_shared<runnerclient::Gateway>(testGatewaySettings(host, list, anchor, authority));
    auto transport = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(),
                                                                       nativeRunnerCall(gateway));
    auto sessions = std::make_shared<Sessions>();
    sessions->session = std::make_unique<runner::RunnerClientSession>(
        host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation, runner.runnerPublicKey(),
        device.keyId(), device.seed(), kToken);
    client = std::make_unique<runner::RunnerClient>(sessions, transport,
                                                    std::make_shared<encryption::LibsodiumCryptoBox>());
    // Both benchmarks prepare this same conversation, so it is created here, outside the timed
    // loops.
    client->create(kConversation, runner::RunnerConversationScope::PERSONAL);  // attests once
    const runner::Json command = {{"operation", "prepare"}, {"version", 2}, {"conversation_id", kConversation}};
    const auto sealed = device.seal(command, kToken, runner.runnerPublicKey(), runner.routingPublicKey());
    // Two operations are nested: the gateway sees "command" in the request text, while "prepare"
    // is named only inside the sealed box.
    preSealed = requestJson(host.origin(), "command", sealed.box);
    // The relayed box must be answered, not refused, or the comparison says nothing.
    char* reply = runnerclient::callGateway(*gateway, preSealed.data(), preSealed.size());
    const bool answered = std::string(reply).find("\"body\"") != std::string::npos;
    runnerclient::freeReply(reply);
    if (!answered) throw std::runtime_error("the pre-sealed prepare was refused");
  }
};

// Built on first use, shared by both benchmarks and deliberately never deleted, so no teardown of
// the host or gateway runs at process exit. Each benchmark calls this before its loop, which keeps
// the construction out of the timing.
Setup& setup() {
  static Setup* made = new Setup();
  return *made;
}

void BM_ClientPrepare(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) s.client->prepare(kConversation);
}
BENCHMARK(BM_ClientPrepare)->Unit(benchmark::kMicrosecond);

void BM_LibraryRelayOfPreSealedPrepare(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    char* reply = runnerclient::callGateway(*s.gateway, s.preSealed.data(), s.preSealed.size());
    // Looks at one character to keep the check cheap; whether the box is answered was settled in
    // Setup. SkipWithError returns normally, so the reply is still freed below.
    if (reply[0] != '{') state.SkipWithError("no reply");
    runnerclient::freeReply(reply);
  }
}
BENCHMARK(BM_LibraryRelayOfPreSealedPrepare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::localservices::runner_client_bench_test
