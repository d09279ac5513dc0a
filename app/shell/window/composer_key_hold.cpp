#include "app/shell/window/composer_key_hold.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

using platform::FocusKind;

ComposerKeyHold::ComposerKeyHold(QQuickWindow* window) : QObject(window), window_(window) {
  watches_.push_back(connect(window, &QQuickWindow::activeFocusItemChanged, this, &ComposerKeyHold::focusMoved));
  watches_.push_back(connect(window, &QWindow::activeChanged, this, [this] {
    if (armed_ && window_ && !window_->isActive()) scheduleRelease();
  }));
}

ComposerKeyHold::~ComposerKeyHold() {
  for (const auto& watch : watches_) disconnect(watch);
  if (armed_) QCoreApplication::instance()->removeEventFilter(this);
}

ComposerKeyHold* ComposerKeyHold::of(const QQuickWindow* window) {
  return window == nullptr ? nullptr : window->findChild<ComposerKeyHold*>(QString(), Qt::FindDirectChildrenOnly);
}

// Whether the keyboard is with something a person types into: a composer, another text field,
// or whatever has it in a sheet or popup in front.
bool ComposerKeyHold::mayType() const {
  if (!window_) return true;
  const platform::KeyFocus focus = platform::keyFocusOf(window_);
  if (focus.kind == FocusKind::Composer || focus.kind == FocusKind::EditableText) return true;
  return platform::keyLayerOf(window_->activeFocusItem()) != nullptr;
}

void ComposerKeyHold::arm() {
  if (!window_ || armed_ || mayType()) return;
  armed_ = true;
  // Installed last, asked first: before the key rules of the application's key hub.
  QCoreApplication::instance()->installEventFilter(this);
}

void ComposerKeyHold::focusMoved() {
  if (armed_ && mayType()) scheduleRelease();
}

void ComposerKeyHold::scheduleRelease() {
  if (releaseScheduled_) return;
  releaseScheduled_ = true;
  // A turn later: the composer that took the keyboard shows its owner's text first, and a click
  // has been handled.
  QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { release(); }); });
}

bool ComposerKeyHold::eventFilter(QObject* watched, QEvent* event) {
  if (!armed_ || watched != window_.data()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      if (!releaseScheduled_ && mayType()) return false;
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
      scheduleRelease();
      return false;
    default:
      return false;
  }
}

void ComposerKeyHold::release() {
  if (!armed_) return;
  std::vector<std::unique_ptr<QKeyEvent>> held = std::exchange(held_, {});
  end();
  for (const auto& key : held) {
    if (!window_) return;
    QCoreApplication::sendEvent(window_, key.get());
  }
}

void ComposerKeyHold::end() {
  armed_ = false;
  releaseScheduled_ = false;
  heldPresses_.clear();
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace vorla::app
