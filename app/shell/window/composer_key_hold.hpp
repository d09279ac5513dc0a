#pragma once
// What is typed right after a new chat is asked for reaches the new chat's composer. From the
// request (`arm`) every key the window gets is held while the chat's view model still shows the
// chat that was on screen (a key typed there would land in that chat's draft), and after that
// while the keyboard is with nothing that takes typing (the button just clicked, a list, the
// window itself); the held keys go to the composer, in the order they came, on the turn after a
// composer holds the keyboard for the new chat (keys that come meanwhile join the queue).
// Should the keyboard go elsewhere first (another text field, a sheet or popup), the window lose
// the key status or a click leave it where no composer is, the held keys go to where the
// keyboard is then, as they would have gone without the hold: a key is never dropped. A request
// made while a composer holds the keyboard and the view model shows the new chat already arms
// nothing. One per window, its child; main thread only.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vorla::app {

namespace chat {
class ChatViewModel;
}

class ComposerKeyHold : public QObject {
  Q_OBJECT

 public:
  // `chat`: the window's chat screen view model at the time of a request (may give null).
  ComposerKeyHold(QQuickWindow* window, std::function<chat::ChatViewModel*()> chat);
  ~ComposerKeyHold() override;

  // A new chat was asked for in this window.
  void arm();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool mayType() const;
  bool composerStays() const;
  bool awaitsNewChat() const;
  void newChatShown();
  void focusMoved();
  // `always`: the held keys go wherever the keyboard is then (a click, the window left).
  void scheduleRelease(bool always = false);
  void release();
  void end();

  QPointer<QQuickWindow> window_;
  const QObject* const windowObject_;
  std::function<chat::ChatViewModel*()> chatOf_;
  QPointer<chat::ChatViewModel> chat_;
  QMetaObject::Connection shownWatch_;
  bool armed_ = false;
  bool releaseScheduled_ = false;
  bool releaseAlways_ = false;
  std::vector<std::unique_ptr<QKeyEvent>> held_;
  // The keys whose press was held: their release is held too, so each pair arrives together.
  std::vector<int> heldPresses_;
  std::vector<QMetaObject::Connection> watches_;
};

}  // namespace vorla::app
