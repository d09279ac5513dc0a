#pragma once
// The quick-chat panel as the libraries below its controller reach it (the controller,
// MacQuickChat in app/shell/quickchat, sits above the presenter and the chat screen that use
// it). The controller installs itself as MacQuickChatDrag's target when it is made; the
// presenter is handed it by the window code before its start.
//
// QML (import Vorla.Shell): MacQuickChatDrag.begin(point in screen coordinates),
// MacQuickChatDrag.move(), MacQuickChatDrag.end() — what MacQuickChatHandle does with its presses.

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class IMacQuickChat {
 public:
  virtual ~IMacQuickChat() = default;
  // Its observations (later calls do nothing).
  virtual void start() = 0;
  // From the show until its hide begins.
  virtual bool isOpen() const = 0;
  virtual void show() = 0;
  // Closes the panel and runs `then` (may be empty) once it has gone.
  virtual void hide(std::function<void()> then) = 0;
  // A press on a drag handle at `pointer` (screen coordinates; none: the pointer's place now).
  virtual void beginDrag(std::optional<QPointF> pointer) = 0;
  virtual void dragMoved() = 0;
  virtual void endDrag() = 0;
};

// The drag handles' way to the panel's controller: every call does nothing without a target.
class MacQuickChatDrag : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Made on first use, never destroyed.
  static MacQuickChatDrag& shared();
  static MacQuickChatDrag* create(QQmlEngine* engine, QJSEngine* scriptEngine);
  explicit MacQuickChatDrag(QObject* parent) : QObject(parent) {}

  IMacQuickChat* target() const { return target_; }
  void setTarget(IMacQuickChat* target) { target_ = target; }

  Q_INVOKABLE void begin(QPointF screenPoint) {
    if (target_) target_->beginDrag(screenPoint);
  }
  Q_INVOKABLE void move() {
    if (target_) target_->dragMoved();
  }
  Q_INVOKABLE void end() {
    if (target_) target_->endDrag();
  }

 private:
  IMacQuickChat* target_ = nullptr;
};

}  // namespace vorla::app
