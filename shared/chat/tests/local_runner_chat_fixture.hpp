/*
 * Wires a test end to end: commands enter through journal, go on to client, and leave through
 * transport and gateway to a local runner. The constructor registers the token, enrollment and
 * device with that runner, so a derived test can send right away. Members are initialised from one
 * another in declaration order, so each has to stay below those it uses.
 */
#pragma once
// One enrolled device of Ada's family talking to the local runner: the real runner client
// through the verified transport and a real gateway, and the command journal over it.

#include <functional>
#include <memory>
#include <string>

#include "platform/keychain/memory_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices {

class LocalRunnerChatFixture : public GatewayFixture {
 protected:
  static inline const std::string kToken = "local-access-token-of-ada";
  static inline const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
  static inline const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";

  // Lets each minimum app version pass, so no call is turned away for the version of the app under
  // test.
  struct AdmitAll : account::IRunnerAppMinimumCheck {
    bool admits(const account::RunnerAppMinimum&) override { return true; }
  };

  // Owns a single session and lends it to the block by reference. The block runs before
  // withSession() returns, and a reference it kept would dangle once this source is gone.
  class Sessions : public runner::IRunnerClientSessionSource {
   public:
    explicit Sessions(std::unique_ptr<runner::RunnerClientSession> session) : session(std::move(session)) {}
    void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(*session); }
    std::unique_ptr<runner::RunnerClientSession> session;
  };

  LocalRunnerChatFixture() {
    crypto->initialize();
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
  }

  // Names the same account, family, enrollment and device key as the client's session below; a
  // change to one has to be made in the other.
  runner::RunnerConnectionIdentity identity() const {
    return {kAccount, kFamily, enrollment.id, enrollment.generation, device.keyId()};
  }

  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  LocalRunner runner{host};
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<runnerclient::Gateway> gateway = std::make_shared<runnerclient::Gateway>(settings());
  std::shared_ptr<runner::VerifiedRunnerTransport> transport =
      std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), nativeRunnerCall(gateway));
  std::shared_ptr<runner::RunnerClient> client = std::make_shared<runner::RunnerClient>(
      std::make_shared<Sessions>(std::make_unique<runner::RunnerClientSession>(
          host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation, runner.runnerPublicKey(),
          device.keyId(), device.seed(), kToken)),
      transport, crypto);
  // The in-memory keychain is created anew for each fixture, so journaled commands don't leak from
  // one test to the next.
  std::shared_ptr<runner::RunnerCommandJournal> journal = std::make_shared<runner::RunnerCommandJournal>(
      client,
      std::make_shared<lumar::KeychainSecureStorage>("space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false,
                                                     std::make_shared<platform::MemoryKeychain>()),
      nullptr, [] {
        return *runner::RunnerUserContext::current(std::nullopt, platform::Instant{}, platform::TimeZone::utc(), false,
                                                   {});
      });
};

}  // namespace vorla::localservices
