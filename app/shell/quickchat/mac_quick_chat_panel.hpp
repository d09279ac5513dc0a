#pragma once
// The quick-chat panel's window: a frameless, transparent Qt Quick window titled "Quick Chat"
// that stays on top, takes the keyboard, has no entry in the task list (a tool window) and is
// never closed, only shown and hidden. Its content is MacQuickChatView.qml over the controller
// and the main window's home feed and chat view models. The controller places it itself; on
// Wayland, which lets no window place itself, the compositor places it and only its size is set.
// Its fades change the window's opacity. It tells the controller when it loses the keyboard and
// when a sheet that opened over it has ended.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "app/shell/quickchat/mac_quick_chat.hpp"

class QQmlEngine;
class QVariantAnimation;

namespace vorla::app {

class MacQuickChatPanel final : public QQuickWindow, public IQuickChatWindow {
  Q_OBJECT

 public:
  // Over the shared presenter's home feed and chat view models.
  explicit MacQuickChatPanel(MacQuickChat& quick);
  // Over the given view models (tests).
  MacQuickChatPanel(MacQuickChat& quick, QObject* feed, QObject* chat);
  ~MacQuickChatPanel() override;

  QRectF frame() const override;
  void setFrame(const QRectF& frame) override;
  void animateFrame(const QRectF& frame, double seconds) override;
  void setAlpha(double alpha) override;
  void animateAlpha(double alpha, double seconds, std::function<void()> done) override;
  void orderFront() override;
  void orderOut() override;
  void makeKey() override;
  bool isKey() const override;
  bool hasSheet() const override;
  bool isTextAt(QPointF screenPoint) const override;

  // The content's root item (MacQuickChatView), null when it could not be made.
  QQuickItem* view() const { return view_; }
  // Under Wayland only the size of a frame is applied.
  static bool placesItself();

 private:
  void finishFade();

  MacQuickChat& quick_;
  std::unique_ptr<QQmlEngine> engine_;
  QPointer<QQuickItem> view_;
  QVariantAnimation* frameAnimation_ = nullptr;
  QVariantAnimation* fadeAnimation_ = nullptr;
  std::function<void()> fadeDone_;
  bool sheetOnPanel_ = false;
};

}  // namespace vorla::app
