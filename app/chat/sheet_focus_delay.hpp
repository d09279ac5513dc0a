#pragma once
// Half a second after it is made (QML: on completion), `elapsed` fires once on the main thread,
// unless the item went first (import Vorla.Chat). The sheets use it to give their text input the
// focus a moment after they appear. The clock may be replaced for tests. Main thread.

#include <QObject>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/designkit/flow_chrome.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app::chat {

class SheetFocusDelay : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  using QObject::QObject;
  ~SheetFocusDelay() override;
  // Null restores the system clock.
  static void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void elapsed();

 private:
  std::unique_ptr<FocusDelay> pending_;
};

}  // namespace vorla::app::chat
