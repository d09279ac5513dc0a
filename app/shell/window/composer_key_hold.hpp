#pragma once
// What is typed right after a new chat is asked for reaches the new chat's composer, and nowhere
// else. From the request (`arm`) every key the window gets, and every input-method event sent to
// an item of the window (what the desktop's input context composes: a dead key's accent, an input
// method's preedit and commit), is held while the chat's view model still shows the chat that was
// on screen (typed there it would land in that chat's draft), and after that while the keyboard
// is with nothing that takes typing or with a composer on its way out (a chat card closing); the
// held events go to the composer, in the order they came, on the turn after a composer that stays
// holds the keyboard for the new chat (events that come meanwhile join the queue). While the hold
// waits, the keyboard never rests on something that takes no text (a list, a button, a screen's
// scope as a card leaves): it rests on the hold's own item, which accepts input methods, so that
// the desktop composes what is typed as it would in a field; it goes back where it was should the
// hold end with no composer taking it. It rests only while the window is active: asked for from
// another window (the launcher's New Chat, a link), it rests once this one is activated.
//
// The hold is bounded. It arms only while the chat shows an input bar in the window (a card in
// the bar's place means no composer comes: keys go where they always go, Tab and Space move and
// press) and while no sheet or popup holds the keyboard; asked for while one does (a menu's
// entry), it arms as the keyboard leaves it, should the new chat still be awaited then, within
// `kBound`. It ends, at the latest `kBound` after
// the request or after the new chat showed, when a sheet begins (the family host in place of a family chat, say), when the
// window loses the key status or when a click has been handled; the held keys then go to where
// the keyboard is only when that is a composer that stays and shows a new chat (the one asked
// for, or one on screen already when none came). Otherwise they are dropped, as keys typed where nothing takes typing are: never
// into the old conversation, a button, a list or a field clicked later. Whenever it ends, the
// view model stops awaiting the new chat. A request made while a composer holds the keyboard
// and the view model shows the new chat already arms nothing. One per window, its child; main
// thread only.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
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
  // The longest a hold waits for the next step (the new chat to show, then its composer to take
  // the keyboard): far longer than each takes, also on a loaded machine, and short beside a pause
  // after which a person looks where the text went.
  static constexpr std::chrono::milliseconds kBound{2000};

  // `chat`: the window's chat screen view model at the time of a request (may give null).
  ComposerKeyHold(QQuickWindow* window, std::function<chat::ChatViewModel*()> chat);
  ~ComposerKeyHold() override;

  // A new chat was asked for in this window (the view model already awaits it).
  void arm();
  bool isArmed() const { return armed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool mayType() const;
  bool composerStays() const;
  bool awaitsNewChat() const;
  bool showsInputBar() const;
  bool showsANewChat() const;
  void armNow();
  // The wait for a popup holding the keyboard at the request to give it back ends.
  void stopWaitingForPopup();
  void newChatShown();
  void focusMoved();
  // While armed: the keyboard, if it is with something that takes no text, rests on `rest_`
  // (a turn later).
  void restKeyboard();
  void restKeyboardNow();
  // The rest goes; the keyboard back where it was if it still rests there.
  void endRest();
  // `abandon`: no composer of the new chat is coming; the hold ends on the next turn.
  void scheduleRelease(bool abandon = false);
  void release();
  void end();

  QPointer<QQuickWindow> window_;
  const QObject* const windowObject_;
  std::function<chat::ChatViewModel*()> chatOf_;
  QPointer<chat::ChatViewModel> chat_;
  QMetaObject::Connection shownWatch_;
  QTimer bound_;
  bool armed_ = false;
  bool releaseScheduled_ = false;
  bool abandoned_ = false;
  // Asked for while a popup held the keyboard: armed once it gives it back.
  bool waitsForPopup_ = false;
  // Keys and input-method events, in the order they came.
  std::vector<std::unique_ptr<QEvent>> held_;
  // The keys whose press was held: their release is held too, so each pair arrives together.
  std::vector<int> heldPresses_;
  std::vector<QMetaObject::Connection> watches_;
  QPointer<QQuickItem> rest_;
  QPointer<QQuickItem> restFrom_;
  bool restScheduled_ = false;
};

}  // namespace vorla::app
