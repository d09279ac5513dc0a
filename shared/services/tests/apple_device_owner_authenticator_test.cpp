// The device-owner authenticator and repository over the polkit prompt, against a polkit
// stand-in on a private bus.

#include <gtest/gtest.h>

#include "platform/async/async.hpp"
#include "platform/dbus/private_bus.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "shared/services/apple_device_owner_authenticator.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "testing/systembus/fake_authority.hpp"

namespace vorla::services::apple_device_owner_authenticator_test {
namespace {

using localservices::AuthorityAnswer;
using localservices::AuthorityError;
using localservices::AuthorityHold;
using localservices::AuthorityResult;
using localservices::FakeAuthority;
namespace result = model::device_owner;

// The capital first letter, the curly apostrophe and the final full stop all matter: the bridge
// must receive this text unchanged, while the polkit request is expected to carry a reshaped form
// of it.
constexpr const char* kReason = "Confirm it’s you before deleting your account.";

// A bridge that answers every prompt at once with a fixed outcome.
class FixedBridge final : public desktop::IDeviceOwnerPromptBridge {
 public:
  explicit FixedBridge(model::DeviceOwnerDecision result) : result_(result) {}
  // Completes before returning, so the authenticator must cope with an answer that arrives while
  // its call into the bridge is still running. The reason is recorded first, so it is already
  // there when the completion runs.
  void authenticate(const std::string& reason, std::function<void(model::DeviceOwnerDecision)> completion) override {
    reasons.push_back(reason);
    completion(result_);
  }
  bool hasDeviceLock() override { return true; }
  std::vector<std::string> reasons;

 private:
  model::DeviceOwnerDecision result_;
};

TEST(AppleDeviceOwnerAuthenticator, EachPromptOutcomeMapsWithTheReasonUnchanged) {
  const std::vector<std::pair<model::DeviceOwnerDecision, model::DeviceOwnerDecision>> table = {
      {result::Authenticated{}, result::Authenticated{}},
      {result::Cancelled{}, result::Cancelled{}},
      {result::Failed{}, result::Failed{}},
      {result::NoDeviceLock{}, result::NoDeviceLock{}},
  };
  for (const auto& [outcome, expected] : table) {
    // A new bridge for each row keeps the recorded reasons to one entry, so the comparison below
    // also proves that one authenticate call prompts once.
    auto bridge = std::make_shared<FixedBridge>(outcome);
    EXPECT_EQ(AppleDeviceOwnerAuthenticator(bridge).authenticate(kReason), expected);
    EXPECT_EQ(bridge->reasons, std::vector<std::string>{kReason});
  }
}

// Each test gets a fixture of its own and therefore a fresh bus. The bus is a member, so it is up
// before the test body creates its authority and is torn down after that local object has gone.
class AppleDeviceOwnerAuthenticatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppleDeviceOwnerAuthenticator> makeAuthenticator() {
    return std::make_shared<AppleDeviceOwnerAuthenticator>(std::make_shared<desktop::DeviceOwnerAuthenticator>());
  }

  platform::PrivateSystemBus bus_;
};

// If polkit grants the action without a challenge, there is no secret to ask for, which counts as
// having no lock. Two requests are expected: one from the direct availability call and one from
// the lock test inside check. Flags of 0 mean that polkit may not interact with the user, so a
// prompt would show up here as a 1.
TEST_F(AppleDeviceOwnerAuthenticatorTest, AnAuthorizationWithoutChallengeIsNoLockAndNeedsNoPrompt) {
  FakeAuthority authority(AuthorityResult{.authorized = true});
  auto authenticator = makeAuthenticator();
  EXPECT_EQ(authenticator->availability(), DeviceOwnerAvailability::NO_DEVICE_LOCK);
  EXPECT_EQ(DeviceOwnerRepo(authenticator).check(kReason), model::DeviceOwnerDecision(model::device_owner::NoDeviceLock{}));
  const auto requests = authority.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request.flags, 0u) << "an interactive check was made";
}

// Doubt counts as a lock: if the lock test fails, the answer is AVAILABLE and not NO_DEVICE_LOCK,
// so the repository goes on to prompt. The authority lives for one pass of the loop, and the last
// check, after the loop, runs with none on the bus.
TEST_F(AppleDeviceOwnerAuthenticatorTest, AChallengeAnErrorOrNoAuthorityMeansALock) {
  for (const AuthorityAnswer& answer : std::vector<AuthorityAnswer>{
           AuthorityResult{.authorized = false, .challenge = true}, AuthorityError{"org.freedesktop.PolicyKit1.Error.Failed"}}) {
    FakeAuthority authority(answer);
    EXPECT_EQ(makeAuthenticator()->availability(), DeviceOwnerAvailability::AVAILABLE);
  }
  EXPECT_EQ(makeAuthenticator()->availability(), DeviceOwnerAvailability::AVAILABLE);
}

TEST_F(AppleDeviceOwnerAuthenticatorTest, ThePromptsAnswerBecomesTheResult) {
  const std::vector<std::pair<AuthorityAnswer, model::DeviceOwnerDecision>> table = {
      {AuthorityResult{.authorized = true}, result::Authenticated{}},
      {AuthorityResult{.authorized = false, .details = {{"polkit.dismissed", "true"}}}, result::Cancelled{}},
      {AuthorityError{"org.freedesktop.PolicyKit1.Error.Cancelled"}, result::Cancelled{}},
      {AuthorityResult{.authorized = false}, result::Failed{}},
      {AuthorityError{"org.freedesktop.PolicyKit1.Error.Failed"}, result::Failed{}},
  };
  for (const auto& [answer, expected] : table) {
    FakeAuthority authority(answer);
    EXPECT_EQ(makeAuthenticator()->authenticate(kReason), expected);
    const auto requests = authority.requests();
    // Calling authenticate directly makes no lock test first, so the prompt is the sole request.
    // Its flags are 1, polkit's bit for allowing user interaction.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, 1u);
    // The message sent to polkit starts in lower case and has lost its final full stop; the curly
    // apostrophe is kept.
    EXPECT_EQ(requests[0].details.at("reason"), "confirm it’s you before deleting your account");
  }
}

TEST_F(AppleDeviceOwnerAuthenticatorTest, TheRepositoryPromptsWhenThereIsALock) {
  FakeAuthority authority(AuthorityResult{.authorized = false, .challenge = true});
  auto authenticator = makeAuthenticator();
  DeviceOwnerRepo repo(authenticator);
  // Both checks are held, so the test answers them in turn.
  auto scope = platform::Scope::create();
  // Replaces the answer given to the constructor before a request has been made, so both requests
  // of the check are held.
  authority.answerWith(AuthorityHold{});
  // Runs as a task because check blocks until it is answered, and this thread has to give those
  // answers. The lambda borrows repo by reference, which holds because the result is awaited
  // before the test ends.
  auto check = scope.async([&] { return repo.check(kReason); });
  // The lock test itself is held: answer it with a challenge, then the prompt with a grant.
  ASSERT_TRUE(authority.awaitHeld(1));
  authority.releaseHeld(AuthorityResult{.authorized = false, .challenge = true});
  ASSERT_TRUE(authority.awaitHeld(1));
  authority.releaseHeld(AuthorityResult{.authorized = true});
  EXPECT_EQ(check.await(), model::DeviceOwnerDecision(model::device_owner::Authenticated{}));
  const auto requests = authority.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The order is the point: first the silent lock test, then the interactive prompt.
  EXPECT_EQ(requests[0].flags, 0u);
  EXPECT_EQ(requests[1].flags, 1u);
}

TEST_F(AppleDeviceOwnerAuthenticatorTest, ACancelledCallerLeavesThePromptOpenAndItsAnswerIsDropped) {
  FakeAuthority authority(AuthorityHold{});
  auto authenticator = makeAuthenticator();
  auto scope = platform::Scope::create();
  auto call = scope.async([&] { return authenticator->authenticate(kReason); });
  ASSERT_TRUE(authority.awaitHeld(1));
  // Cancelled only after the request is known to be held. An earlier cancel could stop the task
  // before it reached the authority, and the test would prove nothing about an open prompt.
  call.cancel();
  EXPECT_THROW(call.await(), platform::CancellationError);
  // Nothing withdrew the request: it is still held, and answering it now changes nothing.
  EXPECT_TRUE(authority.awaitHeld(1, std::chrono::milliseconds(0)));
  authority.releaseHeld(AuthorityResult{.authorized = true});
  // The authenticator still serves the next caller.
  authority.answerWith(AuthorityResult{.authorized = false, .details = {{"polkit.dismissed", "true"}}});
  // The late answer was a grant and this one is a dismissal, so Cancelled shows that the second
  // caller got its own answer; a leaked one would give Authenticated.
  EXPECT_EQ(authenticator->authenticate(kReason), model::DeviceOwnerDecision(result::Cancelled{}));
  // One request for each authenticate call: the abandoned one was not sent again.
  EXPECT_EQ(authority.requests().size(), 2u);
}

}  // namespace
}  // namespace vorla::services::apple_device_owner_authenticator_test
