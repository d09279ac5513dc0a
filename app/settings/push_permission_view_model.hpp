#pragma once
// The notification-permission sheet's view model, declared so far: `presented` (whether the
// permission prompt is up; false until the push-permission flow is followed), the flag that
// something else on the root covers the window, and the sheet's presentation binding. The roots
// that present the sheet make their own instance. Main thread.
//
// QML (import Vorla.Settings): pushPermission.presented, .presentationBinding(covered).value,
// .set(false); pushPermission.isCovered.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/settings/flow_presentation_binding.hpp"

namespace vorla::app {

class PushPermissionViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
  Q_PROPERTY(bool isCovered READ isCovered WRITE setCovered)

 public:
  explicit PushPermissionViewModel(QObject* parent = nullptr);
  ~PushPermissionViewModel() override;

  bool presented() const { return presented_; }
  void setPresented(bool value);
  bool isCovered() const { return isCovered_; }
  void setCovered(bool covered) { isCovered_ = covered; }

  // Stores `covered` into isCovered, then gives the sheet's binding. Reading: false when
  // `covered` was true, otherwise presented. Writing false, while not covered now and presented,
  // sets presented false and skips notifications once; writing true does nothing.
  Q_INVOKABLE vorla::app::FlowPresentationBinding presentationBinding(bool covered);

 Q_SIGNALS:
  void presentedChanged();

 private:
  // The "Not now" answer to the shared core (nothing to answer while the flow is not followed).
  void skipNotifications() {}

  bool presented_ = false;
  bool isCovered_ = false;
};

}  // namespace vorla::app
