#include "app/shell/window/composer_key_hold.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "app/chat/chat_view_model.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

using platform::FocusKind;

ComposerKeyHold::ComposerKeyHold(QQuickWindow* window, std::function<chat::ChatViewModel*()> chat)
    : QObject(window), window_(window), windowObject_(window), chatOf_(std::move(chat)) {
  watches_.push_back(connect(window, &QQuickWindow::activeFocusItemChanged, this, &ComposerKeyHold::focusMoved));
  watches_.push_back(connect(window, &QWindow::activeChanged, this, [this] {
    if (armed_ && window_ && !window_->isActive()) scheduleRelease(true);
  }));
}

ComposerKeyHold::~ComposerKeyHold() {
  for (const auto& watch : watches_) disconnect(watch);
  if (armed_) QCoreApplication::instance()->removeEventFilter(this);
}

// Whether the keyboard is with something a person types into: a composer, another text field,
// or whatever has it in a sheet or popup in front.
bool ComposerKeyHold::mayType() const {
  if (!window_) return true;
  const platform::KeyFocus focus = platform::keyFocusOf(window_);
  if (focus.kind == FocusKind::Composer) return composerStays();
  if (focus.kind == FocusKind::EditableText) return true;
  return platform::keyLayerOf(window_->activeFocusItem()) != nullptr;
}

// Whether the composer that has the keyboard stays: not one of a screen on its way out (a chat
// card closing), which leaves the keyboard to the composer in front as it goes.
bool ComposerKeyHold::composerStays() const {
  for (QQuickItem* at = window_->activeFocusItem(); at != nullptr; at = at->parentItem()) {
    const QVariant can = at->property("canTakeKeyboard");
    if (can.isValid()) return can.toBool();
  }
  return true;
}

bool ComposerKeyHold::awaitsNewChat() const { return chat_ && chat_->isAwaitingNewChat(); }

void ComposerKeyHold::arm() {
  if (!window_ || armed_) return;
  chat_ = chatOf_ ? chatOf_() : nullptr;
  if (!awaitsNewChat() && mayType()) return;
  armed_ = true;
  if (chat_) shownWatch_ = connect(chat_, &chat::ChatViewModel::newChatShown, this, &ComposerKeyHold::newChatShown);
  // Installed last, asked first: before the key rules of the application's key hub.
  QCoreApplication::instance()->installEventFilter(this);
}

void ComposerKeyHold::newChatShown() {
  if (armed_ && mayType()) scheduleRelease();
}

// The keyboard went to something that takes typing: to a composer once the new chat shows (it
// holds the keyboard for the new chat), or anywhere else at once (the person went elsewhere).
void ComposerKeyHold::focusMoved() {
  if (!armed_ || !mayType()) return;
  if (awaitsNewChat() && platform::keyFocusOf(window_).kind == FocusKind::Composer) return;
  scheduleRelease();
}

void ComposerKeyHold::scheduleRelease(bool always) {
  releaseAlways_ = releaseAlways_ || always;
  if (releaseScheduled_) return;
  releaseScheduled_ = true;
  // A turn later: the composer that took the keyboard shows its owner's text first, and a click
  // has been handled.
  QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { release(); }); });
}

bool ComposerKeyHold::eventFilter(QObject* watched, QEvent* event) {
  // Compared as objects: the window may be on its way out, past its own destructor.
  if (!armed_ || watched != windowObject_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      if (!releaseScheduled_ && !awaitsNewChat() && mayType()) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      heldPresses_.push_back(key->key());
      held_.emplace_back(key->clone());
      return true;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const auto press = std::find(heldPresses_.begin(), heldPresses_.end(), key->key());
      if (press == heldPresses_.end()) return false;
      heldPresses_.erase(press);
      held_.emplace_back(key->clone());
      return true;
    }
    case QEvent::MouseButtonPress:
      // The click is the window's as ever; once it has been handled, what was held goes to
      // wherever the keyboard is then.
      scheduleRelease(true);
      return false;
    default:
      return false;
  }
}

void ComposerKeyHold::release() {
  if (!armed_) return;
  // The keyboard moved on again meanwhile (a composer that took it let it go): held on, until
  // the next place that takes typing has it.
  if (!releaseAlways_ && (awaitsNewChat() || !mayType())) {
    releaseScheduled_ = false;
    return;
  }
  std::vector<std::unique_ptr<QKeyEvent>> held = std::exchange(held_, {});
  end();
  for (const auto& key : held) {
    if (!window_) return;
    QCoreApplication::sendEvent(window_, key.get());
  }
}

void ComposerKeyHold::end() {
  armed_ = false;
  releaseAlways_ = false;
  disconnect(shownWatch_);
  chat_ = nullptr;
  releaseScheduled_ = false;
  heldPresses_.clear();
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace vorla::app
