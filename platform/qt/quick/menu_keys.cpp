#include "menu_keys.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>

#include "key_hub.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace platform {
namespace {

bool isMenu(const QObject* object) { return object != nullptr && object->inherits("QQuickMenu"); }

// The popup item of a menu: the item Qt draws a popup in, whose object parent is the popup.
bool isMenuPopupItem(const QObject* object) {
  return object != nullptr && object->inherits("QQuickPopupItem") && isMenu(object->parent());
}

QQuickItem* entryOf(QObject* menu, int index) {
  QQuickItem* entry = nullptr;
  QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
  return entry;
}

bool canAct(const QQuickItem* entry) {
  return entry != nullptr && entry->isVisible() && entry->isEnabled() && entry->activeFocusOnTab();
}

void makeCurrent(QObject* menu, int index) {
  if (index >= 0) menu->setProperty("currentIndex", index);
}

// Up and Down move to the previous and next entry that acts, round past the ends (Qt's own keys
// stop at the ends and land on hidden entries).
bool moveInMenu(const QKeyEvent& key) {
  if (key.key() != Qt::Key_Up && key.key() != Qt::Key_Down) return false;
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  QObject* menu = window != nullptr ? MenuKeys::menuHolding(window->activeFocusItem()) : nullptr;
  if (menu == nullptr || !menu->property("visible").toBool()) return false;
  const int next = MenuKeys::nextActingEntry(menu, menu->property("currentIndex").toInt(), key.key() == Qt::Key_Down);
  if (next < 0) return false;
  makeCurrent(menu, next);
  return true;
}

}  // namespace

void MenuKeys::install() {
  // Never destroyed: the application's filter lives as long as the application.
  static MenuKeys* const rule = [] {
    auto* made = new MenuKeys();
    static KeyHub::Token wrap = KeyHub::shared().listenInEveryWindow(
        [](const QKeyEvent& key) { return runGuarded([&] { return moveInMenu(key); }, false); });
    return made;
  }();
  (void)rule;
}

MenuKeys::MenuKeys() { QCoreApplication::instance()->installEventFilter(this); }

QObject* MenuKeys::menuHolding(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (isMenuPopupItem(at)) return at->parent();
  }
  return nullptr;
}

int MenuKeys::nextActingEntry(QObject* menu, int from, bool forward) {
  const int count = menu->property("count").toInt();
  if (count <= 0) return -1;
  int at = from < 0 ? (forward ? -1 : count) : from;
  for (int step = 0; step < count; ++step) {
    at = forward ? (at + 1) % count : (at - 1 + count) % count;
    if (canAct(entryOf(menu, at))) return at;
  }
  return -1;
}

int MenuKeys::actingEntry(QObject* menu, bool last) {
  const int count = menu->property("count").toInt();
  for (int step = 0; step < count; ++step) {
    const int index = last ? count - 1 - step : step;
    if (canAct(entryOf(menu, index))) return index;
  }
  return -1;
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      lastInputWasKey_ = true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      lastInputWasKey_ = false;
      break;
    case QEvent::FocusIn:
      // The menu's popup takes the keyboard as it opens; a menu bar moving on to its next menu
      // may keep the keyboard itself.
      if (!lastInputWasKey_) break;
      if (isMenuPopupItem(watched)) {
        startOnFirstEntry(watched->parent());
      } else if (watched->inherits("QQuickMenuBar")) {
        const QQmlListReference menus(watched, "menus");
        for (qsizetype index = 0; index < menus.count(); ++index) {
          QObject* menu = menus.at(index);
          if (isMenu(menu) && menu->property("visible").toBool()) startOnFirstEntry(menu);
        }
      }
      break;
    default:
      break;
  }
  return false;
}

void MenuKeys::startOnFirstEntry(QObject* menu) {
  // Once the opening is done: its entries are laid out by then, and the keyboard moves on from
  // the popup to the entry.
  QMetaObject::invokeMethod(
      this,
      [held = QPointer<QObject>(menu)] {
        if (!held || !held->property("visible").toBool()) return;
        // Already on an entry that holds the keyboard (opened so by the bar's own keys).
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        QQuickItem* focus = window != nullptr ? window->activeFocusItem() : nullptr;
        const int current = held->property("currentIndex").toInt();
        if (current >= 0 && focus != nullptr && focus == entryOf(held.data(), current)) return;
        runGuarded([&] {
          // From no entry, so that the first takes the keyboard even when it was current before.
          held->setProperty("currentIndex", -1);
          makeCurrent(held.data(), actingEntry(held.data(), false));
        });
      },
      Qt::QueuedConnection);
}

}  // namespace platform
