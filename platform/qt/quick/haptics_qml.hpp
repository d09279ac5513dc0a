/*
 * Exposes haptics to QML as a singleton with no fields of its own, so its methods are const and
 * take plain numbers. Both enums copy their values from the C++ haptic enums, which keeps the
 * numbers QML passes equal to the C++ ones if those are ever renumbered.
 */
#pragma once
// Haptics for QML (import PlatformUI): Haptics.impact(Haptics.Solid, 0.5), Haptics.notify(Haptics.Success),
// Haptics.selection().
// Plays through platform::hapticPlayer().

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/haptics.hpp"

namespace platform {

class Haptics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Notification {
    Success = static_cast<int>(HapticNotification::Success),
    Warning = static_cast<int>(HapticNotification::Warning),
    Error = static_cast<int>(HapticNotification::Error),
  };
  Q_ENUM(Notification)
  enum Flexibility {
    Solid = static_cast<int>(HapticImpactFlexibility::Solid),
    Soft = static_cast<int>(HapticImpactFlexibility::Soft),
    Rigid = static_cast<int>(HapticImpactFlexibility::Rigid),
  };
  Q_ENUM(Flexibility)

  using QObject::QObject;

  // An int parameter does not limit callers to the Notification values.
  Q_INVOKABLE void notify(int kind) const;
  // `intensity` is clamped to 0...1.
  Q_INVOKABLE void impact(int flexibility, double intensity) const;
  Q_INVOKABLE void selection() const;
};

}  // namespace platform
