#pragma once
// The code-entry step of an e-mail sign-in or e-mail change: one observable state for the
// screen, the typed code normalised and checked, the countdown before another code may be
// asked for, the owner's backend calls run as jobs, and every failure turned into a sentence.
// The controller never talks to the backend itself: the owner hands it the operations.
//
// Every operation returns at once and may be called from any thread; the jobs run on the
// owned scope's workers. A start token ties each job's writes to the `start` that caused it,
// so a job of an earlier start (or one that outlived `reset`/`close`) changes nothing.

#include <boost/describe.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

namespace lumar {

struct EmailOtpConfig {
  std::int32_t codeLength;
  std::int32_t resendCooldownSeconds;
  std::int64_t resendSuccessMillis;

  // IllegalArgumentError "Failed requirement." for a code length below 1 or a negative
  // cooldown or banner time.
  EmailOtpConfig(std::int32_t codeLength, std::int32_t resendCooldownSeconds, std::int64_t resendSuccessMillis);

  bool operator==(const EmailOtpConfig&) const = default;
};
BOOST_DESCRIBE_STRUCT(EmailOtpConfig, (), (codeLength, resendCooldownSeconds, resendSuccessMillis))

enum class EmailOtpOperation { VERIFY, RESEND, COMPLETE };
BOOST_DESCRIBE_ENUM(EmailOtpOperation, VERIFY, RESEND, COMPLETE)

struct EmailOtpMessages {
  std::string invalidCode;
  std::string verificationFailed = "That code couldn't be verified.";
  std::string resendFailed = "We couldn't resend the code.";
  std::string completionFailed = "Your code was verified, but the next step couldn't be completed.";

  bool operator==(const EmailOtpMessages&) const = default;
};
BOOST_DESCRIBE_STRUCT(EmailOtpMessages, (), (invalidCode, verificationFailed, resendFailed, completionFailed))

// One verification attempt. Compared by identity: hold it as a shared_ptr and compare pointers.
class EmailOtpAttempt {
 public:
  explicit EmailOtpAttempt(std::string email) : email_(std::move(email)) {}
  const std::string& email() const { return email_; }
  // The object's identity, never its address text.
  std::string toText() const;

 private:
  std::string email_;
};

// What the screen shows. Holds the address and the typed code: never log it.
struct EmailOtpState {
  std::string email;
  std::string code;
  bool isVerifying = false;
  bool isResending = false;
  bool isVerified = false;
  std::int32_t resendSeconds = 0;
  std::optional<std::string> errorMessage;
  bool showManualEntry = false;
  bool showResendSuccess = false;
  std::shared_ptr<const EmailOtpAttempt> attempt;

  bool operator==(const EmailOtpState&) const = default;
};
BOOST_DESCRIBE_STRUCT(EmailOtpState, (),
                      (email, code, isVerifying, isResending, isVerified, resendSeconds, errorMessage,
                       showManualEntry, showResendSuccess, attempt))

class EmailOtpController {
 public:
  using VerifyCode = std::function<void(const std::string& email, const std::string& code)>;
  using ResendCode = std::function<void(const std::string& email)>;
  using OnCompleted = std::function<void(const std::shared_ptr<const EmailOtpAttempt>& attempt)>;
  using IsActive = std::function<bool()>;
  using NormalizeCode = std::function<std::string(const std::string& input)>;
  using IsCodeValid = std::function<bool(const std::string& code)>;
  using ErrorMessage =
      std::function<std::optional<std::string>(EmailOtpOperation operation, const std::exception_ptr& failure)>;

  // Everything it is built from, by name.
  struct Collaborators {
    platform::Scope parent{std::shared_ptr<platform::Job>()};
    VerifyCode verifyCode;
    ResendCode resendCode;
    OnCompleted onCompleted;
    IsActive isActive;
    EmailOtpConfig config;
    EmailOtpMessages messages;
    NormalizeCode normalizeCode;
    IsCodeValid isCodeValid;
    ErrorMessage errorMessage;
  };

  // `normalizeCode` and `isCodeValid` empty: the defaults (the digits 0-9 only, at most
  // `codeLength` of them; exactly `codeLength` such digits). `errorMessage` empty: the
  // failure's own message, else the one of `messages` for the operation.
  explicit EmailOtpController(Collaborators collaborators);
  // Closes, then waits for the jobs that are running to reach a cancellation point.
  // Destroying the controller from one of its own jobs (the owner's operations and
  // `onCompleted` run in them) is refused: the job would go on in a freed controller, so the
  // process stops with "An EmailOtpController cannot be destroyed from one of its own jobs".
  // Let such a callback hand the destruction to another task instead.
  ~EmailOtpController();
  EmailOtpController(const EmailOtpController&) = delete;
  EmailOtpController& operator=(const EmailOtpController&) = delete;

  platform::StateStream<EmailOtpState> state() const { return state_.asStateStream(); }

  // IllegalStateError "The OTP controller is closed" once closed; IllegalArgumentError
  // "Failed requirement." for a blank address (the state is left as it was).
  void start(const std::string& email, const std::optional<std::string>& deepLinkedCode = std::nullopt);
  void setCode(const std::string& code);
  void showManualEntry();
  void dismissErrorAndClearCode();
  void verify();
  void resend();
  // False (and nothing changes) when the attempt is not the running one of the current start.
  bool complete(const std::shared_ptr<const EmailOtpAttempt>& attempt);
  void reset();
  void close();

  static std::string defaultNormalizeCode(const std::string& input, std::int32_t codeLength);
  static bool defaultIsCodeValid(const std::string& code, std::int32_t codeLength);

 private:
  struct StartToken {};
  using Token = std::shared_ptr<const StartToken>;
  using JobPtr = std::shared_ptr<platform::Job>;

  // The guards, with `active` (the owner's isActive) asked before the lock was taken.
  bool isCurrentLocked(const Token& token, bool active) const;
  bool canEditLocked(bool active) const;
  // Asks isActive, then applies `change` to the state in the same step as the guard.
  bool writeIfCurrent(const Token& token, const std::function<void(EmailOtpState&)>& change);
  void modifyLocked(const std::function<void(EmailOtpState&)>& change);
  void resetLocked();
  // Cancels the running countdown and stores a new one, not started yet.
  JobPtr replaceCountdownLocked(const Token& token);
  JobPtr replaceDismissalLocked(const Token& token);
  std::optional<std::string> messageFor(EmailOtpOperation operation, const std::exception_ptr& failure) const;

  // Whether the calling thread runs one of the controller's jobs.
  bool runsInsideOwnJob() const;
  // Lowers one busy flag when the run it guards ends, unless another start came meanwhile.
  struct ClearFlagAtEnd {
    EmailOtpController* self;
    const Token& token;
    bool EmailOtpState::*flag;
    ~ClearFlagAtEnd();
  };

  void runVerification(const std::shared_ptr<const EmailOtpAttempt>& attempt, const std::string& email,
                       const std::string& code);
  void runCompletion(const std::shared_ptr<const EmailOtpAttempt>& attempt, const Token& token);
  void runResend(const std::string& email, const Token& token);
  void runCountdown(const Token& token);
  void runDismissal(const Token& token);

  VerifyCode verifyCode_;
  ResendCode resendCode_;
  OnCompleted onCompleted_;
  IsActive isActive_;
  EmailOtpConfig config_;
  EmailOtpMessages messages_;
  NormalizeCode normalizeCode_;
  IsCodeValid isCodeValid_;
  ErrorMessage errorMessage_;

  platform::MutableStateStream<EmailOtpState> state_{EmailOtpState{}};
  // Guards the token, the slots, `closed_` and every guarded change of the state, so that a
  // guard and the write it allows are one step even though the jobs run on several workers.
  // Never held while an owner operation runs or anything waits.
  mutable std::mutex mutex_;
  Token startToken_;
  JobPtr verifyJob_;
  JobPtr resendJob_;
  JobPtr countdownJob_;
  JobPtr dismissalJob_;
  JobPtr completionJob_;
  bool closed_ = false;
  // Last, so that it is closed and joined before the members its jobs use go away.
  OwnedCoroutineScope scope_;
};

}  // namespace lumar
