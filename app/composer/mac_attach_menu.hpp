#pragma once
// The input bar's add button: an item that hosts the caller's glyph (its children) and pops a
// menu with "Photos…" and "Files…" at its bottom-left corner (above it where the window has no
// room below: platform::MenuPlacement) on a click, Space or Return
// (modifiers ignored), never a second one while the menu is up. Tab reaches it only while the
// desktop's full keyboard access is on (QStyleHints::tabFocusBehavior() is
// Qt::TabFocusAllControls) and while the menu is up. It takes the keyboard as its menu opens, and
// keeps it as the menu closes (platform::PopupPointerRule gives it back to what opened the menu).
// The round focus ring (min(36 × s, 44) across) shows for focus it did not take itself, and not
// after a click on it until a key closes its menu or what an entry opened (the keyboard told back
// from the keys, platform::KeyboardReturns), or Tab reaches it anew. Main thread only.
//
// QML (import Vorla.Composer):
//   MacAttachMenu { textScale: MacTextSize.scale; onPhotos: ...; onFiles: ...
//       Image { anchors.centerIn: parent; ... } }

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class MacAttachMenu : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
  // −(44 − min(36 × s, 44)) / 2: the bar lays the button this much into its neighbour.
  Q_PROPERTY(double trailingPadding READ trailingPadding NOTIFY textScaleChanged)
  Q_PROPERTY(double ringDiameter READ ringDiameter NOTIFY textScaleChanged)
  Q_PROPERTY(bool isShowingMenu READ isShowingMenu NOTIFY isShowingMenuChanged)
  Q_PROPERTY(bool showsFocusRing READ showsFocusRing NOTIFY showsFocusRingChanged)
  // The menu while it exists (tests look into it).
  Q_PROPERTY(QObject* menu READ menu NOTIFY isShowingMenuChanged)

 public:
  explicit MacAttachMenu(QQuickItem* parent = nullptr);
  ~MacAttachMenu() override;

  double textScale() const { return textScale_; }
  void setTextScale(double scale);
  double trailingPadding() const;
  double ringDiameter() const;
  bool isShowingMenu() const { return isShowingMenu_; }
  bool showsFocusRing() const { return hasActiveFocus() && !suppressRing_; }
  QObject* menu() const { return menu_; }

  // Whether Tab reaches every control (the desktop's full keyboard access).
  static bool fullKeyboardAccess();

  // The menu, as a key or an assistive technology opens it.
  Q_INVOKABLE void showMenu();

 Q_SIGNALS:
  void textScaleChanged();
  void isShowingMenuChanged();
  void showsFocusRingChanged();
  void photos();
  void files();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private Q_SLOTS:
  void menuClosed();
  void entryChosen();

 private:
  void updateTabFocus();
  QObject* makeMenu();
  // The menu, opened by the pointer (a click rings nothing) or not.
  void showMenuFrom(bool pointer);

  double textScale_ = 1.0;
  bool isShowingMenu_ = false;
  bool suppressRing_ = false;
  // The keyboard was told back here from the keys while the menu went.
  bool toldBackFromKeys_ = false;
  QPointer<QObject> menu_;
};

}  // namespace vorla::app
