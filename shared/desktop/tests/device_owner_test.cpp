// The prompt's sentence, and the owner check over a polkit stand-in on a private bus: the lock
// test, the prompt's outcomes and what a request carries.

#include <gtest/gtest.h>

#include <thread>

#include "platform/async/async.hpp"
#include "platform/dbus/private_bus.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "testing/systembus/fake_authority.hpp"

namespace vorla::desktop::device_owner_test {
namespace {

using localservices::AuthorityAnswer;
using localservices::AuthorityError;
using localservices::AuthorityHold;
using localservices::AuthorityResult;
using localservices::FakeAuthority;

// The steps run in a fixed order: blanks at both ends go, then the trailing full stops, then the
// first letter is lowered. They are not repeated, so "Done. ." loses its last stop and keeps the
// blank before it, giving "done. ".
TEST(MacDeviceOwnerPrompt, TurnsTheReasonIntoTheSentence) {
  // Blanks include the no-break and the ideographic space. The ellipsis character is no full stop
  // and stays, and a first character without a lower-case form is left as it is.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"  Confirm it’s you before deleting your account..  ", "confirm it’s you before deleting your account"},
      {"Confirm it’s you before deleting your account.", "confirm it’s you before deleting your account"},
      {"...", ""},
      {" .. ", ""},
      {"", ""},
      {"Done. .", "done. "},
      {"Wait…", "wait…"},
      {"9 lives.", "9 lives"},
      {"already lower.", "already lower"},
      {"Élan.", "élan"},
      {"\u00a0Ärger\u3000", "ärger"},
      {"𝐀 bold letter.", "𝐀 bold letter"},
  };
  for (const auto& [reason, sentence] : table) {
    EXPECT_EQ(MacDeviceOwnerPrompt::shared().reasonSentence(reason), sentence) << reason;
  }
  // Both accessors must hand out one and the same object, so addresses are compared.
  EXPECT_EQ(&MacDeviceOwnerPrompt::shared(), &MacDeviceOwnerPrompt::macDeviceOwnerPrompt());
}

class DeviceOwnerAuthenticatorTest : public ::testing::Test {
 protected:
  // Runs one prompt and waits for its completion.
  model::DeviceOwnerDecision prompt(DeviceOwnerAuthenticator& authenticator, const std::string& reason) {
    // The callback captures a copy, and completing that copy releases the await() below, as copies
    // share their state. The lambda is mutable because complete() is called on the captured copy.
    platform::CompletableDeferred<model::DeviceOwnerDecision> answer;
    std::thread::id completionThread;
    authenticator.authenticate(reason, [&, answer](model::DeviceOwnerDecision result) mutable {
      // Written before complete(), so the waiting thread sees the value once await() returns.
      completionThread = std::this_thread::get_id();
      answer.complete(result);
    });
    const auto result = answer.await();
    // The completion must come on another thread; a caller blocked in await() could not run it.
    EXPECT_NE(completionThread, std::this_thread::get_id());
    return result;
  }

  // Built before and destroyed after each test body, so the authorities and authenticators made
  // there have a bus for their whole life.
  platform::PrivateSystemBus bus_;
};

// Asks without prompting. Only a plain authorization says that no lock is set; a challenge, a
// refusal and an error are all read as a lock.
TEST_F(DeviceOwnerAuthenticatorTest, OnlyAnAuthorizationWithoutChallengeMeansNoLock) {
  const std::vector<std::pair<AuthorityAnswer, bool>> table = {
      {AuthorityResult{.authorized = true}, false},
      {AuthorityResult{.authorized = false, .challenge = true}, true},
      {AuthorityResult{.authorized = false}, true},
      {AuthorityError{"org.freedesktop.PolicyKit1.Error.Failed"}, true},
  };
  for (const auto& [answer, hasLock] : table) {
    // Lives for one row, so the next row starts with its own answer and request list, and no
    // authority is left for the check after the loop.
    FakeAuthority authority(answer);
    DeviceOwnerAuthenticator authenticator;
    EXPECT_EQ(authenticator.hasDeviceLock(), hasLock);
    const auto requests = authority.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Zero flags means that polkit must not ask the user; the prompt's request carries 1 instead,
    // which allows it.
    EXPECT_EQ(requests[0].flags, 0u);
    EXPECT_EQ(requests[0].actionId, "ai.vorlaapp.vorla.confirm-owner");
  }
  // No authority on the bus.
  DeviceOwnerAuthenticator authenticator;
  EXPECT_TRUE(authenticator.hasDeviceLock());
}

// A refusal alone is a failure. It becomes a cancellation only with the dismissed detail or with
// polkit's own Cancelled error; a challenge left open and other errors count as failed.
TEST_F(DeviceOwnerAuthenticatorTest, ThePromptsOutcomes) {
  const std::vector<std::pair<AuthorityAnswer, model::DeviceOwnerDecision>> table = {
      {AuthorityResult{.authorized = true}, model::DeviceOwnerDecision(model::device_owner::Authenticated{})},
      {AuthorityResult{.authorized = false, .details = {{"polkit.dismissed", "true"}}}, model::DeviceOwnerDecision(model::device_owner::Cancelled{})},
      {AuthorityError{"org.freedesktop.PolicyKit1.Error.Cancelled"}, model::DeviceOwnerDecision(model::device_owner::Cancelled{})},
      {AuthorityResult{.authorized = false}, model::DeviceOwnerDecision(model::device_owner::Failed{})},
      {AuthorityResult{.authorized = false, .challenge = true}, model::DeviceOwnerDecision(model::device_owner::Failed{})},
      {AuthorityError{"org.freedesktop.PolicyKit1.Error.Failed"}, model::DeviceOwnerDecision(model::device_owner::Failed{})},
      {AuthorityError{"org.freedesktop.DBus.Error.AccessDenied"}, model::DeviceOwnerDecision(model::device_owner::Failed{})},
  };
  for (const auto& [answer, expected] : table) {
    FakeAuthority authority(answer);
    DeviceOwnerAuthenticator authenticator;
    EXPECT_EQ(prompt(authenticator, "Confirm it’s you before deleting your account."), expected);
  }
  // No authority on the bus.
  DeviceOwnerAuthenticator authenticator;
  // Without an authority the completion still arrives; otherwise prompt() would wait forever.
  EXPECT_EQ(prompt(authenticator, "Confirm it’s you."), model::DeviceOwnerDecision(model::device_owner::Failed{}));
}

TEST_F(DeviceOwnerAuthenticatorTest, ARequestCarriesOurBusNameTheActionTheFlagAndTheSentence) {
  FakeAuthority authority(AuthorityResult{.authorized = true});
  DeviceOwnerAuthenticator authenticator;
  ASSERT_EQ(prompt(authenticator, "Confirm it’s you before changing your PIN."), model::DeviceOwnerDecision(model::device_owner::Authenticated{}));
  const auto requests = authority.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].subjectKind, "system-bus-name");
  // The subject is the connection that sends the request. Unique bus names begin with a colon,
  // which tells them from well-known names.
  EXPECT_EQ(requests[0].subjectName, requests[0].sender);
  EXPECT_EQ(requests[0].subjectName.front(), ':');
  EXPECT_EQ(requests[0].actionId, "ai.vorlaapp.vorla.confirm-owner");
  EXPECT_EQ(requests[0].flags, 1u);
  // The reason travels as the finished sentence, lowered and without its full stop.
  EXPECT_EQ(requests[0].details, (std::map<std::string, std::string>{{"reason", "confirm it’s you before changing your PIN"}}));
  EXPECT_EQ(requests[0].cancellationId, "");
}

TEST_F(DeviceOwnerAuthenticatorTest, AnAuthenticatorGoneBeforeTheAnswerFailsItsPromptOnce) {
  FakeAuthority authority(AuthorityHold{});
  // Declared outside the inner scope because the callback refers to both and may run while the
  // authenticator is being destroyed.
  std::atomic<int> completions{0};
  std::optional<model::DeviceOwnerDecision> result;
  {
    DeviceOwnerAuthenticator authenticator;
    authenticator.authenticate("Confirm it’s you.", [&](model::DeviceOwnerDecision r) {
      result = r;
      ++completions;
    });
    // Waits until the request has reached the authority. Otherwise the authenticator could be gone
    // before anything was pending.
    ASSERT_TRUE(authority.awaitHeld(1));
  }
  authority.releaseHeld(AuthorityResult{.authorized = true});
  // Checked without waiting, so the completion must have been delivered by the time the destructor
  // returned. The late approval must neither add a second call nor change the result.
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(result, model::DeviceOwnerDecision(model::device_owner::Failed{}));
}

}  // namespace
}  // namespace vorla::desktop::device_owner_test
