#include "platform/qt/quick/key_hub.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVariant>

#include <algorithm>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {

namespace {

bool isPlainEscape(const QKeyEvent& event) {
  return event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

std::uint32_t keyFlags(Qt::KeyboardModifiers modifiers) {
  std::uint32_t flags = 0;
  if (modifiers & Qt::ControlModifier) flags |= keyflags::command;
  if (modifiers & Qt::AltModifier) flags |= keyflags::option;
  if (modifiers & Qt::MetaModifier) flags |= keyflags::control;
  if (modifiers & Qt::ShiftModifier) flags |= keyflags::shift;
  if (modifiers & Qt::KeypadModifier) flags |= keyflags::numericPad;
  return flags;
}

KeyFocus keyFocusOf(const QQuickWindow* window) {
  KeyFocus focus;
  if (window == nullptr) return focus;
  QQuickItem* item = keyboardItem(window);
  if (item == nullptr || item == window->contentItem()) return focus;
  // Qt Quick's own classes are private: they are told apart by class name and named properties.
  if (KeyLoop::roleOf(item) == KeyLoop::Composer) {
    focus.kind = FocusKind::Composer;
    focus.isComposing = !item->property("preeditText").toString().isEmpty();
    focus.holdsLineBreak = item->property("text").toString().contains(QLatin1Char('\n'));
  } else if ((item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool()) ||
             item->inherits("QQuickTextInput")) {
    focus.kind = FocusKind::EditableText;
  } else if (KeyLoop::focusedList(window) != nullptr) {
    focus.kind = FocusKind::List;
  } else {
    focus.kind = FocusKind::Other;
  }
  return focus;
}

QQuickItem* keyLayerOf(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    QQuickItem* parent = at->parentItem();
    if (parent != nullptr && parent->inherits("QQuickOverlay")) return const_cast<QQuickItem*>(at);
  }
  return nullptr;
}

bool focusIsInLayerOf(const QQuickItem* item) {
  if (item == nullptr || item->window() == nullptr) return false;
  return keyLayerOf(keyboardItem(item->window())) == keyLayerOf(item);
}

KeyHub::Token& KeyHub::Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void KeyHub::Token::reset() {
  if (!entry_) return;
  entry_->ended = true;
  KeyHub::shared().forget(entry_.get());
  entry_.reset();
}

KeyHub::KeyHub() { QCoreApplication::instance()->installEventFilter(this); }

KeyHub& KeyHub::shared() {
  // Never destroyed: a QObject (the application's event filter) must not be destroyed after the
  // application object, and static destruction comes after it.
  static KeyHub* const hub = new KeyHub();
  return *hub;
}

KeyHub::Token KeyHub::listen(QQuickItem* item, Handler handler) {
  auto entry = std::make_shared<Token::Entry>();
  entry->item = item;
  entry->handler = std::move(handler);
  entries_.push_back(entry);
  return Token(std::move(entry));
}

KeyHub::Token KeyHub::listenInEveryWindow(Handler handler) {
  auto entry = std::make_shared<Token::Entry>();
  entry->everywhere = true;
  entry->handler = std::move(handler);
  entries_.push_back(entry);
  return Token(std::move(entry));
}

void KeyHub::forget(const Token::Entry* entry) {
  std::erase_if(entries_, [&](const auto& each) { return each.get() == entry; });
}

bool KeyHub::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    // Under a sheet or an alert of the window with the keyboard, a shortcut beneath it (a menu
    // entry's, the window's) does nothing, and its key goes nowhere; so too a shortcut of another
    // window beneath that window's own sheet or alert. Quit's alone acts under any of them.
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    if (!runGuarded([&] { return isShortcutOutOfReach(window, watched); }, false)) return false;
    event->accept();
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Escape under an open layer that lacks the keyboard is that layer's: it must come as a key
    // (below), not as the Escape shortcut of the popup beneath that has the keyboard.
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    if (!isPlainEscape(keyEvent)) return false;
    QQuickItem* item = applicationHolder(watched);
    QQuickWindow* window = item != nullptr ? item->window() : qobject_cast<QQuickWindow*>(watched);
    if (window == nullptr || !closeTopmostLayerOnEscape(window, false)) return false;
    event->accept();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  // Only the window's own event: its re-sends to the focus item arrive with the item as target.
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (window == nullptr) return false;
  const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
  // Escape closes the topmost layer only: no listener beneath it hears it.
  if (isPlainEscape(keyEvent) && runGuarded([&] { return closeTopmostLayerOnEscape(window, true); }, false))
    return true;
  // Under a sheet or an alert the menu bar's mnemonics are out of reach, and their letter is
  // typed nowhere.
  if (runGuarded([&] { return isMnemonicUnderModalLayer(window, keyEvent); }, false)) return true;
  // A handler may add or end listeners: work on a copy and skip what ended meanwhile.
  const auto snapshot = entries_;
  for (const auto& entry : snapshot) {
    if (entry->ended) continue;
    if (!entry->everywhere) {
      if (entry->item.isNull() || entry->item->window() != window) continue;
      if (!focusIsInLayerOf(entry->item)) continue;
    }
    if (runGuarded([&] { return entry->handler(keyEvent); }, false)) return true;
  }
  // Escape that no listener took, with the keyboard in a web page in the topmost layer: the page's
  // view would keep it from the layer.
  return isPlainEscape(keyEvent) && runGuarded([&] { return closeTopmostLayerOnEscapeFromAWebPage(window); }, false);
}

}  // namespace platform
