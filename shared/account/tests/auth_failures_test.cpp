/*
 * Checks how an authentication failure turns into a user message, a telemetry code and a report.
 * The message depends on both the error and the operation, while the code depends on the error
 * alone, so one code can go with several texts. Small helpers build the errors as exception
 * pointers, nested where a cause matters, and a table runs them through both functions. The
 * remaining tests cover the depth of the search for a network cause, the names used in telemetry,
 * the redaction of users, and the one log line and one event of a report.
 */
#include "shared/account/auth/auth_failures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"

namespace vorla::account::auth_failures_test {
namespace {

using lumar::SupabaseAuthRequestException;
using lumar::SupabaseSessionException;
using lumar::SupabaseSessionFailure;
using services::ReviewSignInRejectedException;
using enum AuthOperation;

// Builds the pointer without a throw and keeps the exact type E, which the classification depends
// on. An exception_ptr given as the last argument becomes the cause, so nested calls make a chain.
template <class E, class... Args>
std::exception_ptr err(Args&&... args) {
  return std::make_exception_ptr(E(std::forward<Args>(args)...));
}
// nullopt stands for a refusal that came without a code. The text "refused" appears in none of the
// expected messages, so a leak of the internal text would fail the table.
std::exception_ptr request(std::optional<std::string> code) {
  return err<SupabaseAuthRequestException>(std::move(code), "refused");
}
// The status alone decides the outcome: 401 and 404 share one message but have different codes,
// while 429 and 503 each have their own message.
std::exception_ptr review(int status) { return err<ReviewSignInRejectedException>(status); }

// Shared by an expired code from the normal sign-in and by a rejected review sign-in, so the user
// reads the same text for both.
const std::string EXPIRED = "That code is invalid or has expired. Request a new code and try again.";
const std::string KEYRING = "Vorla can't use your keyring: it is locked or refused access. Unlock it and try again.";
const std::string CONNECT = "Couldn\u2019t connect. Check your internet connection and try again.";

// Needs no lock, since the report is made on the test's own thread.
class RecordingAnalytics : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    // An event without properties is stored as an empty object, so a check can dump it without
    // testing for a value first.
    events.emplace_back(name, params.value_or(lumar::AnalyticsProperties::object()));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
  std::vector<std::pair<std::string, lumar::AnalyticsProperties>> events;
};

// A code counts only where it fits the operation. For example, "otp_expired" gives the
// expired-code text when verifying a sign-in but the general text when sending a code, and the
// telemetry code is "otp_expired" both times.
TEST(AuthFailures, MessagesAndCodesFollowThePrecedence) {
  struct Case {
    // May be null: one row expects the operation's general message and "unknown_error" for it.
    std::exception_ptr error;
    AuthOperation operation;
    std::string message;
    std::string code;
  };
  // Built from the constant, so the expected text follows a change of the support address.
  const std::string banned = "This account is unavailable. Contact " + std::string(model::SUPPORT_EMAIL_ADDRESS) + " for help.";
  // Message and code follow separate orders. An IoError beneath an "otp_expired" refusal gives the
  // connection message, yet the code stays "otp_expired". An unrecognised or absent request code
  // becomes "auth_request_error". An AuthException shows its own text if it has one and otherwise
  // the operation's general text. Storage failures have the code "unknown_error" in all rows here,
  // whether or not the keyring message is shown.
  const std::vector<Case> cases = {
      {request("otp_expired"), VERIFY_SIGN_IN_CODE, EXPIRED, "otp_expired"},
      {request("otp_expired"), SEND_SIGN_IN_CODE, "Couldn\u2019t send a sign-in code. Please try again.", "otp_expired"},
      {request("weird_new_code"), SEND_SIGN_IN_CODE, "Couldn\u2019t send a sign-in code. Please try again.", "auth_request_error"},
      {request(std::nullopt), VERIFY_EMAIL_CHANGE, "Couldn\u2019t verify that code. Please try again.", "auth_request_error"},
      {request("email_exists"), RESEND_EMAIL_CHANGE, "Couldn\u2019t resend the verification code. Please try again.", "email_exists"},
      {request("email_exists"), START_EMAIL_CHANGE, "That email is already in use. Try a different email address.", "email_exists"},
      {request("user_banned"), SEND_SIGN_IN_CODE, "Couldn\u2019t send a sign-in code. Please try again.", "user_banned"},
      {request("user_banned"), VERIFY_SIGN_IN_CODE, banned, "user_banned"},
      {request("over_email_send_rate_limit"), SEND_SIGN_IN_CODE, "Please wait before requesting another sign-in link.", "over_email_send_rate_limit"},
      {request("hook_timeout"), START_EMAIL_CHANGE, "Email changes are temporarily unavailable. Please try again later.", "hook_timeout"},
      {request("session_expired"), SIGN_OUT, "Couldn\u2019t sign out. Please try again.", "session_expired"},
      {review(401), VERIFY_SIGN_IN_CODE, EXPIRED, "review_sign_in_rejected"},
      {review(404), VERIFY_SIGN_IN_CODE, EXPIRED, "review_sign_in_not_found"},
      {review(429), VERIFY_SIGN_IN_CODE, "Too many attempts. Please wait a few minutes and try again.", "review_sign_in_rate_limited"},
      {review(503), VERIFY_SIGN_IN_CODE, "Email sign-in is temporarily unavailable. Please try again later.", "review_sign_in_unavailable"},
      {err<SupabaseSessionException>(SupabaseSessionFailure::SERVICE), REFRESH_SESSION,
       "Vorla couldn't refresh your session. Please try again.", "session_service"},
      {err<SupabaseSessionException>(SupabaseSessionFailure::SERVICE), RESTORE_SESSION,
       "Vorla couldn\u2019t restore your session. Please try again.", "session_service"},
      {err<SupabaseSessionException>(SupabaseSessionFailure::NETWORK), SIGN_OUT, CONNECT, "session_network"},
      {err<SupabaseSessionException>(SupabaseSessionFailure::INVALID_RESPONSE), RESTORE_SESSION,
       "Couldn\u2019t restore your session. Please try again.", "session_invalid_response"},
      {err<AuthException>("Enter a valid email address."), SEND_SIGN_IN_CODE, "Enter a valid email address.", "validation_error"},
      {err<AuthException>(std::nullopt), SIGN_OUT, "Couldn\u2019t sign out. Please try again.", "validation_error"},
      {err<platform::IllegalStateError>(), SEND_SIGN_IN_CODE, "Couldn\u2019t send a sign-in code. Please try again.", "unknown_error"},
      {err<platform::IoError>("reset"), VERIFY_EMAIL_CHANGE, CONNECT, "network_error"},
      // A network failure beneath a request failure wins over its code.
      {err<SupabaseAuthRequestException>("otp_expired", "refused", err<platform::IoError>()), VERIFY_SIGN_IN_CODE,
       CONNECT, "otp_expired"},
      {nullptr, REFRESH_SESSION, "Couldn\u2019t refresh your session. Please try again.", "unknown_error"},
      // The keyring locked or refusing: nothing was sent or checked, and only unlocking helps.
      {err<services::PlatformStorageUnavailableException>(err<lumar::SecureStorageException>("failed", -36)),
       SEND_SIGN_IN_CODE, KEYRING, "unknown_error"},
      {err<lumar::SecureStorageException>("failed", -36), VERIFY_SIGN_IN_CODE, KEYRING, "unknown_error"},
      {err<platform::Error>("restore failed", err<lumar::SecureStorageException>("failed", -25291)), RESTORE_SESSION,
       KEYRING, "unknown_error"},
      {err<lumar::SecureStorageException>("failed", -25291), SIGN_OUT, KEYRING, "unknown_error"},
      // A keychain failure that is no lock (two writers that did not settle, data that cannot be
      // decoded): trying again may help, and the keyring is not blamed.
      {err<lumar::SecureStorageException>("Keychain store could not settle after concurrent writes"), SIGN_OUT,
       "Couldn\u2019t sign out. Please try again.", "unknown_error"},
      {err<platform::Error>("restore failed",
                            err<lumar::SecureStorageException>("Keychain retrieve failed with status: -26275", -26275)),
       RESTORE_SESSION, "Couldn\u2019t restore your session. Please try again.", "unknown_error"},
  };
  // The expectations do not stop the loop, so one run shows all the failing rows. The printed
  // index counts from 0 in table order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(authFailureMessage(cases[i].error, cases[i].operation), cases[i].message) << i;
    EXPECT_EQ(failureCode(cases[i].error), cases[i].code) << i;
  }
}

// Puts the given number of plain errors around inner, each holding the previous one as its cause.
// With 0 levels inner comes back unchanged.
std::exception_ptr wrapped(std::exception_ptr inner, int levels) {
  for (int i = 0; i < levels; ++i) inner = err<platform::Error>("layer", inner);
  return inner;
}

TEST(AuthFailures, NetworkFailureLooksEightDeepAtMost) {
  const auto io = err<platform::IoError>("closed");
  // Seven layers make the IoError the eighth exception in the chain, the last one looked at. With
  // eight layers it is the ninth and is no longer found.
  EXPECT_TRUE(isNetworkFailure(wrapped(io, 7)));
  EXPECT_FALSE(isNetworkFailure(wrapped(io, 8)));
  EXPECT_FALSE(isNetworkFailure(wrapped(err<platform::Error>("plain"), 3)));
  EXPECT_FALSE(isNetworkFailure(nullptr));
  // The code lookup finds the cause at the same depth, so a deeply wrapped IoError is not filed as
  // unknown.
  EXPECT_EQ(failureCode(wrapped(io, 7)), "network_error");
}

TEST(AuthFailures, TelemetryNames) {
  EXPECT_EQ(telemetryName(VERIFY_SIGN_IN_CODE), "verify_sign_in_code");
  EXPECT_EQ(telemetryName(REFRESH_SESSION), "refresh_session");
  EXPECT_TRUE(isEmailChangeOperation(RESEND_EMAIL_CHANGE));
  EXPECT_FALSE(isEmailChangeOperation(SIGN_OUT));
  // Only the name of the state is given; the user or the error text inside it does not reach
  // telemetry.
  EXPECT_EQ(telemetryStateName(auth_state::Authenticated{AuthUser{"id", "a@b.c"}}), "authenticated");
  EXPECT_EQ(telemetryStateName(auth_state::Error{"x"}), "error");
  // Neither the id nor the address may show up in text form. The next check covers the same user
  // nested inside a state, where printing the outer value must not bypass the redaction.
  EXPECT_EQ(platform::toText(AuthUser{"user-1", "a@b.c"}), "AuthUser(REDACTED)");
  EXPECT_EQ(platform::toText(AuthState(auth_state::Authenticated{AuthUser{"user-1", "a@b.c"}})),
            "Authenticated(user=AuthUser(REDACTED))");
  EXPECT_EQ(platform::toText(AuthState(auth_state::Initializing{})), "Initializing");
}

TEST(AuthFailures, ReportWritesOneLineAndOneEvent) {
  RecordingAnalytics analytics;
  ::testing::internal::CaptureStderr();
  // The 2 is the initialization attempt, which comes back in the event as
  // "initialization_attempt".
  reportOperationFailure(analytics, auth_state::Initializing{}, 2, telemetryName(VERIFY_SIGN_IN_CODE),
                         request("otp_expired"));
  // Ends the capture begun above and returns what was written. The two calls must stay paired,
  // with the report between them.
  const std::string log = ::testing::internal::GetCapturedStderr();
  // A substring match, so the line may carry other text before or after this part.
  EXPECT_THAT(log, ::testing::HasSubstr("[AuthRepo] Authentication operation failed: operation=verify_sign_in_code "
                                        "code=otp_expired type=SupabaseAuthRequestException"));
  // Must stop the test on failure, because the checks below index the first event.
  ASSERT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(analytics.events[0].first, "auth_operation_failed");
  // Comparing the dumped text fixes the order of the keys as well as their values, and an added
  // property would fail it too.
  EXPECT_EQ(analytics.events[0].second.dump(),
            R"({"telemetry_schema_version":1,"operation":"verify_sign_in_code","failure_code":"otp_expired",)"
            R"("auth_state":"initializing","initialization_attempt":2})");
}

}  // namespace
}  // namespace vorla::account::auth_failures_test
