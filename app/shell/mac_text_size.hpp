#pragma once
// The user's text size: one of six steps that views multiply their point sizes by, kept in the
// user-defaults store under "macTextSize" (absent at the normal size, 1.0). Main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

#include "platform/settings/settings_store.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

inline constexpr const char* kTextSizeKey = "macTextSize";
inline constexpr std::array<double, 6> kTextSizeSteps{0.85, 1.0, 1.15, 1.3, 1.45, 1.6};

class MacTextSize : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)

 public:
  // Reads the stored scale, snapped to the nearest step (a tie keeps the smaller one; any
  // other type, or nothing, is 1.0). Nothing is written here.
  explicit MacTextSize(std::shared_ptr<platform::SettingsStore> defaults, QObject* parent = nullptr);

  // The process's instance over the standard suite, made on first use and never released.
  static MacTextSize& shared();
  static MacTextSize* create(QQmlEngine*, QJSEngine*);

  // The step nearest to `value`, scanning upwards and moving only to a strictly nearer step.
  static double snap(double value);

  double scale() const { return scale_; }
  // Notifies only when the value changes, but always stores it (1.0 removes the key).
  void setScale(double scale);
  // One step up or down; nothing past the last step.
  Q_INVOKABLE void bigger();
  Q_INVOKABLE void smaller();

  const std::shared_ptr<platform::SettingsStore>& defaults() const { return defaults_; }

 Q_SIGNALS:
  void scaleChanged();

 private:
  std::shared_ptr<platform::SettingsStore> defaults_;
  double scale_ = 1.0;
};

}  // namespace vorla::app
