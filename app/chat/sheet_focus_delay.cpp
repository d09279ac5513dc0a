/*
 * Starts the focus delay when QML has finished building the item and keeps it pending inside the
 * item. The clock is picked at that moment, so a test has to set its replacement before the item
 * completes.
 */
#include "app/chat/sheet_focus_delay.hpp"

#include <QPointer>

#include <utility>

#include "platform/async/dispatcher.hpp"

namespace vorla::app::chat {

namespace {
std::shared_ptr<platform::TimerClock>& clockOverride() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}
}  // namespace

SheetFocusDelay::~SheetFocusDelay() = default;

void SheetFocusDelay::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) { clockOverride() = std::move(clock); }

void SheetFocusDelay::componentComplete() {
  auto clock = clockOverride() ? clockOverride() : platform::systemTimerClock();
  pending_ = focusAfterDelay(
      [self = QPointer<SheetFocusDelay>(this)] {
        // The guarded pointer reads null once the item is gone.
        if (self) Q_EMIT self->elapsed();
      },
      std::move(clock), platform::Dispatchers::main());
}

}  // namespace vorla::app::chat
