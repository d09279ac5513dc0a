#include "app/composer/mac_attach_menu.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStyleHints>

#include "app/composer/chat_input_bar.hpp"
#include "app/composer/intake_files.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/quick/menu_placement.hpp"
#include "platform/qt/quick/popup_layers.hpp"

namespace vorla::app {

namespace {

QString text(const char* key) { return platform::localized(key, QString::fromUtf8(key)); }

}  // namespace

MacAttachMenu::MacAttachMenu(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsFocusScope, false);
  updateTabFocus();
  connect(QGuiApplication::styleHints(), &QStyleHints::tabFocusBehaviorChanged, this, &MacAttachMenu::updateTabFocus);
}

MacAttachMenu::~MacAttachMenu() = default;

void MacAttachMenu::setTextScale(double scale) {
  if (scale == textScale_) return;
  textScale_ = scale;
  Q_EMIT textScaleChanged();
}

double MacAttachMenu::trailingPadding() const { return input_bar::attachMenuTrailingPadding(textScale_); }

double MacAttachMenu::ringDiameter() const { return input_bar::attachMenuRingDiameter(textScale_); }

bool MacAttachMenu::fullKeyboardAccess() {
  return QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls;
}

void MacAttachMenu::updateTabFocus() { setActiveFocusOnTab(isShowingMenu_ || fullKeyboardAccess()); }

QObject* MacAttachMenu::makeMenu() {
  if (menu_) return menu_;
  QQmlEngine* engine = qmlEngine(this);
  if (engine == nullptr) return nullptr;
  QQmlComponent component(engine);
  component.setData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Controls\n"
                                      "Menu {\n"
                                      "  id: menu\n"
                                      "  signal photos()\n"
                                      "  signal files()\n"
                                      "  property string photosTitle\n"
                                      "  property string filesTitle\n"
                                      "  MenuItem { objectName: \"attachPhotos\"; text: menu.photosTitle; onTriggered: menu.photos() }\n"
                                      "  MenuItem { objectName: \"attachFiles\"; text: menu.filesTitle; onTriggered: menu.files() }\n"
                                      "}\n"),
                    QUrl(QStringLiteral("qrc:/Vorla/Composer/AttachMenuPopup.qml")));
  QObject* menu = component.createWithInitialProperties(
      {{QStringLiteral("photosTitle"), text("Photos…")}, {QStringLiteral("filesTitle"), text("Files…")}},
      qmlContext(this));
  if (menu == nullptr) {
    attachmentsLogger().error("The attach menu could not be made: " + component.errorString().toStdString());
    return nullptr;
  }
  menu->setObjectName(QStringLiteral("attachMenuPopup"));
  QQmlEngine::setObjectOwnership(menu, QQmlEngine::CppOwnership);
  menu->setParent(this);
  // An entry opens a picker over the window: as it closes, the keyboard comes back to this button
  // that opened it (it went back to whatever had it before the click on the button: a sidebar's
  // row far from the composer, in about one run of two). Told before the entry opens it.
  connect(menu, SIGNAL(photos()), this, SLOT(entryChosen()));
  connect(menu, SIGNAL(files()), this, SLOT(entryChosen()));
  connect(menu, SIGNAL(photos()), this, SIGNAL(photos()));
  connect(menu, SIGNAL(files()), this, SIGNAL(files()));
  connect(menu, SIGNAL(closed()), this, SLOT(menuClosed()));
  menu_ = menu;
  return menu;
}

void MacAttachMenu::showMenu() {
  if (window() == nullptr || isShowingMenu_) return;
  QObject* menu = makeMenu();
  if (menu == nullptr) return;
  previousFocus_ = window()->activeFocusItem();
  wasFocused_ = hasActiveFocus();
  isShowingMenu_ = true;
  updateTabFocus();
  // A focus the button takes for its menu draws no ring.
  if (!wasFocused_) suppressRing_ = true;
  forceActiveFocus(Qt::OtherFocusReason);
  Q_EMIT isShowingMenuChanged();
  Q_EMIT showsFocusRingChanged();
  // Below the button, or above it where the window has no room for it below.
  platform::MenuPlacement::popup(menu, this);
}

void MacAttachMenu::entryChosen() {
  platform::PopupPointerRule::install().giveWayBackTo(this);
}

void MacAttachMenu::menuClosed() {
  if (!isShowingMenu_) return;
  isShowingMenu_ = false;
  updateTabFocus();
  // Not beneath a sheet or a picker that an entry opened over the window: the keyboard is that
  // layer's, and comes back here once it closes.
  if (!wasFocused_ && previousFocus_ && previousFocus_ != this && !platform::hasModalLayer(window())) {
    previousFocus_->forceActiveFocus(Qt::OtherFocusReason);
  }
  previousFocus_.clear();
  suppressRing_ = false;
  Q_EMIT isShowingMenuChanged();
  Q_EMIT showsFocusRingChanged();
}

void MacAttachMenu::keyPressEvent(QKeyEvent* event) {
  // The key itself, whatever modifiers are held.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    showMenu();
    return;
  }
  QQuickItem::keyPressEvent(event);
}

void MacAttachMenu::mousePressEvent(QMouseEvent* event) {
  event->accept();
  showMenu();
}

void MacAttachMenu::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemActiveFocusHasChanged) {
    if (!value.boolValue && !isShowingMenu_) suppressRing_ = false;
    Q_EMIT showsFocusRingChanged();
  }
  QQuickItem::itemChange(change, value);
}

}  // namespace vorla::app

