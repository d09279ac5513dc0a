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
  // Given the keyboard back by a key that closed its menu (or what an entry opened): ringed.
  connect(&platform::KeyboardReturns::shared(), &platform::KeyboardReturns::returnedFromKeys, this,
          [this](QQuickItem* item) {
            if (item != this) return;
            // Told as the menu goes (before it says it closed), or later (what an entry opened).
            if (isShowingMenu_) {
              toldBackFromKeys_ = true;
              return;
            }
            suppressRing_ = false;
            Q_EMIT showsFocusRingChanged();
          });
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

void MacAttachMenu::showMenu() { showMenuFrom(false); }

void MacAttachMenu::showMenuFrom(bool pointer) {
  if (window() == nullptr || isShowingMenu_) return;
  QObject* menu = makeMenu();
  if (menu == nullptr) return;
  isShowingMenu_ = true;
  toldBackFromKeys_ = false;
  updateTabFocus();
  // A focus the button takes for its menu, or keeps on a click, draws no ring.
  if (pointer || !hasActiveFocus()) suppressRing_ = true;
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
  // The keyboard stays here, as the window's layers give it back to what opened them: ringed when
  // a key closed the menu (told as the keyboard is back), else not until that is told of what an
  // entry opened, or Tab reaches it anew.
  suppressRing_ = !toldBackFromKeys_;
  toldBackFromKeys_ = false;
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
  showMenuFrom(true);
}

void MacAttachMenu::focusInEvent(QFocusEvent* event) {
  // Reached by Tab or Shift+Tab: ringed, whatever a click did before.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) suppressRing_ = false;
  QQuickItem::focusInEvent(event);
}

void MacAttachMenu::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemActiveFocusHasChanged) Q_EMIT showsFocusRingChanged();
  QQuickItem::itemChange(change, value);
}

}  // namespace vorla::app

