#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/preferred_name.hpp"
#include "shared/services/account_profile_service.hpp"
#include "shared/services/device_owner.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/account_functions.hpp"

namespace vorla::services::profile_and_review_test {
namespace {

using localservices::Reply;
using platform::OrderedJson;

class ProfileServiceTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two below use its backend while they are being built.
  testing_support::RpcFixture fixture;
  localservices::LocalAccountFunctions functions{fixture.backend};
  AccountProfileService profiles{std::make_shared<SupabaseAppRpc>(
      [this] { return fixture.http; }, fixture.supabase, fixture.backend.url(), fixture.backend.publishableKey())};
};

TEST_F(ProfileServiceTest, ReadsAndWritesTheNameThroughTheProcedures) {
  EXPECT_EQ(profiles.fetchName(fixture.accountId), std::nullopt);
  // The saved name comes back as stored, with the blanks around it cut, so a caller should use the
  // result and not its own input.
  EXPECT_EQ(profiles.saveName(fixture.accountId, " Ada "), "Ada");
  EXPECT_EQ(profiles.fetchName(fixture.accountId), "Ada");
  EXPECT_EQ(profiles.saveName(fixture.accountId, std::nullopt), std::nullopt);

  auto writes = fixture.backend.server().requests("/rest/v1/rpc/account_profile_set_name");
  ASSERT_EQ(writes.size(), 2u);
  // Clearing the name sends an explicit null; the key is not left out.
  EXPECT_EQ(writes[1].body, R"({"expected_account_id":")" + fixture.accountId + R"(","preferred_name":null})");
  auto reads = fixture.backend.server().requests("/rest/v1/rpc/account_profile_get");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].body, R"({"expected_account_id":")" + fixture.accountId + R"("})");
  EXPECT_EQ(reads[0].header("Authorization"), "Bearer " + fixture.supabase->currentAccessTokenOrNull().value());

  // A stored name the rule refuses fails the read.
  functions.setStoredName(fixture.accountId, "   ");
  try {
    profiles.fetchName(fixture.accountId);
    ADD_FAILURE() << "a blank name was read";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), model::PreferredName::VALIDATION_MESSAGE);
  }
}

TEST(ProfileReplyTest, ReadsEachShapeInOrder) {
  struct Case {
    const char* reply;
    std::optional<std::string> name;
    const char* failure;  // "argument", "state" or none
  };
  // The reader separates no name from a bad reply: a null is a valid answer, a missing key is a
  // "state" failure, and a wrong shape or a blank name is an "argument" failure. A boolean is read
  // as its text, so true gives the name "true", while the number 42 is refused.
  for (const auto& c : std::vector<Case>{
           {R"({"preferred_name":null})", std::nullopt, nullptr},
           {R"({"preferred_name":" Ada ","other":1})", "Ada", nullptr},
           {R"({"preferred_name":true})", "true", nullptr},
           {R"({"preferred_name":42})", std::nullopt, "argument"},
           {R"({})", std::nullopt, "state"},
           {R"({"preferred_name":{}})", std::nullopt, "argument"},
           {R"({"preferred_name":["Ada"]})", std::nullopt, "argument"},
           {R"({"preferred_name":"  "})", std::nullopt, "argument"},
           {R"([])", std::nullopt, "argument"},
           {R"("Ada")", std::nullopt, "argument"},
           {R"(null)", std::nullopt, "argument"},
       }) {
    SCOPED_TRACE(c.reply);
    auto reply = OrderedJson::parse(c.reply);
    if (!c.failure) {
      EXPECT_EQ(AccountProfileService::readReply(reply), c.name);
    } else if (std::string(c.failure) == "state") {
      try {
        AccountProfileService::readReply(reply);
        ADD_FAILURE();
      } catch (const std::logic_error& e) {
        // std::invalid_argument derives from std::logic_error, so the catch would take it as well;
        // the cast makes sure the missing key is reported as the plain kind.
        EXPECT_EQ(dynamic_cast<const std::invalid_argument*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Invalid profile response");
      }
    } else {
      EXPECT_THROW(AccountProfileService::readReply(reply), std::invalid_argument);
    }
  }
}

TEST(DeviceOwnerTest, TheUnavailableAuthenticatorSaysAvailableThenFails) {
  // A caller cannot learn from availability() that authentication will not work here; it has to
  // handle the Failed decision.
  auto& authenticator = *UnavailableDeviceOwnerAuthenticator::shared();
  EXPECT_EQ(authenticator.availability(), DeviceOwnerAvailability::AVAILABLE);
  EXPECT_EQ(authenticator.authenticate("Delete the account"), model::DeviceOwnerDecision(model::device_owner::Failed{}));
  // The text of a decision is the bare name of the alternative it holds.
  EXPECT_EQ(platform::toText(model::DeviceOwnerDecision(model::device_owner::NoDeviceLock{})), "NoDeviceLock");
  EXPECT_EQ(platform::toText(model::DeviceOwnerDecision(model::device_owner::Authenticated{})), "Authenticated");
}

class ReviewSignInTest : public ::testing::Test {
 protected:
  // Declared first because the functions and the service below take its backend's values during
  // construction.
  testing_support::RpcFixture fixture;
  localservices::LocalAccountFunctions functions{fixture.backend};
  HttpReviewSignInService review{[this] { return fixture.http; }, fixture.backend.url(),
                                 fixture.backend.publishableKey()};
};

TEST_F(ReviewSignInTest, ExchangesAReviewerCodeForAMailedOne) {
  functions.addReviewer("review@example.test", "424242");
  auto otp = review.exchange("review@example.test", "424242");
  // The exchange makes the backend issue a login code for the address, and the service returns
  // that code and not the reviewer's own.
  EXPECT_EQ(otp, fixture.backend.latestCode("review@example.test"));
  auto requests = fixture.backend.server().requests("/functions/v1/review-sign-in");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"email":"review@example.test","code":"424242"})");
  EXPECT_EQ(requests[0].header("apikey"), fixture.backend.publishableKey());
  // The exchange comes before sign-in, so the request carries the publishable key and no bearer
  // token, although the fixture has a session.
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);

  try {
    // The address is a known reviewer, so only the code can be the reason for the 403.
    review.exchange("review@example.test", "000000");
    ADD_FAILURE() << "a wrong code was exchanged";
  } catch (const ReviewSignInRejectedException& e) {
    EXPECT_EQ(e.statusCode(), 403);
    EXPECT_STREQ(e.what(), "Review sign-in was refused");
  }

  // The scripted replies bypass the reviewer list, so address and code do not matter. Unknown keys
  // are ignored, but a reply without "otp" is a parsing error.
  fixture.backend.server().script("POST", "/functions/v1/review-sign-in", {Reply{200, R"({"otp":"x","more":1})"}});
  EXPECT_EQ(review.exchange("a@example.test", "1"), "x");
  fixture.backend.server().script("POST", "/functions/v1/review-sign-in", {Reply{200, R"({"code":"x"})"}});
  EXPECT_THROW(review.exchange("a@example.test", "1"), platform::JsonError);
}

}  // namespace
}  // namespace vorla::services::profile_and_review_test
