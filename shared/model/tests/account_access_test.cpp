#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::model::account_access_test {
namespace {

using namespace account_access;

TEST(AccountAccessState, EqualityAndTextForm) {
  AccountAccessState notEvaluated = Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED};
  EXPECT_EQ(notEvaluated, AccountAccessState(Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}));
  EXPECT_NE(notEvaluated, AccountAccessState(Unavailable{AccountAccessUnavailableReason::MISSING_KEY_MATERIAL}));
  EXPECT_EQ(platform::toText(notEvaluated), "Unavailable(reason=NOT_EVALUATED)");
  EXPECT_EQ(platform::toText(AccountAccessState(Revoked{})), "Revoked");
  EXPECT_EQ(AccountAccessState(Revoked{}), AccountAccessState(Revoked{}));
  EXPECT_EQ(platform::toText(AccountAccessState(SpaceReady{"a", "", "s"})),
            "SpaceReady(accountId=a, deviceKeyId=, personalSpaceId=s)");
  EXPECT_EQ(allAccountAccessUnavailableReasons().size(), 4u);
  EXPECT_EQ(allAccountAccessUnavailableReasons().back(), AccountAccessUnavailableReason::INVALID_KEY_MATERIAL);
}

TEST(AccountRpcException, MessageCarriesOnlyTheStatus) {
  AccountRpcException notFound(404);
  EXPECT_STREQ(notFound.what(), "Account request failed (404)");
  EXPECT_EQ(notFound.reason(), std::nullopt);
  AccountRpcException serverError(500, "database on fire");
  EXPECT_STREQ(serverError.what(), "Account request failed (500)");
  EXPECT_EQ(serverError.statusCode(), 500);
  EXPECT_EQ(serverError.reason(), "database on fire");
  EXPECT_EQ(platform::causeOf(serverError), nullptr);
}

TEST(DeviceOwnerDecision, GroupsDecideWhetherTheActionGoesAhead) {
  using namespace device_owner;
  EXPECT_TRUE(isSatisfied(Authenticated{}));
  EXPECT_TRUE(isSatisfied(NoDeviceLock{}));
  EXPECT_TRUE(isRefused(Cancelled{}));
  EXPECT_TRUE(isRefused(Failed{}));
  EXPECT_EQ(platform::toText(DeviceOwnerDecision(NoDeviceLock{})), "NoDeviceLock");
  EXPECT_NE(DeviceOwnerDecision(Cancelled{}), DeviceOwnerDecision(Failed{}));
}

}  // namespace
}  // namespace vorla::model::account_access_test
