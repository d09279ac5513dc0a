#pragma once
// The view models of the code screen (EmailVerificationView.qml): one abstract base that the
// screen reads, and the two kinds it is placed with, sign-in and e-mail change, each over its
// shared verifier. The screen keeps the last error on its side (`shownError`) so that it
// outlives the shared state's error, which the observation clears with the typed code. Once the
// shared verifier lets its visit go (the code step left: it is reset, its address blank), the
// screen on its way out keeps what it showed (the address, the code, the mode, the countdown)
// and takes only the end of its work (PageVisit).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/page_visit.hpp"
#include "app/bridge/view_model.hpp"
#include "shared/lumar/auth/email_otp_controller.hpp"

namespace platform {
class TimerClock;
}

namespace vorla::sharedviewmodel {
class EmailVerificationSharedViewModel;
class SignInVerificationSharedViewModel;
class EmailChangeVerificationSharedViewModel;
}  // namespace vorla::sharedviewmodel

namespace vorla::app {

// "Resend email" below one second, else "Resend email (<n>s)".
QString resendLabelFor(std::int32_t resendSeconds);
// How long the resend button stays disabled, from a wait of `seconds` (none: ""): in whole
// minutes rounded up, so that it stays true as the wait runs down.
QString resendWaitFor(std::int32_t seconds);

class EmailVerificationViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the flow that places the screen")
  // Holds the address and the typed code: never log these.
  Q_PROPERTY(QString email READ email NOTIFY uiStateChanged)
  Q_PROPERTY(QString code READ qmlCode NOTIFY uiStateChanged)
  Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY uiStateChanged)
  Q_PROPERTY(bool isVerified READ isVerified NOTIFY uiStateChanged)
  // A resend is under way.
  Q_PROPERTY(bool isResending READ isResending NOTIFY uiStateChanged)
  // A resend has been under way for longer than a moment: the resend button shows and tells it at
  // work ("Loading"). One answered sooner shows and tells nothing between the press and its answer.
  Q_PROPERTY(bool resendShowsWork READ resendShowsWork NOTIFY resendWorkChanged)
  Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY uiStateChanged)
  Q_PROPERTY(bool showManualEntry READ showManualEntry NOTIFY uiStateChanged)
  Q_PROPERTY(bool showResendSuccess READ showResendSuccess NOTIFY uiStateChanged)
  Q_PROPERTY(QString resendLabel READ qmlResendLabel NOTIFY uiStateChanged)
  // The resend button's spoken name: the label without its countdown.
  Q_PROPERTY(QString resendName READ resendName CONSTANT)
  // The resend button's description while it waits: the wait as it began ("" once it may be
  // pressed). Changed only as a wait begins or ends, never by the second.
  Q_PROPERTY(QString resendWait READ resendWait NOTIFY resendWaitChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant shownError READ qmlShownError NOTIFY shownErrorChanged)
  Q_PROPERTY(bool feedbackSucceeded READ feedbackSucceeded NOTIFY feedbackChanged)
  Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)

 public:
  // How long a resend runs before the resend button shows it at work.
  static constexpr std::chrono::milliseconds kResendWorkShownAfter{500};

  ~EmailVerificationViewModel() override;

  const lumar::EmailOtpState& uiState() const { return uiState_; }
  const std::optional<std::string>& shownError() const { return shownError_; }
  QString navigationTitle() const { return navigationTitle_; }
  QString resendName() const { return resendLabelFor(0); }
  QString resendWait() const { return waitDescription_; }

  virtual std::string code() const { return uiState_.code; }
  std::string resendLabel() const { return resendLabelFor(uiState_.resendSeconds).toStdString(); }
  bool isBusy() const { return uiState_.isVerifying || uiState_.isResending; }
  bool resendShowsWork() const { return resendShowsWork_; }
  // What the feedback line passes as success: verified, unless an error came after it while no
  // check runs (an accepted code whose next step failed must not read as success for ever).
  bool feedbackSucceeded() const { return uiState_.isVerified && !(shownError_ && !uiState_.isVerifying); }

  virtual void setCode(const std::string& code) = 0;
  virtual void verify() = 0;
  virtual void resend() = 0;
  virtual void toggleManualEntry() = 0;
  virtual void confirmationShown() = 0;

  // The digits' binding: a non-empty text first clears the shown error, then goes to setCode.
  Q_INVOKABLE void writeCode(const QString& text);
  Q_INVOKABLE void verifyCode();
  Q_INVOKABLE void resendCode();
  Q_INVOKABLE void enterCodeManually();
  Q_INVOKABLE void successShown();

 Q_SIGNALS:
  void uiStateChanged();
  void shownErrorChanged();
  void feedbackChanged();
  void resendWorkChanged();
  void resendWaitChanged();

 protected:
  // `clock` times the moment before a resend shows at work (null: the system's).
  EmailVerificationViewModel(lumar::EmailOtpState initial, QString navigationTitle, QObject* parent,
                             std::shared_ptr<platform::TimerClock> clock = nullptr);
  void deliver(const lumar::EmailOtpState& state);
  void setShownError(std::optional<std::string> error);

 private:
  QString email() const { return QString::fromStdString(uiState_.email); }
  QString qmlCode() const { return QString::fromStdString(code()); }
  bool isVerifying() const { return uiState_.isVerifying; }
  bool isVerified() const { return uiState_.isVerified; }
  bool isResending() const { return uiState_.isResending; }
  int resendSeconds() const { return uiState_.resendSeconds; }
  bool showManualEntry() const { return uiState_.showManualEntry; }
  bool showResendSuccess() const { return uiState_.showResendSuccess; }
  QString qmlResendLabel() const { return resendLabelFor(uiState_.resendSeconds); }
  QVariant qmlShownError() const;
  // Follows the resend under way: shown at work once it has run for kResendWorkShownAfter.
  void followResend();
  void stopResendWait();
  // Describes the wait from its start: a wait that grows is a new one.
  void followCountdown();

  lumar::EmailOtpState uiState_;
  PageVisit<lumar::EmailOtpState> visit_;
  std::optional<std::string> shownError_;
  QString navigationTitle_;
  std::shared_ptr<platform::TimerClock> clock_;
  // The wait of the resend under way, while it runs: false once it is dropped (main thread only).
  std::shared_ptr<bool> resendWait_;
  std::uint64_t resendTimer_ = 0;
  bool resendShowsWork_ = false;
  std::int32_t countdownFrom_ = 0;
  QString waitDescription_;
};

namespace detail {
// What both kinds share: every call goes to the shared verifier, and its states are followed.
class SharedEmailVerificationViewModel : public EmailVerificationViewModel {
  Q_OBJECT
 public:
  ~SharedEmailVerificationViewModel() override;
  std::string code() const override;
  void setCode(const std::string& code) override;
  void verify() override;
  void resend() override;
  void toggleManualEntry() override;
  void confirmationShown() override;

 protected:
  SharedEmailVerificationViewModel(std::shared_ptr<sharedviewmodel::EmailVerificationSharedViewModel> shared,
                                   QString navigationTitle, QObject* parent);

 private:
  std::shared_ptr<sharedviewmodel::EmailVerificationSharedViewModel> shared_;
  // The code the screen was last handed while the verifier's code entry ran.
  VisitField<std::string> shownCode_;
  // A resend asked for from this screen has not answered yet.
  bool resendAsked_ = false;
};
}  // namespace detail

class EmailVerificationSignInViewModel final : public detail::SharedEmailVerificationViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the login flow")
 public:
  explicit EmailVerificationSignInViewModel(
      std::shared_ptr<sharedviewmodel::SignInVerificationSharedViewModel> sharedViewModel, QObject* parent = nullptr);
};

class EmailVerificationEmailChangeViewModel final : public detail::SharedEmailVerificationViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the settings flow")
 public:
  explicit EmailVerificationEmailChangeViewModel(
      std::shared_ptr<sharedviewmodel::EmailChangeVerificationSharedViewModel> sharedViewModel,
      QObject* parent = nullptr);
};

}  // namespace vorla::app
