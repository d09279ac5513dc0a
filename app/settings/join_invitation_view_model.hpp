#pragma once
// The join-a-family flow as the main window's root presents it, declared so far: the flag that
// the onboarding flow covers the window, and the sheet's presentation binding over whether the
// join flow asks for its sheet (`presentsFlow`). The join invitation's shared state is not
// mirrored yet, so the flow does not ask for its sheet. The main-window presenter makes the one
// instance. Main thread.
//
// QML (import Vorla.Settings): joinInvitation.presentationBinding(covered).value, .set(false);
// joinInvitation.isCovered.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/settings/flow_presentation_binding.hpp"

namespace vorla::app {

class JoinInvitationViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made once by the main-window presenter")
  Q_PROPERTY(bool presentsFlow READ presentsFlow NOTIFY uiStateChanged)
  Q_PROPERTY(bool isCovered READ isCovered WRITE setCovered)

 public:
  explicit JoinInvitationViewModel(QObject* parent = nullptr);
  ~JoinInvitationViewModel() override;

  // Whether the join flow asks for its sheet (checking, a preview, unavailable, already a
  // member). False until the join invitation's state is mirrored.
  bool presentsFlow() const { return presentsFlow_; }
  // True while the onboarding flow covers the window; a plain flag, written through
  // presentationBinding.
  bool isCovered() const { return isCovered_; }
  void setCovered(bool covered) { isCovered_ = covered; }

  // Stores `covered` into isCovered, then gives the sheet's binding. Reading: false when
  // `covered` was true, otherwise presentsFlow. Writing false, while not covered now and the flow
  // asks for its sheet, closes the join flow; writing true does nothing.
  Q_INVOKABLE vorla::app::FlowPresentationBinding presentationBinding(bool covered);

 Q_SIGNALS:
  void uiStateChanged();

 protected:
  // What the mirroring of the join invitation's state sets.
  void mirrorPresentsFlow(bool presents) {
    if (presentsFlow_ == presents) return;
    presentsFlow_ = presents;
    Q_EMIT uiStateChanged();
  }

 private:
  // Closes the join flow in the shared core (nothing to close while the flow is not mirrored).
  void close() {}

  bool isCovered_ = false;
  bool presentsFlow_ = false;
};

}  // namespace vorla::app
