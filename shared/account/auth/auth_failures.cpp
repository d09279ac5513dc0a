/*
 * Turns an exception caught by the auth repository into the sentence the user reads and into a
 * short code for telemetry. authFailureMessage and failureCode each try the exception types in a
 * fixed order, so the first type that matches decides the result. Backend codes then go through
 * codeFailureMessage, which picks the wording by code and by the operation under way, and ends in
 * operationFallbackMessage when nothing more precise applies. reportOperationFailure joins the
 * code with the current auth state in one log line and one analytics event. No state is kept here,
 * so the results depend on the arguments alone.
 */
#include "shared/account/auth/auth_failures.hpp"

#include <array>
#include <typeinfo>

#include "shared/lumar/log.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/storage/keyring_failure.hpp"

namespace vorla::account {
namespace {

using lumar::SupabaseAuthRequestException;
using lumar::SupabaseSessionException;
using lumar::SupabaseSessionFailure;
using services::ReviewSignInRejectedException;

// Adding a code means raising the size too. A size larger than the list would leave empty entries
// at the end, and isKnownAuthErrorCode would then accept an empty code.
constexpr std::array<std::string_view, 20> KNOWN_CODES = {
    "over_email_send_rate_limit", "over_request_rate_limit", "otp_expired", "email_exists",
    "user_already_exists", "email_address_invalid", "session_not_found", "session_expired",
    "no_authorization", "conflict", "user_banned", "user_sso_managed",
    "email_address_not_authorized", "email_provider_disabled", "otp_disabled", "signup_disabled",
    "request_timeout", "unexpected_failure", "hook_timeout", "hook_timeout_after_retry"};

// Codes that share unavailableMessage instead of a sentence of their own. They must also stand in
// KNOWN_CODES, or telemetry would report them as "auth_request_error".
constexpr std::array<std::string_view, 8> UNAVAILABLE_CODES = {
    "email_address_not_authorized", "email_provider_disabled", "otp_disabled", "signup_disabled",
    "request_timeout", "unexpected_failure", "hook_timeout", "hook_timeout_after_retry"};

// Tests for a type by rethrowing and catching, so a class derived from E matches as well. Gives
// null for an empty pointer or for another type, and the result must not be used after the last
// exception_ptr to the error is gone.
template <class E>
const E* as(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return &e;  // the object lives as long as `error` holds it
  } catch (...) {
    return nullptr;
  }
}

std::string sessionKindName(SupabaseSessionFailure failure) {
  switch (failure) {
    case SupabaseSessionFailure::NETWORK: return "network";
    case SupabaseSessionFailure::SERVICE: return "service";
    case SupabaseSessionFailure::INVALID_RESPONSE: return "invalid_response";
  }
  // Reached for a value outside the enum. With no default label in the switch, a compiler can warn
  // when a new enumerator is left out.
  return "invalid_response";
}

}  // namespace

std::string telemetryName(AuthOperation operation) {
  switch (operation) {
    case AuthOperation::SEND_SIGN_IN_CODE: return "send_sign_in_code";
    case AuthOperation::VERIFY_SIGN_IN_CODE: return "verify_sign_in_code";
    case AuthOperation::START_EMAIL_CHANGE: return "start_email_change";
    case AuthOperation::VERIFY_EMAIL_CHANGE: return "verify_email_change";
    case AuthOperation::RESEND_EMAIL_CHANGE: return "resend_email_change";
    case AuthOperation::SIGN_OUT: return "sign_out";
    case AuthOperation::RESTORE_SESSION: return "restore_session";
    case AuthOperation::REFRESH_SESSION: return "refresh_session";
  }
  return "unknown";
}

bool isKnownAuthErrorCode(std::string_view code) {
  for (auto known : KNOWN_CODES)
    if (known == code) return true;
  return false;
}

// Picks the operations that run for a user who is already signed in, which is why
// codeFailureMessage tells them to sign in again when the session is gone.
bool isEmailChangeOperation(AuthOperation operation) {
  return operation == AuthOperation::START_EMAIL_CHANGE || operation == AuthOperation::VERIFY_EMAIL_CHANGE ||
         operation == AuthOperation::RESEND_EMAIL_CHANGE;
}

std::string operationFallbackMessage(AuthOperation operation) {
  switch (operation) {
    case AuthOperation::SEND_SIGN_IN_CODE: return "Couldn\u2019t send a sign-in code. Please try again.";
    case AuthOperation::VERIFY_SIGN_IN_CODE: return "Couldn\u2019t verify that code. Please try again.";
    case AuthOperation::START_EMAIL_CHANGE: return "Couldn\u2019t start the email change. Please try again.";
    case AuthOperation::VERIFY_EMAIL_CHANGE: return "Couldn\u2019t verify that code. Please try again.";
    case AuthOperation::RESEND_EMAIL_CHANGE: return "Couldn\u2019t resend the verification code. Please try again.";
    case AuthOperation::SIGN_OUT: return "Couldn\u2019t sign out. Please try again.";
    case AuthOperation::RESTORE_SESSION: return "Couldn\u2019t restore your session. Please try again.";
    case AuthOperation::REFRESH_SESSION: return "Couldn\u2019t refresh your session. Please try again.";
  }
  return "Couldn\u2019t finish that. Please try again.";
}

// Wording for a service that cannot do the operation at present, as opposed to input the user
// could correct. Signing out has no such sentence and uses its fallback.
std::string unavailableMessage(AuthOperation operation) {
  switch (operation) {
    case AuthOperation::SEND_SIGN_IN_CODE:
    case AuthOperation::VERIFY_SIGN_IN_CODE:
      return "Email sign-in is temporarily unavailable. Please try again later.";
    case AuthOperation::START_EMAIL_CHANGE:
    case AuthOperation::VERIFY_EMAIL_CHANGE:
    case AuthOperation::RESEND_EMAIL_CHANGE:
      return "Email changes are temporarily unavailable. Please try again later.";
    case AuthOperation::SIGN_OUT: return operationFallbackMessage(operation);
    case AuthOperation::RESTORE_SESSION: return "Vorla couldn\u2019t restore your session. Please try again.";
    // The one message written with a straight apostrophe.
    case AuthOperation::REFRESH_SESSION: return "Vorla couldn't refresh your session. Please try again.";
  }
  return operationFallbackMessage(operation);
}

// Compares the code exactly, case included. A missing code, an unlisted code, or a listed one that
// makes no sense for the operation ends in the operation's fallback sentence.
std::string codeFailureMessage(AuthOperation operation, const std::optional<std::string>& code) {
  using enum AuthOperation;
  if (!code) return operationFallbackMessage(operation);
  const std::string& c = *code;
  const bool emailChange = isEmailChangeOperation(operation);
  // The email limit depends on what was being sent: SEND_SIGN_IN_CODE names the sign-in link,
  // starting or resending an email change names the verification email, and other operations get
  // the general sentence.
  if (c == "over_email_send_rate_limit") {
    switch (operation) {
      case SEND_SIGN_IN_CODE: return "Please wait before requesting another sign-in link.";
      case START_EMAIL_CHANGE:
      case RESEND_EMAIL_CHANGE: return "Please wait before requesting another verification email.";
      default: return "Too many email requests. Please wait and try again.";
    }
  }
  if (c == "over_request_rate_limit") return "Too many attempts. Please wait a few minutes and try again.";
  if (c == "otp_expired") {
    return operation == VERIFY_SIGN_IN_CODE || operation == VERIFY_EMAIL_CHANGE
               ? "That code is invalid or has expired. Request a new code and try again."
               : operationFallbackMessage(operation);
  }
  if (c == "email_exists" || c == "user_already_exists") {
    return operation == START_EMAIL_CHANGE ? "That email is already in use. Try a different email address."
                                           : operationFallbackMessage(operation);
  }
  if (c == "email_address_invalid") return "That email address isn\u2019t supported. Try a different one.";
  if (c == "session_not_found" || c == "session_expired") {
    return emailChange ? "Your session has ended. Sign in again to continue." : operationFallbackMessage(operation);
  }
  if (c == "no_authorization") {
    return emailChange ? "Vorla couldn\u2019t authenticate this request. Sign in again and try again."
                       : operationFallbackMessage(operation);
  }
  if (c == "conflict") return "Another account request is still being processed. Wait a moment and try again.";
  if (c == "user_banned") {
    return operation == VERIFY_SIGN_IN_CODE || emailChange
               ? "This account is unavailable. Contact " + std::string(model::SUPPORT_EMAIL_ADDRESS) + " for help."
               : operationFallbackMessage(operation);
  }
  if (c == "user_sso_managed") {
    return operation == START_EMAIL_CHANGE ? "This email is managed by your sign-in provider and can\u2019t be changed here."
                                           : operationFallbackMessage(operation);
  }
  // Checked after the codes with their own wording. For example, "otp_disabled" during
  // SEND_SIGN_IN_CODE gives the "Email sign-in is temporarily unavailable" sentence.
  for (auto unavailable : UNAVAILABLE_CODES)
    if (unavailable == c) return unavailableMessage(operation);
  return operationFallbackMessage(operation);
}

bool isNetworkFailure(const std::exception_ptr& error) {
  std::exception_ptr current = error;
  // The limit of 8 ends the walk even when causes form a loop of several errors. An error that
  // names itself as its cause is caught by the comparison below.
  for (int looked = 0; current && looked < 8; ++looked) {
    if (as<platform::IoError>(current)) return true;
    std::exception_ptr next = platform::causeOf(current);
    if (!next || next == current) return false;
    current = next;
  }
  return false;
}

// The order of the checks is part of the result. An AuthException comes first because its sentence
// was already chosen for the user, and the I/O check stands before the backend request, so a
// request that failed over an I/O error shows the connection sentence and not one based on its
// code.
std::string authFailureMessage(const std::exception_ptr& error, AuthOperation operation) {
  if (auto* auth = as<AuthException>(error)) {
    return auth->message().value_or(operationFallbackMessage(operation));
  }
  // Nothing was sent or checked, and trying again cannot help until the keyring opens.
  if (auto keyring = services::keyringFailureMessage(error)) return *keyring;
  if (auto* review = as<ReviewSignInRejectedException>(error)) {
    // Status codes of the review exchange borrow the wording of backend codes. A 401 while
    // verifying a sign-in code becomes "otp_expired" and so "That code is invalid or has expired",
    // a 429 becomes the too-many-attempts sentence, and other statuses count as unavailable.
    switch (review->statusCode()) {
      case 401:
      case 404: return codeFailureMessage(operation, "otp_expired");
      case 429: return codeFailureMessage(operation, "over_request_rate_limit");
      default: return unavailableMessage(operation);
    }
  }
  if (auto* session = as<SupabaseSessionException>(error)) {
    switch (session->failure()) {
      case SupabaseSessionFailure::NETWORK: return std::string(CONNECTION_FAILED_MESSAGE);
      case SupabaseSessionFailure::SERVICE: return unavailableMessage(operation);
      case SupabaseSessionFailure::INVALID_RESPONSE: return operationFallbackMessage(operation);
    }
  }
  if (isNetworkFailure(error)) return std::string(CONNECTION_FAILED_MESSAGE);
  if (auto* request = as<SupabaseAuthRequestException>(error)) return codeFailureMessage(operation, request->code());
  return codeFailureMessage(operation, std::nullopt);
}

// Unlike authFailureMessage, this looks at the request and session types before the I/O check, so
// "network_error" is left for I/O failures that are neither of them. A session failure of kind
// NETWORK gives "session_network".
std::string failureCode(const std::exception_ptr& error) {
  if (as<AuthException>(error)) return "validation_error";
  if (auto* review = as<ReviewSignInRejectedException>(error)) {
    switch (review->statusCode()) {
      case 401: return "review_sign_in_rejected";
      case 404: return "review_sign_in_not_found";
      case 429: return "review_sign_in_rate_limited";
      default: return "review_sign_in_unavailable";
    }
  }
  if (auto* request = as<SupabaseAuthRequestException>(error)) {
    // An unlisted backend code is replaced by a fixed name, so text chosen by the backend does not
    // reach telemetry and the set of values stays bounded.
    return request->code() && isKnownAuthErrorCode(*request->code()) ? *request->code() : "auth_request_error";
  }
  if (auto* session = as<SupabaseSessionException>(error)) return "session_" + sessionKindName(session->failure());
  if (isNetworkFailure(error)) return "network_error";
  return "unknown_error";
}

std::string telemetryStateName(const AuthState& state) {
  // The visitor has no catch-all overload, so a new alternative in AuthState fails to compile
  // until it gets a name here.
  struct Visitor {
    std::string operator()(const auth_state::Initializing&) const { return "initializing"; }
    std::string operator()(const auth_state::Unauthenticated&) const { return "unauthenticated"; }
    std::string operator()(const auth_state::Authenticated&) const { return "authenticated"; }
    std::string operator()(const auth_state::Error&) const { return "error"; }
  };
  return std::visit(Visitor{}, state);
}

// The exception's message goes into neither the log line nor the event. The type name is written
// to the log line alone.
void reportOperationFailure(lumar::IAnalyticsService& analytics, const AuthState& state, std::int32_t attempt,
                            std::string_view operation, const std::exception_ptr& error) {
  const std::string code = failureCode(error);
  std::string type = error ? platform::shortTypeName(error) : std::string();
  // Covers a null error as well as a type whose short name comes back empty.
  if (type.empty()) type = "UnknownException";
  lumar::logWarning("AuthRepo", "Authentication operation failed: operation=" + std::string(operation) +
                                    " code=" + code + " type=" + type);
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["telemetry_schema_version"] = 1;
  properties["operation"] = std::string(operation);
  properties["failure_code"] = code;
  properties["auth_state"] = telemetryStateName(state);
  properties["initialization_attempt"] = attempt;
  analytics.logEvent("auth_operation_failed", properties);
}

}  // namespace vorla::account
