#pragma once
// The application's phase (active, inactive, background) as the application decides it, and
// the modifier that puts it into the scene-phase environment value of a subtree. Main thread
// only.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/quick/environment_values.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacAppPhase : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Environment.Active, Environment.Inactive or Environment.Background.
  Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)

 public:
  explicit MacAppPhase(platform::ScenePhase phase, QObject* parent = nullptr) : QObject(parent), phase_(phase) {}

  // The process's instance, made on first use: active when the application is the active one
  // at that moment, else inactive.
  static MacAppPhase& shared();
  static MacAppPhase* create(QQmlEngine*, QJSEngine*);

  platform::ScenePhase phase() const { return phase_; }
  int phaseValue() const { return static_cast<int>(phase_); }
  // Changes and notifies only when `phase` differs from the current one.
  void setPhase(platform::ScenePhase phase);

 Q_SIGNALS:
  void phaseChanged();

 private:
  platform::ScenePhase phase_;
};

// Keeps the scene phase of a root (an item or a window) and everything under it equal to the
// phase of `appPhase`. In QML, declared inside the root it wraps:
//   Item { MacAppPhaseEnvironment {} ... }
class MacAppPhaseEnvironment : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  // For QML: wraps its parent once the declaration is complete, with the shared phase.
  explicit MacAppPhaseEnvironment(QObject* parent = nullptr);
  // Wraps `root` (and is owned by it).
  MacAppPhaseEnvironment(QObject* root, MacAppPhase& appPhase);

  void classBegin() override {}
  void componentComplete() override;

 private:
  void wrap(QObject* root);
  void apply();

  QPointer<MacAppPhase> appPhase_;
  QPointer<QObject> root_;
};

}  // namespace vorla::app
