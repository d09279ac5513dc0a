#pragma once
// Opens the application's main window and keeps it in step with the root coordinator's state.

#include <QObject>

namespace vorla::app {

class MacWindowPresenter final : public QObject {
  Q_OBJECT

 public:
  static MacWindowPresenter& shared();

  // On the main thread, after the container has started. A second call does nothing.
  void start();
  bool isStarted() const { return started_; }

 private:
  MacWindowPresenter() = default;
  bool started_ = false;
};

}  // namespace vorla::app
