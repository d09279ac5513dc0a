// The PIN guard and host join clients against the local runner, through the verified
// transport and a real gateway: every frame is sealed, relayed and opened for real.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/runner/runner_guard_client.hpp"
#include "shared/runner/runner_join_client.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_guard_join_test {
namespace {

using platform::Bytes;
using runner::RunnerClientFailure;

// The runner accepts this token for kAccount. It appears as REDACTED in the logged commands, so
// the expected commands below never contain it.
const std::string kToken = "local-access-token-of-ada";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
const std::string kRegistration = "2d8b5e4a-3f6c-4d7e-8f90-1a2b3c4d5e6f";
const std::string kInvitation = "3e9c6f5b-4a7d-4e8f-9a01-2b3c4d5e6f70";

// Lets every app version through, so that a failure in these tests comes from the exchange itself.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// The verified transport, where the next `rotations` sends meet a runner whose key changed
// under them (the library's "key_changed"), before anything reaches the runner.
class RotatingTransport : public runner::IRunnerGuardTransport, public runner::IRunnerJoinTransport {
 public:
  // The inner transport is shared with the fixture, and calls that are not made to fail are passed
  // on to it unchanged.
  RotatingTransport(std::shared_ptr<runner::VerifiedRunnerTransport> inner, LocalRunner& runner)
      : inner_(std::move(inner)), runner_(runner) {}
  std::atomic<int> rotations{0};

  // Counts the reads, which is how a test sees that the client fetched the host again after a key
  // change.
  std::shared_ptr<const runner::RunnerHost> host(const std::string& endpoint) override {
    ++hostReads;
    return inner_->host(endpoint);
  }
  // Throws before the inner transport is called, so a rotated send leaves no entry in the log of
  // the runner. Each send uses up one rotation, and once none are left the frames go through.
  Bytes guard(const std::string& endpoint, const Bytes& frame) override {
    if (rotations > 0) {
      --rotations;
      throw runner::RunnerKeyChangedException();
    }
    return inner_->guard(endpoint, frame);
  }
  std::atomic<int> hostReads{0};
  // Recovery and join frames ignore the rotations, so a key change can be staged for guard frames
  // only.
  Bytes recovery(const std::string& endpoint, const Bytes& frame) override { return inner_->recovery(endpoint, frame); }
  Bytes join(const std::string& endpoint, const Bytes& frame) override { return inner_->join(endpoint, frame); }

 private:
  std::shared_ptr<runner::VerifiedRunnerTransport> inner_;
  LocalRunner& runner_;
};

class RunnerGuardJoinTest : public GatewayFixture {
 protected:
  // The observers are set in the body, when both clients and the list they write to have been
  // built.
  RunnerGuardJoinTest() {
    crypto->initialize();
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
    released.clear();
    guardClient.setReleaseObserverForTests(recordRelease());
    joinClient.setReleaseObserverForTests(recordRelease());
  }

  // Notes at the moment of release whether the buffer is all zeros, and keeps only that answer,
  // not the bytes. An empty buffer counts as zeroed, since there is no byte to contradict it.
  runner::SealedRunnerExchange::ReleaseObserver recordRelease() {
    return [this](std::string_view name, const Bytes& buffer) {
      released.emplace_back(name, std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    };
  }
  // True only if the name was released at least once and was zeroed every time. A name that never
  // turned up gives false. Entries pile up over calls, so a test that looks at one exchange clears
  // the list first.
  bool wasWiped(const std::string& name) const {
    bool seen = false;
    for (const auto& [n, zero] : released) {
      if (n == name) {
        seen = true;
        if (!zero) return false;
      }
    }
    return seen;
  }

  // For the commands sent to "/guard": status and install.
  std::unique_ptr<runner::RunnerClientSession> session() {
    return std::make_unique<runner::RunnerClientSession>(host.origin(), kAccount, kFamily, enrollment.id,
                                                         enrollment.generation, runner.runnerPublicKey(),
                                                         device.keyId(), device.seed(), kToken);
  }
  // Has the same values as the ordinary session but another type, which the attempt commands take.
  // Those go to "/recovery".
  std::unique_ptr<runner::PendingRunnerSession> pendingSession() {
    return std::make_unique<runner::PendingRunnerSession>(host.origin(), kAccount, kFamily, enrollment.id,
                                                          enrollment.generation, runner.runnerPublicKey(),
                                                          device.keyId(), device.seed(), kToken);
  }
  // Carries no family id, unlike the other two sessions.
  std::unique_ptr<runner::InviteeRunnerSession> invitee() {
    return std::make_unique<runner::InviteeRunnerSession>(host.origin(), kAccount, enrollment.id, enrollment.generation,
                                                          runner.runnerPublicKey(), device.keyId(), device.seed(),
                                                          kToken);
  }

  // Returns the failure of a call that must fail. Other exception types pass through and fail the
  // test. If nothing is thrown, the failure is recorded and BUSY is returned only to have a value;
  // no caller expects BUSY, so the comparison fails too.
  RunnerClientFailure failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const runner::RunnerClientException& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no runner failure";
    return RunnerClientFailure::BUSY;
  }

  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  LocalRunner runner{host};
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<runnerclient::Gateway> sharedGateway = std::make_shared<runnerclient::Gateway>(settings());
  std::shared_ptr<runner::VerifiedRunnerTransport> transport = std::make_shared<runner::VerifiedRunnerTransport>(
      std::make_shared<AdmitAll>(), nativeRunnerCall(sharedGateway));
  // Both clients get this wrapper and not the plain transport, so every exchange in these tests
  // passes through it.
  std::shared_ptr<RotatingTransport> rotating = std::make_shared<RotatingTransport>(transport, runner);
  runner::RunnerGuardClient guardClient{rotating, crypto};
  runner::RunnerJoinClient joinClient{rotating, crypto};
  std::vector<std::pair<std::string, bool>> released;
};

TEST_F(RunnerGuardJoinTest, StatusRepliesAndTheirRules) {
  runner.answer("/guard",
                R"({"kind":"pin_status","registration_id":null,"state":"missing","attempts_remaining":25,"retry_after_ms":0})");
  // The null registration id arrives as an empty optional, not as an empty string.
  EXPECT_EQ(guardClient.status(*session()), (runner::PinGuardStatus{std::nullopt, runner::PinGuardState::MISSING, 25, 0}));
  EXPECT_EQ(runner.log().back().path, "/guard");
  // The log holds the command as the runner opened it, so this checks the exact JSON that was
  // sent, including the order of its fields.
  EXPECT_EQ(runner.log().back().command,
            R"({"access_token":"REDACTED","command":{"operation":"pin_status"}})");
  EXPECT_TRUE(wasWiped("plaintext"));
  EXPECT_TRUE(wasWiped("plainReply"));
  EXPECT_TRUE(wasWiped("command"));

  // Each reply breaks one rule: an unexpected field, missing fields, a number sent as text, 26
  // attempts where 25 was accepted above, a wait that is too long, an error code the guard does
  // not use, and an error with an additional field.
  for (std::string bad : {
           std::string(R"({"kind":"pin_status","registration_id":null,"state":"missing","attempts_remaining":25,"retry_after_ms":0,"x":1})"),
           std::string(R"({"kind":"pin_status","registration_id":null,"state":"missing","attempts_remaining":25})"),
           std::string(R"({"kind":"pin_status","registration_id":null,"state":"ready","attempts_remaining":"3","retry_after_ms":0})"),
           std::string(R"({"kind":"pin_status","registration_id":null,"state":"ready","attempts_remaining":26,"retry_after_ms":0})"),
           std::string(R"({"kind":"pin_status","registration_id":null,"state":"ready","attempts_remaining":3,"retry_after_ms":31457280001})"),
           std::string(R"({"kind":"error","code":"busy"})"),
           std::string(R"({"kind":"error","code":"pin_busy","extra":1})"),
       }) {
    runner.answer("/guard", bad);
    // Without this, a wipe recorded for an earlier reply could satisfy the check below.
    released.clear();
    EXPECT_EQ(failureOf([&] { guardClient.status(*session()); }), RunnerClientFailure::PROTOCOL) << bad;
    // The reply must be wiped on the failing path too, not only after a successful parse.
    EXPECT_TRUE(wasWiped("plainReply")) << bad;
  }
}

TEST_F(RunnerGuardJoinTest, GuardRefusalsReleasedSharesAndArguments) {
  runner.answer("/guard", R"({"kind":"error","code":"pin_busy"})");
  try {
    // A well-formed refusal by the guard has its own exception type with the reason in it, unlike
    // the malformed replies above, which are protocol failures.
    guardClient.install(*session(), kRegistration, Bytes(32, 1), Bytes(32, 2));
    FAIL() << "no refusal";
  } catch (const runner::RunnerGuardException& e) {
    EXPECT_EQ(e.error(), runner::RunnerGuardError::BUSY);
    EXPECT_STREQ(e.what(), "Runner guard refused: pin_busy");
  }

  const Bytes check(32, 7);
  // Random, so an equal share in the result can only have come out of the scripted reply.
  const Bytes share = crypto->randomBytes(32);
  runner.answer("/recovery", R"({"kind":"pin_released","registration_id":")" + kRegistration + R"(","share":")" +
                                 platform::toHex(share) + R"("})");
  auto reply = guardClient.attempt(*pendingSession(), kRegistration, check);
  // Stops the test if another alternative came back, because std::get would throw on it. The share
  // sits behind a pointer, so the bytes themselves are compared next.
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const runner::pin_attempt::Released>>(reply));
  EXPECT_EQ(std::get<std::shared_ptr<const runner::pin_attempt::Released>>(reply)->share, share);
  // The client may wipe its own copies but not the buffer of the caller, which is used again
  // further down.
  EXPECT_EQ(check, Bytes(32, 7));
  // The replace swaps all 64 zeros for the hex of the check, so the expected text is 07 repeated
  // 32 times.
  EXPECT_EQ(runner.log().back().command,
            R"({"access_token":"REDACTED","command":{"operation":"pin_attempt","registration_id":")" + kRegistration +
                R"(","check":")" + std::string(64, '0').replace(0, 64, platform::toHex(check)) + R"("}})");

  // Upper-case hex is not taken: the parsed share is not the blank one.
  runner.answer("/recovery", R"({"kind":"pin_released","registration_id":")" + kRegistration + R"(","share":")" +
                                 std::string(64, 'A') + R"("})");
  // The length is right and A is a hex digit, so only the letter case can be the reason for the
  // refusal.
  EXPECT_EQ(failureOf([&] { guardClient.attempt(*pendingSession(), kRegistration, check); }), RunnerClientFailure::PROTOCOL);

  // The nil UUID, a cut-off one and an upper-case spelling are errors of the caller, so they raise
  // an argument error and not a runner failure.
  for (std::string bad : {std::string("00000000-0000-0000-0000-000000000000"), kRegistration.substr(0, 8),
                          std::string("2D8B5E4A-3F6C-4D7E-8F90-1A2B3C4D5E6F")}) {
    EXPECT_THROW(guardClient.attemptStatus(*pendingSession(), bad), platform::IllegalArgumentError) << bad;
  }
  // One byte short of the 32 that a check must have.
  EXPECT_THROW(guardClient.attempt(*pendingSession(), kRegistration, Bytes(31)), platform::IllegalArgumentError);
}

TEST_F(RunnerGuardJoinTest, OversizedReplyFramesAndKeyChanges) {
  runner.answerRaw("/guard", Bytes(65'779, 0x51));
  released.clear();
  EXPECT_EQ(failureOf([&] { guardClient.status(*session()); }), RunnerClientFailure::PROTOCOL);
  // False here because no such buffer was ever released. The list was cleared before the call, so
  // older entries cannot interfere.
  EXPECT_FALSE(wasWiped("plainReply"));  // refused before anything was decrypted
  // The command had already been built when the reply was refused, so its buffer still has to be
  // wiped on this path.
  EXPECT_TRUE(wasWiped("plaintext"));

  runner.answer("/guard",
                R"({"kind":"pin_status","registration_id":null,"state":"ready","attempts_remaining":3,"retry_after_ms":0})");
  // The first send fails with the changed key, and the client then reads the host again, seals
  // again and succeeds. That makes two host reads but only one new log entry, as the first frame
  // never reached the runner.
  rotating->rotations = 1;
  // Reset because the exchange above also read the host.
  rotating->hostReads = 0;
  const auto before = runner.log().size();
  EXPECT_EQ(guardClient.status(*session()).state, runner::PinGuardState::READY);
  EXPECT_EQ(rotating->hostReads, 2);  // the host is asked again for the fresh seal
  EXPECT_EQ(runner.log().size(), before + 1);
  // Both the first send and the retry meet a changed key. A third try would have succeeded, so the
  // failure shows that the client retries only once.
  rotating->rotations = 2;
  EXPECT_EQ(failureOf([&] { guardClient.status(*session()); }), RunnerClientFailure::UNAVAILABLE);
}

TEST_F(RunnerGuardJoinTest, JoinAnswers) {
  EXPECT_EQ(joinClient.join(*invitee(), kInvitation),
            runner::HostJoinReply(runner::host_join::Waiting{runner::HostJoinWait::UNAVAILABLE}))
      << "unscripted, the host completes nothing and the invitee waits";
  runner.answer("/join", R"({"kind":"join_waiting","code":"family_not_ready"})");
  // The code is carried through as the reason for waiting, so the invitee can tell this case from
  // the unscripted one above.
  EXPECT_EQ(joinClient.join(*invitee(), kInvitation),
            runner::HostJoinReply(runner::host_join::Waiting{runner::HostJoinWait::FAMILY_NOT_READY}));
  // The command names only the invitation. The session carries the rest.
  EXPECT_EQ(runner.log().back().command, R"({"access_token":"REDACTED","command":{"operation":"join","invitation_id":")" +
                                             kInvitation + R"("}})");
  EXPECT_TRUE(wasWiped("plaintext"));
  runner.answer("/join", R"({"kind":"joined"})");
  EXPECT_EQ(joinClient.join(*invitee(), kInvitation), runner::HostJoinReply(runner::host_join::Joined{}));
  // A joined reply may not carry a code, codes are matched in exact case and must be strings, and
  // an error must have a code.
  for (std::string bad : {std::string(R"({"kind":"joined","code":"family_changed"})"),
                          std::string(R"({"kind":"join_waiting","code":"FAMILY_NOT_READY"})"),
                          std::string(R"({"kind":"join_waiting","code":3})"), std::string(R"({"kind":"error"})")}) {
    runner.answer("/join", bad);
    EXPECT_EQ(failureOf([&] { joinClient.join(*invitee(), kInvitation); }), RunnerClientFailure::PROTOCOL) << bad;
  }
  // The nil UUID is refused as an argument, in the same way as for registrations.
  EXPECT_THROW(joinClient.join(*invitee(), "00000000-0000-0000-0000-000000000000"), platform::IllegalArgumentError);
}

TEST_F(RunnerGuardJoinTest, TheGuardCountsFailuresAndReleasesTheShareForTheRightCheck) {
  // A clock moved by hand. The lambda reads this variable by reference, so adding to it ends a
  // wait without sleeping.
  std::int64_t now = 1'000'000;
  runner.setClock([&] { return now; });
  const Bytes check(32, 7);
  const Bytes share(32, 8);
  using runner::PinGuardState;
  // Nothing is scripted in this test, so the replies come from the guard that the runner keeps
  // itself.
  EXPECT_EQ(guardClient.status(*session()), (runner::PinGuardStatus{std::nullopt, PinGuardState::MISSING, 25, 0}));
  EXPECT_EQ(guardClient.install(*session(), kRegistration, check, share), runner::PinInstallResult::INSTALLED);
  // Repeating an install with identical values is harmless, so a client that missed the first
  // reply can send it again.
  EXPECT_EQ(guardClient.install(*session(), kRegistration, check, share), runner::PinInstallResult::UNCHANGED);
  EXPECT_EQ(guardClient.status(*session()), (runner::PinGuardStatus{kRegistration, PinGuardState::READY, 25, 0}));

  // Five free failures, then 60 s before the sixth attempt, doubling.
  for (int failure = 1; failure <= 5; ++failure) {
    const auto reply = guardClient.attempt(*pendingSession(), kRegistration, Bytes(32, 1));
    // Failures 1 to 4 leave 24 to 21 attempts and no wait. The fifth leaves 20 and starts the
    // first wait of 60'000 ms.
    const std::int64_t wait = failure < 5 ? 0 : 60'000;
    EXPECT_EQ(reply, runner::PinAttemptReply(runner::pin_attempt::Incorrect{25 - failure, wait})) << failure;
  }
  // Even the right check gets only a wait here, and the count stays at 20: an attempt made too
  // early neither succeeds nor costs anything.
  EXPECT_EQ(guardClient.attempt(*pendingSession(), kRegistration, check),
            runner::PinAttemptReply(runner::pin_attempt::Wait{20, 60'000}));
  EXPECT_EQ(guardClient.attemptStatus(*pendingSession(), kRegistration),
            (runner::PinAttemptStatus{runner::PinAttemptState::WAITING, 20, 60'000}));
  // Moves exactly to the end of the wait, which is already enough for the next attempt. That one
  // is wrong as well, so 19 remain and the wait doubles to 120'000 ms.
  now += 60'000;
  EXPECT_EQ(guardClient.attempt(*pendingSession(), kRegistration, Bytes(32, 1)),
            runner::PinAttemptReply(runner::pin_attempt::Incorrect{19, 120'000}));
  now += 120'000;

  // A refusal scripted once; another registration; then the right check.
  runner.guardError("pin_busy", 1);
  // The scripted refusal applies to this call only. Neither it nor the wrong registration below
  // counts as a failed attempt, as the saved count shows.
  EXPECT_THROW(guardClient.attempt(*pendingSession(), kRegistration, check), runner::RunnerGuardException);
  try {
    guardClient.attempt(*pendingSession(), "3d8b5e4a-3f6c-4d7e-8f90-1a2b3c4d5e6f", check);
    ADD_FAILURE() << "no refusal";
  } catch (const runner::RunnerGuardException& e) {
    EXPECT_EQ(e.error(), runner::RunnerGuardError::REGISTRATION_CHANGED);
  }
  // The guard is kept with the saved state.
  const nlohmann::ordered_json saved = runner.saveState();
  // Five failures in the loop and one after the first wait, which matches the 19 attempts left out
  // of 25.
  EXPECT_EQ(saved["guards"][kAccount]["failures"], 6);
  const auto reply = guardClient.attempt(*pendingSession(), kRegistration, check);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const runner::pin_attempt::Released>>(reply));
  EXPECT_EQ(std::get<std::shared_ptr<const runner::pin_attempt::Released>>(reply)->share, share);
  // A correct check clears the failures, so the full 25 attempts are back.
  EXPECT_EQ(guardClient.attemptStatus(*pendingSession(), kRegistration),
            (runner::PinAttemptStatus{runner::PinAttemptState::READY, 25, 0}));
  // The state was saved before the successful attempt, so loading it brings the six failures back:
  // 25 less 6 is 19. The second wait had already run out on the clock, so the guard is ready.
  runner.loadState(saved);
  EXPECT_EQ(guardClient.attemptStatus(*pendingSession(), kRegistration),
            (runner::PinAttemptStatus{runner::PinAttemptState::READY, 19, 0}));

  // Other values for the same registration are refused; a new registration replaces it.
  EXPECT_THROW(guardClient.install(*session(), kRegistration, Bytes(32, 9), share), runner::RunnerGuardException);
  // The check and share are the ones already installed, so the new registration id alone makes
  // this a replacement.
  EXPECT_EQ(guardClient.install(*session(), "3d8b5e4a-3f6c-4d7e-8f90-1a2b3c4d5e6f", check, share),
            runner::PinInstallResult::REPLACED);
}

TEST_F(RunnerGuardJoinTest, ADeviceInRecoveryMustSpeakWithTheKeyItsPendingRequestRegistered) {
  // A device not on the device list, recovering the account.
  RunnerTestDevice recovering{enrollment};
  // Built anew for each call with the key id and seed of the recovering device, which the runner
  // was never told about.
  auto recoverySession = [&] {
    return runner::PendingRunnerSession(host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation,
                                        runner.runnerPublicKey(), recovering.keyId(), recovering.seed(), kToken);
  };
  // The client side shows only that something was thrown. The outcome logged by the runner tells
  // which rule refused the frame.
  auto lastOutcome = [&] { return runner.log().back().outcome; };
  // The lookup below reads this by reference, so each step of the test changes the answer by
  // assigning to it.
  std::optional<Bytes> registered;
  runner.setPendingDevices([&](const std::string& account, const std::string& keyId) -> std::optional<Bytes> {
    // Answers only for this account together with this key id. Any other pair has no pending
    // request, whatever is registered.
    if (account != kAccount || keyId != recovering.keyId()) return std::nullopt;
    return registered;
  });

  // The second case registers the public key of another new device under the key id of the
  // recovering one. The id is then found, but the frame was made with a different key, so the
  // reason changes from unknown to differing.
  const struct {
    const char* name;
    std::optional<Bytes> key;
    const char* outcome;
  } refused[] = {{"no pending request", std::nullopt, "400 unknown device"},
                 {"a forged key", RunnerTestDevice{enrollment}.registration().publicKey,
                  "400 device key differs from the registered one"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    registered = c.key;
    EXPECT_THROW(guardClient.attemptStatus(recoverySession(), kRegistration), std::exception);
    EXPECT_EQ(lastOutcome(), c.outcome);
  }

  registered = recovering.registration().publicKey;
  // With the right key the command gets through. No guard was installed in this test, so the
  // answer is unavailable with no attempts, which is a reply and not a refusal.
  EXPECT_EQ(guardClient.attemptStatus(recoverySession(), kRegistration),
            (runner::PinAttemptStatus{runner::PinAttemptState::UNAVAILABLE, 0, 0}));
  // Recovery registers nothing: the same device is still unknown to "/guard".
  EXPECT_THROW(guardClient.status(runner::RunnerClientSession(host.origin(), kAccount, kFamily, enrollment.id,
                                                              enrollment.generation, runner.runnerPublicKey(),
                                                              recovering.keyId(), recovering.seed(), kToken)),
               std::exception);
  // The pending key is still registered at this point, so the refusal shows that "/guard" does not
  // accept it.
  EXPECT_EQ(lastOutcome(), "400 unknown device");
}

}  // namespace
}  // namespace vorla::localservices::runner_guard_join_test
