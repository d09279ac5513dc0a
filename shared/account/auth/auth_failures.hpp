#pragma once
// Every failure of the auth repository becomes a sentence for the user, a short failure code
// for telemetry, one warning line and one analytics event. Pure mapping: no addresses, ids,
// codes or tokens ever reach a log line or an event.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "shared/account/auth/auth_state.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::account {

// The order matters: the message tables are indexed by it.
enum class AuthOperation {
  SEND_SIGN_IN_CODE,
  VERIFY_SIGN_IN_CODE,
  START_EMAIL_CHANGE,
  VERIFY_EMAIL_CHANGE,
  RESEND_EMAIL_CHANGE,
  SIGN_OUT,
  RESTORE_SESSION,
  REFRESH_SESSION,
};

// The value's name in lower case, e.g. "verify_sign_in_code".
std::string telemetryName(AuthOperation operation);

// The failure every result of the auth repository carries: `message` is the sentence for the
// user (absent only when built without one).
class AuthException : public platform::Error {
 public:
  explicit AuthException(std::optional<std::string> message, std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)) {}
};

// The backend error codes reported as themselves.
bool isKnownAuthErrorCode(std::string_view code);

std::string authFailureMessage(const std::exception_ptr& error, AuthOperation operation);
std::string codeFailureMessage(AuthOperation operation, const std::optional<std::string>& code);
std::string unavailableMessage(AuthOperation operation);
std::string operationFallbackMessage(AuthOperation operation);
bool isEmailChangeOperation(AuthOperation operation);
std::string failureCode(const std::exception_ptr& error);
// The error and at most 7 causes below it: true when one is an I/O error.
bool isNetworkFailure(const std::exception_ptr& error);
std::string telemetryStateName(const AuthState& state);

// The operation names of failures that are no AuthOperation.
inline constexpr std::string_view ACCESS_TOKEN_OPERATION = "access_token";
inline constexpr std::string_view POST_VERIFICATION_SESSION_CHECK_OPERATION = "post_verification_session_check";

// One warning line under "AuthRepo" and one "auth_operation_failed" event. `state` and
// `attempt` are the repository's at this moment.
void reportOperationFailure(lumar::IAnalyticsService& analytics, const AuthState& state, std::int32_t attempt,
                            std::string_view operation, const std::exception_ptr& error);

inline constexpr std::string_view CONNECTION_FAILED_MESSAGE =
    "Couldn\u2019t connect. Check your internet connection and try again.";

}  // namespace vorla::account
