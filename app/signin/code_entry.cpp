/*
 * Checks a typed PIN for completeness, counts error shakes and runs the feedback line under the
 * digits. CodeEntryFeedbackState stores what QML sets, but acts on it only between appearing and
 * being hidden; appearing replays the current success and error. Each applied success or error
 * raises a counter and plays a haptic, and the line's text is announced. Showing a success also
 * starts a timer that posts back to the main thread, where successShown is emitted if that wait is
 * still current.
 */
#include "app/signin/code_entry.hpp"

#include <QPointer>

#include "app/shell/mac_announcements.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {
namespace {

// Null stands for the system clock. The feedback state reads this once, in its constructor, so an
// override must be set before the object is made.
std::shared_ptr<platform::TimerClock>& feedbackClockOverride() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}

// Undefined and null from QML both count as no error.
bool present(const QVariant& error) { return error.isValid() && !error.isNull(); }

}  // namespace

// Other characters are dropped before counting: "12 34-56" gives "123456", while "1234567" has
// seven digits and gives none. Bytes of multi-byte UTF-8 characters fall outside '0' to '9', so
// digits of other scripts are dropped too.
std::optional<std::string> completedPin(const std::string& code, bool isDisabled) {
  std::string digits;
  for (const char c : code) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (isDisabled || digits.size() != 6) return std::nullopt;
  return digits;
}

QString CodeEntry::completedPin(const QString& code, bool isDisabled) const {
  // The qualified name is needed: unqualified, the member of the same name would hide the free
  // function.
  const auto pin = vorla::app::completedPin(code.toStdString(), isDisabled);
  return pin ? QString::fromStdString(*pin) : QString();
}

void ErrorShakeCounter::setError(const QVariant& error) {
  if (present(error_) == present(error) && error_ == error) return;
  error_ = error;
  Q_EMIT errorChanged();
  // Clearing the error does not count, but lets the same message shake again: "A", none, "A" adds
  // two.
  if (appeared_ && present(error)) {
    ++shakes_;
    Q_EMIT shakesChanged();
  }
}

CodeEntryFeedbackState::CodeEntryFeedbackState(QObject* parent)
    : QObject(parent),
      clock_(feedbackClockOverride() ? feedbackClockOverride() : platform::systemTimerClock()) {}

CodeEntryFeedbackState::~CodeEntryFeedbackState() {
  // Cancelling the timer can come too late for a task already posted to the main thread; the flag
  // stops that one.
  if (waitCancelled_) {
    *waitCancelled_ = true;
    clock_->cancelTimer(waitTimer_);
  }
}

void CodeEntryFeedbackState::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) {
  feedbackClockOverride() = std::move(clock);
}

// A success hides a present error without removing it, so the error shows again once the success
// goes.
QString CodeEntryFeedbackState::display() const {
  if (showsSuccess_) return QStringLiteral("success");
  if (present(error_)) return QStringLiteral("error");
  return {};
}

void CodeEntryFeedbackState::componentComplete() {
  completed_ = true;
  if (isPresented_) appear();
}

void CodeEntryFeedbackState::appear() {
  appeared_ = true;
  applySucceeded();
  applyError();
}

void CodeEntryFeedbackState::setPresented(bool presented) {
  if (isPresented_ == presented) return;
  isPresented_ = presented;
  Q_EMIT isPresentedChanged();
  if (!completed_) return;
  if (presented) {
    appear();
  } else {
    // succeeded_ and error_ keep their values, so presenting the line again replays them.
    appeared_ = false;
    setShowsSuccess(false);
  }
}

void CodeEntryFeedbackState::setError(const QVariant& error) {
  if (present(error_) == present(error) && error_ == error) return;
  const QString before = display();
  error_ = error;
  Q_EMIT errorChanged();
  if (appeared_) applyError();
  // One message replacing another leaves display() at "error", so just errorChanged is emitted.
  if (display() != before) Q_EMIT displayChanged();
}

void CodeEntryFeedbackState::setSucceeded(bool succeeded) {
  if (succeeded_ == succeeded) return;
  succeeded_ = succeeded;
  Q_EMIT succeededChanged();
  if (appeared_) applySucceeded();
}

void CodeEntryFeedbackState::setSuccessLabel(const QString& label) {
  if (successLabel_ == label) return;
  successLabel_ = label;
  Q_EMIT successLabelChanged();
}

void CodeEntryFeedbackState::applyError() {
  if (!present(error_)) return;
  ++errorHaptics_;
  Q_EMIT errorHapticsChanged();
  platform::hapticPlayer().playNotification(platform::HapticNotification::Error);
  // Heard as it is shown: the keyboard stays in the digits, so nothing else would say it.
  MacAnnouncements::announce(error_.toString());
}

void CodeEntryFeedbackState::setShowsSuccess(bool shows) {
  // A success already showing returns here, so its running wait is not restarted.
  if (showsSuccess_ == shows) return;
  const QString before = display();
  showsSuccess_ = shows;
  Q_EMIT showsSuccessChanged();
  if (display() != before) Q_EMIT displayChanged();
  // Heard as it shows, as an error is: the line's name changing says nothing to a reader.
  if (shows && !successLabel_.isEmpty()) MacAnnouncements::announce(successLabel_);
  restartWait();
}

void CodeEntryFeedbackState::applySucceeded() {
  if (succeeded_) {
    ++successHaptics_;
    Q_EMIT successHapticsChanged();
    platform::hapticPlayer().playNotification(platform::HapticNotification::Success);
    setShowsSuccess(true);
  } else {
    setShowsSuccess(false);
  }
}

// Each wait gets its own flag, so ending one cannot affect the next. A success shown at 0 ms,
// hidden at 500 and shown again at 600 is reported at 1500, not at 900.
void CodeEntryFeedbackState::restartWait() {
  if (waitCancelled_) {
    *waitCancelled_ = true;
    clock_->cancelTimer(waitTimer_);
    waitCancelled_.reset();
  }
  if (!showsSuccess_) return;
  auto cancelled = std::make_shared<bool>(false);
  waitCancelled_ = cancelled;
  auto main = platform::Dispatchers::main();
  // The timer only posts; the flag is read and written on the main thread alone.
  waitTimer_ = clock_->schedule(clock_->now() + kSuccessShownDelay,
                                [cancelled, main, self = QPointer<CodeEntryFeedbackState>(this)] {
                                  main->dispatch([cancelled, self] {
                                    // Checked on the main thread when the task runs, as the wait
                                    // may have ended or the object been destroyed since the timer
                                    // fired.
                                    if (*cancelled || !self || !self->showsSuccess_) return;
                                    platform::runGuarded([&] { Q_EMIT self->successShown(); });
                                  });
                                });
}

}  // namespace vorla::app
