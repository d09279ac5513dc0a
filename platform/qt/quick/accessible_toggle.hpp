#pragma once
// A button that stays on or off (a rating's thumbs): read as a button that is checkable, and
// checked and pressed while on, as the desktop reads a toggle button. Qt 6.4's bridge has no
// toggle-button role (no role of its table maps to one), and of a button's states it sends a
// reader only a change of `checked` (a change of `pressed` reaches the state set read afresh, but
// no event tells of it, so a reader that keeps states never hears it). So the state a reader sees
// is checked (told as it changes) and pressed (the word readers give a toggle that is on) while on,
// or while held down. Qt Quick's button controls write their own accessible state over what QML
// gives (on being made, when a screen reader starts, at every press and release), and read a
// checkable control as a check box: the control itself stays uncheckable, and the attached property
// writes its state again after each of the control's own writes.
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

  // The state a reader is given for `item`: checkable, checked while `on`, pressed while `on` or
  // `held` down.
  static void apply(QQuickItem* item, bool on, bool held);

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
