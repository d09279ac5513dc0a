#pragma once
// Shows the shared core's toasts in a corner of the main window: one ToastPanel.qml over the
// window's content, over a ToastPanelModel that follows the process's toast manager.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "toast_panel_model.hpp"

namespace vorla::app {

class MacToasts final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The main window's detail column in the window's content coordinates, empty until reported:
  // the panel takes its left edge and width (otherwise the window's).
  Q_PROPERTY(QRectF mainColumn READ mainColumn NOTIFY mainColumnMoved)

 public:
  static MacToasts& shared();
  // QML's face: the shared one (owned by C++).
  static MacToasts* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // On the main thread, after the container has started. A second call does nothing. The panel
  // goes into the main window once the window presenter has opened it.
  void start();
  bool isStarted() const { return started_; }

  ToastPanelModel* model() const { return model_; }
  // The panel's item in the main window, else null.
  QQuickItem* panel() const { return panel_; }

  QRectF mainColumn() const { return mainColumn_; }
  // The main window's detail column moved or resized (the root view reports it); an equal
  // rectangle changes nothing.
  Q_INVOKABLE void mainColumnChanged(const QRectF& column);

  // Tests only: the panel and its model taken down, so that start makes them again.
  void resetForTesting();

 Q_SIGNALS:
  void mainColumnMoved();

 private:
  MacToasts() = default;
  void place(QQuickWindow* window);

  bool started_ = false;
  QRectF mainColumn_;
  QPointer<ToastPanelModel> model_;
  QPointer<QQuickItem> panel_;
  QMetaObject::Connection opened_;
};

}  // namespace vorla::app
