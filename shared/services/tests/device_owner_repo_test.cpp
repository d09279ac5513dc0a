/*
 * Checks the repository's decision logic alone, with a mock in place of the authenticator. The
 * repository asks for availability, answers at once when there is no lock, and otherwise passes
 * the reason on and returns the authenticator's decision. Strict mocks turn an extra call into a
 * failure, so the tests fix the number of calls as well as the results.
 */
#include "shared/services/device_owner_repo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorla::services::device_owner_repo_test {
namespace {

using ::testing::Return;
using ::testing::StrictMock;
namespace decision = model::device_owner;

class MockAuthenticator : public IDeviceOwnerAuthenticator {
 public:
  MOCK_METHOD(model::DeviceOwnerDecision, authenticate, (const std::string& reason), (override));
  MOCK_METHOD(DeviceOwnerAvailability, availability, (), (override));
};

TEST(DeviceOwnerRepoTest, NoLockNeedsNoPrompt) {
  auto authenticator = std::make_shared<StrictMock<MockAuthenticator>>();
  EXPECT_CALL(*authenticator, availability()).WillOnce(Return(DeviceOwnerAvailability::NO_DEVICE_LOCK));
  // StrictMock: any call of authenticate fails the test.
  EXPECT_EQ(DeviceOwnerRepo(authenticator).check("Delete the account"),
            model::DeviceOwnerDecision(decision::NoDeviceLock{}));
}

TEST(DeviceOwnerRepoTest, EachResultMapsWithTheReasonUnchanged) {
  // NoDeviceLock is in the table too: even after availability said AVAILABLE, the prompt may still
  // report that there is no lock, and that answer is passed on.
  const std::vector<std::pair<model::DeviceOwnerDecision, model::DeviceOwnerDecision>> table = {
      {decision::Authenticated{}, decision::Authenticated{}},
      {decision::NoDeviceLock{}, decision::NoDeviceLock{}},
      {decision::Cancelled{}, decision::Cancelled{}},
      {decision::Failed{}, decision::Failed{}},
  };
  // Quotes and a multi-byte UTF-8 dash would reveal escaping or re-encoding on the way, since the
  // mock accepts only an equal string.
  const std::string reason = "Set a PIN for \"Home\" \xE2\x80\x94 confirm it is you.";
  for (const auto& [answer, expected] : table) {
    // A new mock for each row, so its expectations are verified when it is destroyed at the end of
    // the pass.
    auto authenticator = std::make_shared<StrictMock<MockAuthenticator>>();
    EXPECT_CALL(*authenticator, availability()).WillOnce(Return(DeviceOwnerAvailability::AVAILABLE));
    EXPECT_CALL(*authenticator, authenticate(reason)).WillOnce(Return(answer));
    EXPECT_EQ(DeviceOwnerRepo(authenticator).check(reason), expected);
  }
}

TEST(DeviceOwnerRepoTest, FailuresPassUnchangedAndTheUnavailableAuthenticatorRefuses) {
  auto authenticator = std::make_shared<StrictMock<MockAuthenticator>>();
  EXPECT_CALL(*authenticator, availability()).WillOnce(Return(DeviceOwnerAvailability::AVAILABLE));
  // The return type is spelled out because a lambda that only throws would otherwise be deduced as
  // returning void.
  EXPECT_CALL(*authenticator, authenticate("r")).WillOnce([](const std::string&) -> model::DeviceOwnerDecision {
    throw std::runtime_error("prompt broke");
  });
  EXPECT_THROW(DeviceOwnerRepo(authenticator).check("r"), std::runtime_error);

  EXPECT_EQ(DeviceOwnerRepo(UnavailableDeviceOwnerAuthenticator::shared()).check("r"),
            model::DeviceOwnerDecision(decision::Failed{}));
}

}  // namespace
}  // namespace vorla::services::device_owner_repo_test
