#pragma once
// Shows the shared core's toasts in a corner of the main window: one ToastPanel.qml over the
// window's content, over a ToastPanelModel that follows the process's toast manager.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "toast_panel_model.hpp"

namespace vorla::app {

class MacToasts final : public QObject {
  Q_OBJECT

 public:
  static MacToasts& shared();

  // On the main thread, after the container has started. A second call does nothing. The panel
  // goes into the main window once the window presenter has opened it.
  void start();
  bool isStarted() const { return started_; }

  ToastPanelModel* model() const { return model_; }
  // The panel's item in the main window, else null.
  QQuickItem* panel() const { return panel_; }

  // Tests only: the panel and its model taken down, so that start makes them again.
  void resetForTesting();

 private:
  MacToasts() = default;
  void place(QQuickWindow* window);

  bool started_ = false;
  QPointer<ToastPanelModel> model_;
  QPointer<QQuickItem> panel_;
  QMetaObject::Connection opened_;
};

}  // namespace vorla::app
