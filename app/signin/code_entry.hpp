#pragma once
// What the code and PIN screens share under the digits: the completion check of the PIN input,
// the shake counter of a new error, and the feedback line's state (success over error over
// empty, haptics, and the report once a success has been on screen for 0.9 s). The QML pieces
// (PINDigitInput, ShakeOnError, CodeEntryFeedback) draw from these. Main thread.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class TimerClock;
}

namespace vorla::app {

// The ASCII digits of `code`, in order, when there are exactly six and the input is enabled;
// none otherwise. The code itself is never changed (and never logged).
std::optional<std::string> completedPin(const std::string& code, bool isDisabled);

class CodeEntry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // The six digits to report, or an empty text for nothing.
  Q_INVOKABLE QString completedPin(const QString& code, bool isDisabled) const;
};

// Counts the errors that should shake: a change (after the first appearance) to a present
// message that differs from the one before.
class ErrorShakeCounter : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariant error READ error WRITE setError NOTIFY errorChanged)
  Q_PROPERTY(int shakes READ shakes NOTIFY shakesChanged)
 public:
  using QObject::QObject;
  QVariant error() const { return error_; }
  void setError(const QVariant& error);
  int shakes() const { return shakes_; }

  void classBegin() override {}
  void componentComplete() override { appeared_ = true; }

 Q_SIGNALS:
  void errorChanged();
  void shakesChanged();

 private:
  QVariant error_;
  int shakes_ = 0;
  bool appeared_ = false;
};

inline constexpr std::chrono::milliseconds kSuccessShownDelay{900};

class CodeEntryFeedbackState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariant error READ error WRITE setError NOTIFY errorChanged)
  Q_PROPERTY(bool succeeded READ succeeded WRITE setSucceeded NOTIFY succeededChanged)
  // What the success says ("Verified", "PIN saved"): heard as it shows, as an error is.
  Q_PROPERTY(QString successLabel READ successLabel WRITE setSuccessLabel NOTIFY successLabelChanged)
  // Whether the line is on screen: turning it on counts as appearing again (the current success
  // and error count as changes), turning it off forgets the success and its wait.
  Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
  Q_PROPERTY(bool showsSuccess READ showsSuccess NOTIFY showsSuccessChanged)
  Q_PROPERTY(int successHaptics READ successHaptics NOTIFY successHapticsChanged)
  Q_PROPERTY(int errorHaptics READ errorHaptics NOTIFY errorHapticsChanged)
  // "success", "error" or "" (the line shown).
  Q_PROPERTY(QString display READ display NOTIFY displayChanged)

 public:
  explicit CodeEntryFeedbackState(QObject* parent = nullptr);
  ~CodeEntryFeedbackState() override;

  QVariant error() const { return error_; }
  void setError(const QVariant& error);
  bool succeeded() const { return succeeded_; }
  void setSucceeded(bool succeeded);
  QString successLabel() const { return successLabel_; }
  void setSuccessLabel(const QString& label);
  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool showsSuccess() const { return showsSuccess_; }
  int successHaptics() const { return successHaptics_; }
  int errorHaptics() const { return errorHaptics_; }
  QString display() const;

  void classBegin() override {}
  // The line is made: when presented, it came on screen.
  void componentComplete() override;

  // Tests only: the clock of the 0.9 s wait (null: the system's).
  static void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

 Q_SIGNALS:
  void errorChanged();
  void succeededChanged();
  void successLabelChanged();
  void isPresentedChanged();
  void showsSuccessChanged();
  void successHapticsChanged();
  void errorHapticsChanged();
  void displayChanged();
  // The success has been on screen for 0.9 s; once per period of success.
  void successShown();

 private:
  // The current success and error count as changes.
  void appear();
  void applySucceeded();
  void applyError();
  void setShowsSuccess(bool shows);
  void restartWait();

  QVariant error_;
  bool succeeded_ = false;
  QString successLabel_;
  bool isPresented_ = true;
  bool completed_ = false;
  bool showsSuccess_ = false;
  int successHaptics_ = 0;
  int errorHaptics_ = 0;
  bool appeared_ = false;
  std::shared_ptr<platform::TimerClock> clock_;
  std::shared_ptr<bool> waitCancelled_;
  std::uint64_t waitTimer_ = 0;
};

}  // namespace vorla::app
