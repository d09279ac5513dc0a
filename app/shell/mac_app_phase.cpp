/*
 * Holds one process-wide phase and copies it into the scene-phase environment of each wrapped
 * root. A change in setPhase emits phaseChanged, which runs apply on the connected wrappers.
 * Wrapping also applies the phase once, so a root wrapped late starts with the current value
 * instead of waiting for the next change.
 */
#include "app/shell/mac_app_phase.hpp"

#include <QGuiApplication>
#include <QJSEngine>

namespace vorla::app {

MacAppPhase& MacAppPhase::shared() {
  static MacAppPhase* const instance = new MacAppPhase(
      QGuiApplication::applicationState() == Qt::ApplicationActive ? platform::ScenePhase::Active
                                                                   : platform::ScenePhase::Inactive);
  return *instance;
}

MacAppPhase* MacAppPhase::create(QQmlEngine*, QJSEngine*) {
  MacAppPhase* instance = &shared();
  // The static instance is shared with C++ callers, so the QML engine must not take ownership and
  // delete it.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

void MacAppPhase::setPhase(platform::ScenePhase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  Q_EMIT phaseChanged();
}

MacAppPhaseEnvironment::MacAppPhaseEnvironment(QObject* parent) : QObject(parent), appPhase_(&MacAppPhase::shared()) {}

MacAppPhaseEnvironment::MacAppPhaseEnvironment(QObject* root, MacAppPhase& appPhase) : QObject(root), appPhase_(&appPhase) {
  wrap(root);
}

void MacAppPhaseEnvironment::componentComplete() { wrap(parent()); }

void MacAppPhaseEnvironment::wrap(QObject* root) {
  if (root == nullptr || appPhase_ == nullptr) return;
  root_ = root;
  connect(appPhase_, &MacAppPhase::phaseChanged, this, &MacAppPhaseEnvironment::apply);
  apply();
}

void MacAppPhaseEnvironment::apply() {
  if (root_ == nullptr || appPhase_ == nullptr) return;
  platform::EnvironmentValues::of(root_)->setScenePhase(appPhase_->phase());
}

}  // namespace vorla::app
