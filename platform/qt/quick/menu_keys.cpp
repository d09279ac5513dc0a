#include "menu_keys.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlContext>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <qpa/qplatformtheme.h>

#include <utility>
#include <vector>

#include "key_hub.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {
namespace {

bool isMenu(const QObject* object) { return object != nullptr && object->inherits("QQuickMenu"); }

// The popup item of a menu: the item Qt draws a popup in, whose object parent is the popup.
bool isMenuPopupItem(const QObject* object) {
  return object != nullptr && object->inherits("QQuickPopupItem") && isMenu(object->parent());
}

// The menu whose own list (its content item) takes the keyboard, or null: a menu opened again
// hands the keyboard from its popup straight to the list that held it when it was last open.
QObject* menuOpenedOnItsList(const QQuickItem* item) {
  if (item == nullptr || !isMenuPopupItem(item->parentItem())) return nullptr;
  QObject* menu = item->parentItem()->parent();
  return menu->property("contentItem").value<QQuickItem*>() == item ? menu : nullptr;
}

// The name a reader hears for `menu`: its title as it is drawn (without the mark of its mnemonic:
// "File" for "&File"), else the name of the control it opened at (a menu button, a row whose
// context menu it is), else nothing.
QString menuName(QObject* menu) {
  const QString title = QPlatformTheme::removeMnemonics(menu->property("title").toString());
  if (!title.isEmpty()) return title;
  for (auto* at = menu->property("parent").value<QQuickItem*>(); at != nullptr && at->parentItem() != nullptr;
       at = at->parentItem()) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at);
    if (face == nullptr || !face->isValid()) continue;
    const QString name = face->text(QAccessible::Name);
    if (!name.isEmpty()) return name;
  }
  return {};
}

// A menu's popup item, as it opens, named for readers as GNOME's menus are (Qt leaves a menu's
// popup nameless), and its scroll indicator, which only shows as the list scrolls, kept from them
// (an "unknown" object to a reader). A name given by the menu's own QML stays.
void nameForReaders(QQuickItem* popupItem) {
  QObject* menu = popupItem->parent();
  QQmlContext* context = qmlContext(menu);
  if (context == nullptr) return;
  QQmlProperty name(popupItem, QStringLiteral("Accessible.name"), context);
  const QString given = popupItem->property("vorlaMenuName").toString();
  const QString current = name.read().toString();
  if (current.isEmpty() || current == given) {
    const QString wanted = menuName(menu);
    popupItem->setProperty("vorlaMenuName", wanted);
    if (wanted != current) name.write(wanted);
  }
  const QList<QQuickItem*> first = popupItem->childItems();
  std::vector<QQuickItem*> items(first.begin(), first.end());
  while (!items.empty()) {
    QQuickItem* each = items.back();
    items.pop_back();
    if (each->inherits("QQuickScrollIndicator")) {
      QQmlProperty(each, QStringLiteral("Accessible.ignored"), context).write(true);
      continue;
    }
    const QList<QQuickItem*> held = each->childItems();
    items.insert(items.end(), held.begin(), held.end());
  }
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
  QObject* menu = window != nullptr ? MenuKeys::menuHolding(keyboardItem(window)) : nullptr;
  if (menu == nullptr || !menu->property("visible").toBool()) return false;
  const int next = MenuKeys::nextActingEntry(menu, menu->property("currentIndex").toInt(), key.key() == Qt::Key_Down);
  if (next < 0) return false;
  makeCurrent(menu, next);
  return true;
}

// Every key press of the application, seen as it begins: the shortcut override sent to what
// holds the keyboard before the key itself goes anywhere. A rule of the application may take the
// key before its window sees it (an alert's default button, the ring's Return on the button it
// marks): the key was the last input all the same.
class KeysBegun : public QObject {
 public:
  static void install() {
    static KeysBegun* const keys = [] {
      // Never destroyed: the application's event filter must outlive the application's events.
      auto* made = new KeysBegun();
      QCoreApplication::instance()->installEventFilter(made);
      return made;
    }();
    (void)keys;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    // A key in a web page: the engine's item is left to the engine, the page's view stands for it.
    QQuickItem* item = applicationHolder(watched);
    QQuickWindow* window = item != nullptr         ? item->window()
                           : isEngineObject(watched) ? nullptr
                                                     : qobject_cast<QQuickWindow*>(watched);
    if (window == nullptr) return false;
    if (auto* rule = window->findChild<MenuKeys*>(QString(), Qt::FindDirectChildrenOnly)) rule->keyBegins();
    return false;
  }
};

}  // namespace

void MenuKeys::install(QQuickWindow* window) {
  if (window == nullptr || window->property("vorlaMenuKeys").toBool()) return;
  window->setProperty("vorlaMenuKeys", true);
  KeysBegun::install();
  // Goes with the window.
  auto* rule = new MenuKeys(window);
  window->installEventFilter(rule);
  QPointer<QQuickWindow> held(window);
  connect(window, &QQuickWindow::activeFocusItemChanged, rule, [rule, held] {
    if (held) rule->focusMoved(keyboardItem(held));
  });
  // A popup opens in the window's overlay (made with the first popup that opens): a menu is named
  // as its popup is put there, before a reader is told that it shows.
  QQuickItem* root = window->contentItem();
  const auto followOverlays = [rule, root] {
    for (QQuickItem* child : root->childItems()) {
      if (!child->inherits("QQuickOverlay") || child->property("vorlaMenuNames").toBool()) continue;
      child->setProperty("vorlaMenuNames", true);
      QPointer<QQuickItem> overlay(child);
      connect(child, &QQuickItem::childrenChanged, rule, [overlay] {
        if (!overlay) return;
        for (QQuickItem* each : overlay->childItems()) {
          if (isMenuPopupItem(each)) nameForReaders(each);
        }
      });
    }
  };
  connect(root, &QQuickItem::childrenChanged, rule, followOverlays);
  followOverlays();
}

void MenuKeys::listenForKeys() {
  // Once a menu has opened: the key hub is made on its first use, and the order of the
  // application's filters (the hub's among them) stays as the application made it.
  static KeyHub::Token keys = KeyHub::shared().listenInEveryWindow(
      [](const QKeyEvent& key) { return runGuarded([&] { return moveInMenu(key); }, false); });
}

MenuKeys::MenuKeys(QObject* parent) : QObject(parent) {}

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
  // The window's own input events, before its items see them.
  switch (event->type()) {
    case QEvent::KeyPress: {
      lastInputWasKey_ = true;
      // Left or Right in a menu of a bar moves the bar on to the next menu: a menu that keeps
      // `movesOnByKeys` hears it before it closes.
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if ((key.key() == Qt::Key_Left || key.key() == Qt::Key_Right) &&
          (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* window = qobject_cast<QQuickWindow*>(watched);
        QObject* menu = window != nullptr ? menuHolding(keyboardItem(window)) : nullptr;
        if (menu != nullptr && menu->property("movesOnByKeys").isValid()) menu->setProperty("movesOnByKeys", true);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      lastInputWasKey_ = false;
      pointer_ = static_cast<const QSinglePointEvent&>(*event).scenePosition();
      pointerSeen_ = true;
      break;
    case QEvent::MouseMove: {
      pointer_ = static_cast<const QSinglePointEvent&>(*event).scenePosition();
      pointerSeen_ = true;
      // The pointer moves: the menu's entries follow it again, from this move on.
      if (hoverHeld_ && pointer_ != restingAt_) letHoverGo();
      break;
    }
    case QEvent::Leave:
      pointerSeen_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void MenuKeys::focusMoved(QQuickItem* item) {
  // The menu's popup takes the keyboard as it opens; a menu bar moving on to its next menu may
  // keep the keyboard itself.
  if (item == nullptr) return;
  if (isMenuPopupItem(item)) {
    listenForKeys();
    nameForReaders(item);
    holdHover(item->parent());
  } else if (QObject* menu = menuOpenedOnItsList(item)) {
    nameForReaders(item->parentItem());
    holdHover(menu);
  } else if (hoverHeld_ && menuHolding(item) != hoverHeld_.data()) {
    letHoverGo();
  }
  if (!lastInputWasKey_) return;
  if (isMenuPopupItem(item)) {
    startOnFirstEntry(item->parent(), item);
  } else if (QObject* menu = menuOpenedOnItsList(item)) {
    startOnFirstEntry(menu, item);
  } else if (item->inherits("QQuickMenuBar")) {
    const QQmlListReference menus(item, "menus");
    for (qsizetype index = 0; index < menus.count(); ++index) {
      QObject* menu = menus.at(index);
      if (isMenu(menu) && menu->property("visible").toBool()) startOnFirstEntry(menu, item);
    }
  }
}

void MenuKeys::holdHover(QObject* menu) {
  if (menu == hoverHeld_.data()) return;
  letHoverGo();
  // Where the pointer is not known to be in the window, nothing hovers there.
  if (!pointerSeen_) return;
  hoverHeld_ = menu;
  restingAt_ = pointer_;
  const int count = menu->property("count").toInt();
  for (int index = 0; index < count; ++index) {
    QQuickItem* entry = entryOf(menu, index);
    if (entry == nullptr || !entry->property("hoverEnabled").toBool()) continue;
    entry->setProperty("hoverEnabled", false);
    entry->setProperty("vorlaHoverHeld", true);
  }
}

void MenuKeys::letHoverGo() {
  QPointer<QObject> menu = std::exchange(hoverHeld_, nullptr);
  if (!menu) return;
  const int count = menu->property("count").toInt();
  for (int index = 0; index < count; ++index) {
    QQuickItem* entry = entryOf(menu, index);
    if (entry == nullptr || !entry->property("vorlaHoverHeld").toBool()) continue;
    entry->setProperty("vorlaHoverHeld", QVariant());
    entry->setProperty("hoverEnabled", true);
  }
}

void MenuKeys::startOnFirstEntry(QObject* menu, QQuickItem* holder) {
  // Once the opening is done: its entries are laid out by then, and the keyboard moves on from
  // the popup to the entry. Only while the keyboard is still where the opening left it (the
  // menu's popup, or the bar), in the window that has it: a key typed meanwhile into another
  // window or control keeps its place.
  QMetaObject::invokeMethod(
      this,
      [held = QPointer<QObject>(menu), from = QPointer<QQuickItem>(holder)] {
        if (!held || !held->property("visible").toBool()) return;
        if (!from || !from->hasActiveFocus() || from->window() == nullptr ||
            static_cast<QWindow*>(from->window()) != QGuiApplication::focusWindow())
          return;
        // Already on an entry that holds the keyboard (opened so by the bar's own keys).
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        QQuickItem* focus = keyboardItem(window);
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
