#pragma once
// Shows the shared core's toasts in a corner of the main window.

#include <QObject>

namespace vorla::app {

class MacToasts final : public QObject {
  Q_OBJECT

 public:
  static MacToasts& shared();

  // On the main thread, after the container has started. A second call does nothing.
  void start();
  bool isStarted() const { return started_; }

 private:
  MacToasts() = default;
  bool started_ = false;
};

}  // namespace vorla::app
