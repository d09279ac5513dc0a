#include "app/shell/shortcut/mac_menu_mnemonics.hpp"

#include <QKeyEvent>
#include <QMetaObject>
#include <QQmlListReference>

#include "platform/qt/quick/popup_layers.hpp"

namespace vorla::app {

QString withoutMnemonic(const QString& title) {
  QString plain;
  plain.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title.at(i) == QLatin1Char('&') && i + 1 < title.size()) ++i;
    plain.append(title.at(i));
  }
  return plain;
}

QString styledMnemonic(const QString& title, bool underlined) {
  QString styled;
  bool marked = false;
  for (qsizetype i = 0; i < title.size(); ++i) {
    bool letter = false;
    if (title.at(i) == QLatin1Char('&') && i + 1 < title.size()) {
      ++i;
      letter = !marked && title.at(i) != QLatin1Char('&');
    }
    const QString one = QString(title.at(i)).toHtmlEscaped();
    if (letter && underlined) {
      styled += QStringLiteral("<u>") + one + QStringLiteral("</u>");
      marked = true;
    } else {
      styled += one;
    }
  }
  return styled;
}

QChar mnemonicLetter(const QString& title) {
  for (qsizetype i = 0; i + 1 < title.size(); ++i) {
    if (title.at(i) != QLatin1Char('&')) continue;
    ++i;
    if (title.at(i) != QLatin1Char('&')) return title.at(i);
  }
  return {};
}

QString mnemonicTitle(const QString& name, qsizetype index) {
  QString title;
  title.reserve(name.size() + 2);
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (i == index && name.at(i) != QLatin1Char('&')) title.append(QLatin1Char('&'));
    title.append(name.at(i));
    if (name.at(i) == QLatin1Char('&')) title.append(QLatin1Char('&'));
  }
  return title;
}

void openFirstMenu(QQuickItem* menuBar) {
  if (menuBar == nullptr) return;
  const QQmlListReference titles(menuBar, "contentChildren");
  for (qsizetype i = 0; i < titles.count(); ++i) {
    auto* title = qobject_cast<QQuickItem*>(titles.at(i));
    if (title == nullptr || !title->isVisible() || title->width() <= 0 || !title->isEnabled()) continue;
    // The bar opens or closes a title's menu as the title reports it triggered.
    QMetaObject::invokeMethod(title, "triggered");
    return;
  }
}

namespace {

// The menu of `menuBar` that is open closed, as Escape closes it; false when none is open.
bool closeTheOpenMenu(QQuickItem* menuBar) {
  if (menuBar == nullptr) return false;
  const QQmlListReference titles(menuBar, "contentChildren");
  for (qsizetype i = 0; i < titles.count(); ++i) {
    QObject* menu = titles.at(i) != nullptr ? titles.at(i)->property("menu").value<QObject*>() : nullptr;
    if (menu == nullptr || !menu->property("visible").toBool()) continue;
    QMetaObject::invokeMethod(menu, "dismiss");
    return true;
  }
  return false;
}

}  // namespace

MacMenuMnemonicKeys::MacMenuMnemonicKeys(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setActiveFocusOnTab(false);
}

void MacMenuMnemonicKeys::setMenuBar(QQuickItem* menuBar) {
  if (menuBar_ == menuBar) return;
  menuBar_ = menuBar;
  Q_EMIT menuBarChanged();
}

void MacMenuMnemonicKeys::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watch(value.window);
  QQuickItem::itemChange(change, value);
}

void MacMenuMnemonicKeys::watch(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  QObject::disconnect(activeConnection_);
  window_ = window;
  setAltHeld(false);
  if (window == nullptr) return;
  window->installEventFilter(this);
  // Alt let go in another window: not held here once this one is back.
  activeConnection_ = connect(window, &QWindow::activeChanged, this, [this] { setAltHeld(false); });
}

void MacMenuMnemonicKeys::setAltHeld(bool held) {
  if (isAltHeld_ == held) return;
  isAltHeld_ = held;
  Q_EMIT isAltHeldChanged();
}

bool MacMenuMnemonicKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Under a sheet or an alert the bar is out of reach: its letters show no underline, and F10
  // opens nothing (nor goes to the layer's field).
  const bool barReachable = !platform::hasModalLayer(window_);
  if (key->key() == Qt::Key_Alt) {
    setAltHeld(event->type() == QEvent::KeyPress && barReachable);
    return false;
  }
  if (!(key->modifiers() & Qt::AltModifier) || !barReachable) setAltHeld(false);
  if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
    // F10 again, on whichever menu of the bar is open, closes it (as this desktop's bars do).
    if (barReachable && !closeTheOpenMenu(menuBar_)) openFirstMenu(menuBar_);
    return true;
  }
  return false;
}

}  // namespace vorla::app
