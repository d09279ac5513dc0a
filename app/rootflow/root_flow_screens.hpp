#pragma once
// What the composed flow sheet and the onboarding flow view make and call over the process's
// shared objects: the view models a composed flow view owns (made on its first showing, each
// owned by the view passed as `parent`; null with an error record when the shared objects cannot
// be resolved) and the story's "Get started" (the root coordinator of a new accessor object:
// startOnboardingAccount). The action asks a new accessor object when it runs; one that cannot
// be resolved is logged and asked for again next time.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/rootflow/composed_flow_view_model.hpp"
#include "app/signin/login_flow_view_model.hpp"
#include "app/signin/pin_setup_view_model.hpp"

namespace vorla::app {

// The story's "Get started" of the process.
void startOnboardingAccount();

class RootFlowScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;

  Q_INVOKABLE vorla::app::ComposedFlowViewModel* composedFlowViewModel(QObject* parent) const;
  Q_INVOKABLE vorla::app::LoginFlowViewModel* loginFlowViewModel(QObject* parent) const;
  // The sign-in's PIN setup (host kind accountSetup), read for its step only.
  Q_INVOKABLE vorla::app::PinSetupViewModel* accountPinViewModel(QObject* parent) const;

  Q_INVOKABLE void startOnboardingAccount() const;

  // Tests: replace the action (empty: the process's again).
  static void setStartOnboardingAccountForTesting(std::function<void()> action);
};

}  // namespace vorla::app
