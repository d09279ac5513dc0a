#include "app/designkit/dialog_semantics.hpp"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTimer>

#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/engine_items.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"

namespace vorla::app {

void PopupFirstFocus::setPopup(QObject* popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  popup_ = popup;
  if (popup != nullptr) {
    // Qt Quick's popup class is private: its signals are reached by name.
    connect(popup, SIGNAL(aboutToShow()), this, SLOT(aboutToShow()));
    connect(popup, SIGNAL(opened()), this, SLOT(opened()));
  }
  Q_EMIT changed();
}

void PopupFirstFocus::setControl(QQuickItem* control) {
  if (control_ == control) return;
  control_ = control;
  Q_EMIT changed();
}

void PopupFirstFocus::aboutToShow() {
  if (control_) control_->setFocus(true);
}

void PopupFirstFocus::opened() {
  if (control_ && !control_->hasActiveFocus()) control_->forceActiveFocus(Qt::PopupFocusReason);
}

void MenuWayBack::setPopup(QObject* popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  popup_ = popup;
  // Qt Quick's popup class is private: its signal is reached by name.
  if (popup != nullptr) connect(popup, SIGNAL(closed()), this, SLOT(closed()));
  Q_EMIT changed();
}

void MenuWayBack::setControl(QQuickItem* control) {
  if (control_ == control) return;
  control_ = control;
  Q_EMIT changed();
}

void MenuWayBack::closed() {
  // The layers still open then are what a choice in the menu opened.
  if (control_) platform::PopupPointerRule::install().giveWayBackTo(control_);
}

namespace {

// The name of `item` when assistive technologies see it as a named panel, else empty.
QString panelName(QQuickItem* item) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  if (face == nullptr || !face->isValid() || face->role() != QAccessible::Pane) return {};
  return face->text(QAccessible::Name);
}

// The description of `item`, a named panel.
QString panelDescription(QQuickItem* item) {
  QAccessibleInterface* face = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return face != nullptr && face->isValid() ? face->text(QAccessible::Description) : QString();
}

// The first named panel at or below `item`, depth first, among its shown items. A web page's
// view holds only the engine's own items (made by a library without the type information the
// address checker reads): never walked.
QQuickItem* firstPanel(QQuickItem* item) {
  if (item == nullptr || !item->isVisible()) return nullptr;
  if (!panelName(item).isEmpty()) return item;
  if (item->inherits("QQuickWebEngineView")) return nullptr;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = firstPanel(child)) return found;
  }
  return nullptr;
}

// Whether the flow may be only passing through `panel`: the keyboard was handed to it (to the page
// itself or an item of it that is no control: a flow's first page shown for a moment between two
// steps), or it shows no control (no stop of its window's loop lies in it, and the keyboard is on
// none of it: a PIN's digits, given the keyboard by code, are no stop of the loop).
bool mayBePassing(QQuickItem* panel) {
  if (panel == nullptr || panel->window() == nullptr) return false;
  QQuickItem* keyboard = platform::keyboardItem(panel->window());
  if (keyboard != nullptr && (keyboard == panel || panel->isAncestorOf(keyboard)))
    return !(keyboard->isVisible() && platform::FocusChain::isOnAControl(keyboard));
  for (QQuickItem* stop : platform::FocusChain::stops(panel->window())) {
    if (stop == panel || panel->isAncestorOf(stop)) return false;
  }
  return true;
}

}  // namespace

SheetAccessibleName::SheetAccessibleName(QObject* parent) : QObject(parent) {
  rest_.setSingleShot(true);
  rest_.setInterval(platform::FocusLanding::kHold);
  connect(&rest_, &QTimer::timeout, this, &SheetAccessibleName::refreshResting);
}

void SheetAccessibleName::refreshResting() {
  rests_ = true;
  refresh();
  rests_ = false;
}

void SheetAccessibleName::setPopup(QObject* popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  popup_ = popup;
  if (popup != nullptr) connect(popup, SIGNAL(opened()), this, SLOT(refreshResting()));
  // As a control in the popup takes the keyboard, before a reader is told of it: the name is the
  // page's the control lies in when the reader reads it.
  connect(&platform::FocusLanding::install(), &platform::FocusLanding::landing, this, &SheetAccessibleName::landed,
          Qt::UniqueConnection);
  // And as the page shows, before a reader is told of any part of it (it and its parts made and
  // shown in one turn, told once the turn is over): the parts are heard within its name.
  if (!followsTelling_) {
    followsTelling_ = true;
    platform::ShownAccessibility::beforeTelling(this, [this] { refresh(); });
  }
  refresh();
  Q_EMIT changed();
}

void SheetAccessibleName::setTitle(const QString& title) {
  if (title_ == title) return;
  title_ = title;
  refresh();
  Q_EMIT changed();
}

QQuickItem* SheetAccessibleName::popupItem() const {
  auto* content = popup_ ? popup_->property("contentItem").value<QQuickItem*>() : nullptr;
  return content != nullptr ? content->parentItem() : nullptr;
}

QQuickItem* SheetAccessibleName::namingPanel() const {
  QQuickItem* item = popupItem();
  if (item == nullptr) return nullptr;
  QQuickWindow* window = item->window();
  // The innermost shown named panel that holds the keyboard, when the keyboard is in the popup (a
  // control hidden with its page keeps the keyboard until it is moved on).
  QQuickItem* inner = nullptr;
  bool inPopup = false;
  for (QQuickItem* at = platform::keyboardItem(window); at != nullptr; at = at->parentItem()) {
    if (at == item) {
      inPopup = true;
      break;
    }
    if (inner == nullptr && at->isVisible() && !panelName(at).isEmpty()) inner = at;
  }
  if (inPopup && inner != nullptr) return inner;
  return firstPanel(item);
}

QString SheetAccessibleName::name() const {
  QQuickItem* panel = namingPanel();
  return panel != nullptr ? panelName(panel) : title_;
}

void SheetAccessibleName::follow(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  // A turn later: the keyboard also moves as a window and its items are torn down, when nothing
  // of them may be read.
  if (window != nullptr) {
    connect(window, &QQuickWindow::activeFocusItemChanged, this,
            [this] { QTimer::singleShot(0, this, &SheetAccessibleName::refresh); });
  }
}

void SheetAccessibleName::landed(QQuickItem* control) {
  QQuickItem* item = popupItem();
  if (item == nullptr || !item->isVisible() || control->window() != item->window()) return;
  for (const QQuickItem* at = control; at != nullptr; at = at->parentItem()) {
    if (at == item) {
      refreshResting();
      return;
    }
  }
}

void SheetAccessibleName::refresh() {
  QQuickItem* item = popupItem();
  if (item == nullptr) return;
  follow(item->window());
  if (!item->isVisible()) {
    // Closed, a sheet named by its title takes the title it will open with: a reader told it
    // shows read the name it had when it last closed ("Private from end to end" for a sheet that
    // opened on "Reconnecting to your host").
    if (!title_.isEmpty() && title_ != given_) {
      given_ = title_;
      QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(popup_)).write(title_);
    }
    return;
  }
  // The panel named after the page it shows may be renamed in place (a story's next page), or
  // hidden for another beside it (a loading view shown in its stead).
  QQuickItem* panel = namingPanel();
  if (panel != followedPanel_.data()) {
    QObject::disconnect(visibleFollower_);
    followedPanel_ = panel;
    if (panel != nullptr) {
      visibleFollower_ = connect(panel, &QQuickItem::visibleChanged, this,
                                 [this] { QTimer::singleShot(0, this, &SheetAccessibleName::refresh); });
    }
  }
  // Its attached Accessible object, whose name it follows.
  QObject* accessible = platform::attachedAccessibleOf(panel);
  if (accessible != followedName_.data()) {
    QObject::disconnect(nameFollower_);
    QObject::disconnect(descriptionFollower_);
    followedName_ = accessible;
    if (accessible != nullptr) {
      nameFollower_ = connect(accessible, SIGNAL(nameChanged()), this, SLOT(refresh()));
      descriptionFollower_ = connect(accessible, SIGNAL(descriptionChanged()), this, SLOT(refresh()));
    }
  }
  // A page the flow may be passing through (it shows no control, or holds the keyboard handed to it)
  // names the sheet once the flow rests on it (told as a container's focus is, kHold later): one it
  // passes on the way (a loading view between two pages) is never told. The first name of a sheet
  // is given at once: it is never told nameless.
  const QString now = name();
  if (!now.isEmpty() && now != given_ && !given_.isEmpty() && !rests_ && mayBePassing(panel)) {
    if (now != waiting_ || !rest_.isActive()) {
      waiting_ = now;
      rest_.start();
    }
    return;
  }
  waiting_.clear();
  rest_.stop();
  // The description before the name: a reader told of the new name reads both.
  const QString description = panelDescription(panel);
  if (description != givenDescription_) {
    givenDescription_ = description;
    QQmlProperty(item, QStringLiteral("Accessible.description"), qmlContext(popup_)).write(description);
  }
  // Nothing nameless is told: between two pages (the one that had the keyboard gone, the next not
  // made yet) the sheet keeps the name it had.
  if (now.isEmpty() || now == given_) return;
  given_ = now;
  QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(popup_)).write(now);
}

}  // namespace vorla::app
