#pragma once
// A button that stays on or off (a rating's thumbs): read as a button with the pressed state while
// on, as the desktop reads a toggle button. Qt Quick's button controls write their own accessible
// state over what QML gives (on being made, when a screen reader starts, at every press and
// release), and read a checkable button as a check box; Qt 6.4's bridge has no toggle-button role
// (no role of its table maps to it), so the nearest it can say is a button pressed or not. The
// attached property keeps the state a reader sees the button's: pressed while on (or held down),
// never checkable or checked, applied again after each of the control's own writes.
//
// QML (import PlatformUI): T.AbstractButton { Accessible.name: "Helpful"; AccessibleToggle.isOn: on }

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace platform {

class AccessibleToggleAttached;

class AccessibleToggle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AccessibleToggle only has attached properties")
  QML_ATTACHED(platform::AccessibleToggleAttached)

 public:
  static AccessibleToggleAttached* qmlAttachedProperties(QObject* object);
};

class AccessibleToggleAttached : public QObject, private QAccessible::ActivationObserver {
  Q_OBJECT
  Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)

 public:
  explicit AccessibleToggleAttached(QObject* object);
  ~AccessibleToggleAttached() override;

  bool isOn() const { return isOn_; }
  void setOn(bool on);

  // The state a reader is given for `item` (its accessible side's pressed, checkable, checked).
  static void apply(QQuickItem* item, bool pressed);

 Q_SIGNALS:
  void isOnChanged();

 private Q_SLOTS:
  void reapply();

 private:
  void accessibilityActiveChanged(bool active) override;

  QPointer<QQuickItem> item_;
  bool isOn_ = false;
};

}  // namespace platform
