#pragma once
// The root flow's lines in the system log (subsystem "ai.vorlaapp.vorla.macos", category
// "Launch"). Main thread.
//
// QML (import Vorla.RootFlow): RootFlowLog.onboardingShown()

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class RootFlowLog : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit RootFlowLog(QObject* parent = nullptr) : QObject(parent) {}

  // "Onboarding shown", at the default level.
  Q_INVOKABLE void onboardingShown() const;
};

}  // namespace vorla::app
