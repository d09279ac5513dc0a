/*
 * Keeps the current sign-in state and changes it through sign-in, email change, sign-out, session
 * restore and the values of the backend session stream. User operations go through authResult,
 * which runs them one at a time under operationMutex_, first finishes a session loss whose
 * clean-up failed earlier, and turns an ordinary failure into a report and an AuthException
 * carrying the user's sentence. initialize restores the stored session and then starts the
 * observer, whose handler takes the same mutex for signed-in and signed-out values. State changes
 * end in transitionTo, which also keeps heldAccountId_ in step and records the transition. A
 * pending account deletion makes the repository act as signed out and blocks new sign-ins.
 */
#include "shared/account/auth/auth_repo.hpp"

#include <unicode/uchar.h>

#include <chrono>

#include "platform/async/operators.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"

namespace vorla::account {
namespace {

constexpr const char* CLEANUP_FAILED_MESSAGE = "Couldn\u2019t finish account cleanup. Please try again.";

// The form in which addresses are compared, so differences in case or surrounding spaces do not
// count. It does not check that the address is valid.
std::string lookupForm(std::string_view email) { return platform::toLowerCase(platform::trim(email)); }

// Exactly six UTF-16 units, each a decimal digit of any script.
bool isSixDigitCode(std::string_view code) {
  // Counting UTF-16 units means a digit outside the basic plane fails, since it takes two
  // surrogates and a surrogate is no decimal digit. "12345" fails on length and "12a456" on the
  // letter.
  const std::u16string units = platform::toUtf16(code);
  if (units.size() != 6) return false;
  for (char16_t unit : units) {
    if (u_charType(static_cast<UChar32>(unit)) != U_DECIMAL_DIGIT_NUMBER) return false;
  }
  return true;
}

// The pointer leads into the given state, so callers first copy state_.value() into a local and
// keep that copy while they use the user.
const AuthUser* authenticatedUser(const AuthState& state) {
  auto* authenticated = std::get_if<auth_state::Authenticated>(&state);
  return authenticated ? &authenticated->user : nullptr;
}

// Called from catch blocks so that a cancellation, or whatever else the platform does not count as
// an ordinary failure, travels on instead of being turned into a result or an error state.
void rethrowUnlessOrdinary(const std::exception_ptr& error) {
  if (!platform::isOrdinaryFailure(error)) std::rethrow_exception(error);
}

}  // namespace

// Throws an AuthException, whose text authFailureMessage passes on unchanged, so inside authResult
// the user reads exactly this sentence and telemetry records "validation_error".
std::string normalizedEmail(std::string_view email) {
  std::string normalized = lookupForm(email);
  if (!lumar::ValidationUtilities::isValidEmail(normalized)) throw AuthException("Enter a valid email address.");
  return normalized;
}

AuthRepo::AuthRepo(Collaborators k)
    : authService_(std::move(k.authService)),
      scope_(std::move(k.scope)),
      analytics_(std::move(k.analytics)),
      isAccountDeletionPending_(std::move(k.isAccountDeletionPending)),
      onSessionLoss_(std::move(k.onSessionLoss)),
      storedSessionAccountId_(std::move(k.storedSessionAccountId)),
      reviewSignIn_(std::move(k.reviewSignIn)),
      reviewers_(std::move(k.reviewers)) {}

AuthRepo::~AuthRepo() {
  std::shared_ptr<platform::Job> observer;
  {
    std::lock_guard lock(observerMutex_);
    // The job is copied out under the mutex and joined after its release, so observerMutex_ is not
    // held during a wait of unknown length.
    observer = sessionObserver_;
  }
  // The observer's lambda uses this, so the destructor has to wait until it has ended before the
  // members go away.
  if (observer) observer->cancelAndJoin();
}

void AuthRepo::report(std::string_view operation, const std::exception_ptr& error) {
  reportOperationFailure(*analytics_, state_.value(), initializationAttempt_.load(), operation, error);
}

// Operations exclude each other and the observer's locked parts through operationMutex_. The block
// must not call another method that goes through authResult, unless the mutex can be taken twice
// by the same caller.
template <class F>
auto AuthRepo::authResult(AuthOperation operation, F block) -> platform::Result<std::invoke_result_t<F>> {
  using R = platform::Result<std::invoke_result_t<F>>;
  try {
    return R::success(operationMutex_.withLock([&] {
      // A clean-up that failed earlier is repeated before anything else. If it fails again, the
      // block does not run and the operation returns that failure, so nobody signs in on top of
      // the lost account's leftover data.
      if (sessionLossPending_.load()) finishSessionLoss();
      return block();
    }));
  } catch (...) {
    auto error = std::current_exception();
    rethrowUnlessOrdinary(error);
    // Reported with the original error, before wrapping. After wrapping, failureCode would see an
    // AuthException and give "validation_error" for everything.
    report(telemetryName(operation), error);
    return R::failure(std::make_exception_ptr(AuthException(authFailureMessage(error, operation), error)));
  }
}

void AuthRepo::transitionTo(AuthState next, const std::string& source, const std::optional<std::string>& failureCode) {
  const AuthState previous = state_.value();
  // The held id is set before the state, so whoever reacts to the new state already finds the
  // matching id. Initializing and Error leave the id alone, and setUnavailable chooses it for
  // Error beforehand.
  if (auto* user = authenticatedUser(next)) {
    heldAccountId_.set(user->id);
  } else if (std::holds_alternative<auth_state::Unauthenticated>(next)) {
    heldAccountId_.set(std::nullopt);
  }
  const std::string from = telemetryStateName(previous);
  const std::string to = telemetryStateName(next);
  state_.set(std::move(next));
  // The event follows the name of the state, not its content. A changed email within
  // "authenticated" updates state_ but sends no event.
  if (from == to) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["telemetry_schema_version"] = 1;
  properties["from_state"] = from;
  properties["to_state"] = to;
  properties["source"] = source;
  properties["initialization_attempt"] = initializationAttempt_.load();
  properties["had_authenticated_session"] = authenticatedUser(previous) != nullptr;
  if (failureCode) properties["failure_code"] = *failureCode;
  analytics_->logEvent("auth_session_transition", properties);
}

// Enters the Error state but keeps the id of the account whose session is still stored, so local
// data can still be tied to it. The id is empty while a deletion is pending or when the stored id
// cannot be read.
void AuthRepo::setUnavailable(auth_state::Error error, const std::string& source,
                              const std::optional<std::string>& failureCode) {
  std::optional<std::string> held;
  try {
    if (!isAccountDeletionPending_()) held = storedSessionAccountId_();
  } catch (...) {
    rethrowUnlessOrdinary(std::current_exception());
    held.reset();
  }
  heldAccountId_.set(held);
  transitionTo(std::move(error), source, failureCode);
}

void AuthRepo::finishSessionLoss() {
  // The flag goes up before the callback and comes down after it returns. If the callback throws,
  // the flag stays set and the next operation in authResult tries again, so the callback must bear
  // being run more than once.
  sessionLossPending_.store(true);
  onSessionLoss_();
  sessionLossPending_.store(false);
}

void AuthRepo::initialize() {
  // The restore finishes under the lock before the observer starts, so the first observed value
  // meets a settled state. Calling initialize again retries the restore and keeps an observer that
  // is still active.
  operationMutex_.withLock([this] { initializeAuth(); });
  observeSessionChanges();
}

void AuthRepo::initializeAuth() {
  // Counts from 1, so the first call is "cold_start" and later ones are "retry". The number is
  // also sent with transitions and failure reports.
  const std::int32_t attempt = ++initializationAttempt_;
  const std::string attemptType = attempt == 1 ? "cold_start" : "retry";
  const auto started = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  };
  transitionTo(auth_state::Initializing{}, attemptType);
  try {
    AuthState restored = auth_state::Unauthenticated{};
    if (!isAccountDeletionPending_()) {
      if (auto user = authService_->restoreSession()) restored = auth_state::Authenticated{AuthUser::from(*user)};
    }
    // Having no session counts as a loss, even on a first start where nobody was signed in, so
    // onSessionLoss_ must cope with nothing to clear. During a pending deletion it is skipped and
    // the state becomes Unauthenticated without the clean-up.
    if (std::holds_alternative<auth_state::Unauthenticated>(restored) && !isAccountDeletionPending_()) {
      finishSessionLoss();
    }
    // Read before the move below, which leaves restored without a dependable value.
    const std::string outcome = telemetryStateName(restored);
    transitionTo(std::move(restored), "session_restore");
    lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
    properties["telemetry_schema_version"] = 1;
    properties["attempt_type"] = attemptType;
    properties["attempt_number"] = attempt;
    properties["outcome"] = outcome;
    properties["latency_ms"] = elapsedMs();
    analytics_->logEvent("auth_session_restore", properties);
  } catch (...) {
    auto error = std::current_exception();
    rethrowUnlessOrdinary(error);
    const std::string code = failureCode(error);
    // Reported while the state still says "initializing".
    report(telemetryName(AuthOperation::RESTORE_SESSION), error);
    setUnavailable(auth_state::Error{authFailureMessage(error, AuthOperation::RESTORE_SESSION)}, "session_restore",
                   code);
    lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
    properties["telemetry_schema_version"] = 1;
    properties["attempt_type"] = attemptType;
    properties["attempt_number"] = attempt;
    properties["outcome"] = "failed";
    properties["failure_code"] = code;
    properties["latency_ms"] = elapsedMs();
    analytics_->logEvent("auth_session_restore", properties);
  }
}

void AuthRepo::observeSessionChanges() {
  std::lock_guard lock(observerMutex_);
  // Keeps a second initialize from starting a second observer. One that has ended is replaced.
  if (sessionObserver_ && sessionObserver_->isActive()) return;
  sessionObserver_ = scope_.launch([this] {
    // collectLatest cancels the handling of a value when a newer one arrives, so
    // handleSessionValue can be interrupted while it waits for the operation lock.
    platform::collectLatest(authService_->observeSession(),
                            [this](const lumar::SupabaseSessionState& value) { handleSessionValue(value); });
  });
}

void AuthRepo::handleSessionValue(const lumar::SupabaseSessionState& value) {
  namespace s = lumar::supabase_session_state;
  try {
    // While a deletion is pending, whatever the stream says is shown as signed out, and
    // onSessionLoss_ is not called from here.
    if (isAccountDeletionPending_()) {
      transitionTo(auth_state::Unauthenticated{}, "local_session_cleared");
      return;
    }
  } catch (...) {
    // One unreadable check must not end the observer; the next value asks again.
    rethrowUnlessOrdinary(std::current_exception());
    lumar::logWarning("AuthRepo", "Couldn't check for a pending account deletion: " +
                                      platform::shortTypeName(std::current_exception()));
    return;
  }
  if (std::holds_alternative<s::Unauthenticated>(value)) {
    try {
      operationMutex_.withLock([this] {
        // The value may be older than a sign-in that finished while this waited for the lock. If
        // the service holds a session again, the value is dropped.
        if (authService_->restoreSession()) return;
        // After logout or clearLocalSession the state is already Unauthenticated, so the
        // signed-out value that follows does not start the loss clean-up.
        if (!std::holds_alternative<auth_state::Unauthenticated>(state_.value())) finishSessionLoss();
        transitionTo(auth_state::Unauthenticated{}, "session_observer");
      });
    } catch (...) {
      auto error = std::current_exception();
      rethrowUnlessOrdinary(error);
      report(telemetryName(AuthOperation::RESTORE_SESSION), error);
      setUnavailable(auth_state::Error{CLEANUP_FAILED_MESSAGE}, "session_observer", std::nullopt);
    }
  } else if (auto* failed = std::get_if<s::Error>(&value)) {
    // The stream delivers a failure kind and no exception, so one is built to use the same
    // mapping. SERVICE, for instance, gives the code "session_service" and the refresh sentence of
    // unavailableMessage.
    auto error = std::make_exception_ptr(lumar::SupabaseSessionException(failed->failure));
    report(telemetryName(AuthOperation::REFRESH_SESSION), error);
    setUnavailable(auth_state::Error{authFailureMessage(error, AuthOperation::REFRESH_SESSION)}, "session_observer",
                   failureCode(error));
  } else if (auto* authenticated = std::get_if<s::Authenticated>(&value)) {
    // Under the operation lock, and only while the service still holds this account's session:
    // a value read before a sign-in or sign-out and handled after it would otherwise show the
    // earlier account signed in again until the next value came. A newer value cancels this
    // one while it waits.
    try {
      operationMutex_.withLock([&] {
        const auto held = authService_->restoreSession();
        if (!held || held->id != authenticated->user.id) return;
        AuthUser user = AuthUser::from(*held);
        const AuthState state = state_.value();
        auto* current = authenticatedUser(state);
        // A repeated value for the same user stops here, so state_ is not set again without a
        // change.
        if (current && *current == user) return;
        transitionTo(auth_state::Authenticated{std::move(user)}, "session_observer");
      });
    } catch (...) {
      // The session could not be read back: it changed again, and its own value follows.
      rethrowUnlessOrdinary(std::current_exception());
    }
  }
}

// Throws inside authResult, so the operation fails before anything is sent to the backend.
void AuthRepo::requireNoPendingDeletion() {
  if (isAccountDeletionPending_()) {
    throw platform::IllegalStateError("Finish the pending account deletion in Settings first.");
  }
}

AuthResult AuthRepo::sendOTP(const std::string& email) {
  return authResult(AuthOperation::SEND_SIGN_IN_CODE, [&] {
    requireNoPendingDeletion();
    const std::string address = normalizedEmail(email);
    // Reviewers cannot read the mailbox; their code goes through the review exchange.
    if (!reviewers_.isReviewerEmail(address)) authService_->sendOTP(address);
    return std::monostate{};
  });
}

platform::Result<AuthUser> AuthRepo::verifyOTP(const std::string& email, const std::string& code) {
  // Computed outside authResult because it cannot reject the address. The check after a failure
  // needs it, and validity is tested there separately.
  const std::string lookup = lookupForm(email);
  auto result = authResult(AuthOperation::VERIFY_SIGN_IN_CODE, [&] {
    requireNoPendingDeletion();
    const std::string address = normalizedEmail(email);
    const std::string typed = platform::trim(code);
    lumar::SupabaseAuthUser signedIn;
    if (reviewers_.isReviewerEmail(address)) {
      // Without a review service the status 503 falls into the default branches, giving the
      // unavailable sentence and "review_sign_in_unavailable".
      if (!reviewSignIn_) throw services::ReviewSignInRejectedException(503);
      // The code the reviewer typed is exchanged for one the backend accepts, and the backend then
      // verifies that one like any other.
      const std::string issued = reviewSignIn_->exchange(address, typed);
      signedIn = authService_->verifyOTP(address, issued);
    } else {
      signedIn = authService_->verifyOTP(address, typed);
    }
    AuthUser user = AuthUser::from(signedIn);
    transitionTo(auth_state::Authenticated{user}, "otp_verified");
    return user;
  });
  if (result.isSuccess()) return result;
  // The backend session may already belong to this address although the call failed.
  try {
    if (!isAccountDeletionPending_() && lumar::ValidationUtilities::isValidEmail(lookup)) {
      // A success here replaces the failure for the caller, but the failure has already been
      // reported. If no session matches, the original failure is returned unchanged.
      if (auto user = matchingAuthenticatedUser(lookup)) return platform::Result<AuthUser>::success(*user);
    }
  } catch (...) {
    rethrowUnlessOrdinary(std::current_exception());
  }
  return result;
}

// Looks at the state first and asks the service for a stored session when the state does not
// match. An address that differs gives nothing, so a session of another account is never passed
// off as this sign-in.
std::optional<AuthUser> AuthRepo::matchingAuthenticatedUser(const std::string& address) {
  const AuthState state = state_.value();
  if (auto* current = authenticatedUser(state); current && lookupForm(current->email) == address) return *current;
  std::optional<lumar::SupabaseAuthUser> restored;
  try {
    restored = authService_->restoreSession();
  } catch (...) {
    auto error = std::current_exception();
    rethrowUnlessOrdinary(error);
    report(POST_VERIFICATION_SESSION_CHECK_OPERATION, error);
    return std::nullopt;
  }
  if (!restored || lookupForm(restored->email) != address) return std::nullopt;
  AuthUser user = AuthUser::from(*restored);
  transitionTo(auth_state::Authenticated{user}, "post_verification_restore");
  return user;
}

AuthResult AuthRepo::emailChange(AuthOperation operation, const std::function<void(const AuthUser&)>& block) {
  const AuthState current = state_.value();
  const AuthUser* user = authenticatedUser(current);
  // Returned before authResult, so being signed out here takes no lock and sends no failure event.
  if (!user) return AuthResult::failure(std::make_exception_ptr(AuthException("Sign in before changing your email.")));
  const AuthUser captured = *user;
  return authResult(operation, [&] {
    block(captured);
    return std::monostate{};
  });
}

AuthResult AuthRepo::changeEmail(const std::string& newEmail) {
  return emailChange(AuthOperation::START_EMAIL_CHANGE, [&](const AuthUser& user) {
    const std::string address = normalizedEmail(newEmail);
    // Both sides are trimmed and in lower case, so typing the current address in capitals is
    // refused before a request is made.
    if (address == lookupForm(user.email)) throw AuthException("Enter a different email address.");
    authService_->changeEmail(address);
  });
}

AuthResult AuthRepo::resendEmailChange(const std::string& newEmail) {
  return emailChange(AuthOperation::RESEND_EMAIL_CHANGE,
                     [&](const AuthUser&) { authService_->resendEmailChange(normalizedEmail(newEmail)); });
}

AuthResult AuthRepo::verifyEmailChange(const std::string& newEmail, const std::string& code) {
  return emailChange(AuthOperation::VERIFY_EMAIL_CHANGE, [&](const AuthUser& user) {
    const std::string address = normalizedEmail(newEmail);
    const std::string typed = platform::trim(code);
    if (!isSixDigitCode(typed)) throw AuthException("Enter the 6-digit code from your email.");
    authService_->verifyEmailChange(address, typed);
    // The account id stays the same and the email becomes the normalized one, so the state shows
    // the new address without waiting for the session stream.
    transitionTo(auth_state::Authenticated{AuthUser{user.id, address}}, "email_changed");
  });
}

AuthResult AuthRepo::logout() {
  return authResult(AuthOperation::SIGN_OUT, [&] {
    // The backend call comes first. If it throws, the state stays as it was and the caller gets
    // the failure.
    authService_->signOut();
    transitionTo(auth_state::Unauthenticated{}, "sign_out");
    return std::monostate{};
  });
}

AuthResult AuthRepo::logoutOtherSessions() {
  return authResult(AuthOperation::SIGN_OUT, [&] {
    // Leaves state_ alone because this device stays signed in. A failure is reported as
    // "sign_out", like that of logout.
    authService_->signOutOtherSessions();
    return std::monostate{};
  });
}

AuthResult AuthRepo::clearLocalSession() {
  return authResult(AuthOperation::SIGN_OUT, [&] {
    authService_->clearSession();
    transitionTo(auth_state::Unauthenticated{}, "local_session_cleared");
    return std::monostate{};
  });
}

// Returns true when the token was still the current one and its session was dropped, and false
// when nothing was changed.
platform::Result<bool> AuthRepo::rejectSession(const std::string& accessToken) {
  return authResult(AuthOperation::SIGN_OUT, [&] {
    if (isAccountDeletionPending_()) return false;
    const auto current = authService_->getAccessToken();
    // A late rejection of an earlier token changes nothing.
    if (!current || *current != accessToken) return false;
    // The session is cleared before the clean-up, so the rejected token is gone even if the
    // clean-up throws. The pending flag then makes the next operation repeat the clean-up.
    authService_->clearSession();
    finishSessionLoss();
    transitionTo(auth_state::Unauthenticated{}, "session_observer");
    return true;
  });
}

// Runs without the operation lock, so it does not wait for a running sign-in or sign-out. Having
// no token, a pending deletion and an ordinary failure all give an empty result, and the failure
// alone is reported.
std::optional<std::string> AuthRepo::getCurrentToken() {
  try {
    if (isAccountDeletionPending_()) return std::nullopt;
    return authService_->getAccessToken();
  } catch (...) {
    auto error = std::current_exception();
    rethrowUnlessOrdinary(error);
    report(ACCESS_TOKEN_OPERATION, error);
    return std::nullopt;
  }
}

std::optional<std::string> authenticatedInferenceToken(IAuthRepo& repo) {
  const AuthState before = repo.state().value();
  const AuthUser* user = authenticatedUser(before);
  if (!user) return std::nullopt;
  const std::string id = user->id;
  auto token = repo.getCurrentToken();
  if (!token) return std::nullopt;
  // The account can change while the token is being read. If account A was signed in before and B
  // is afterwards, the ids differ and the token is dropped, since it could belong to either.
  const AuthState after = repo.state().value();
  const AuthUser* now = authenticatedUser(after);
  if (!now || now->id != id) return std::nullopt;
  return token;
}

}  // namespace vorla::account
