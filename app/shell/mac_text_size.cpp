/*
 * Loads the stored scale through snap and takes each change in a fixed order: memory, settings
 * store, signal. A failed write is only logged, so listeners hear of the new size either way.
 */
#include "app/shell/mac_text_size.hpp"

#include <QJSEngine>
#include <QQmlEngine>

#include <cmath>
#include <exception>

#include "platform/log/system_log.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {

MacTextSize::MacTextSize(std::shared_ptr<platform::SettingsStore> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
  if (auto stored = defaults_->getDouble(kTextSizeKey)) scale_ = snap(*stored);
}

MacTextSize& MacTextSize::shared() {
  static MacTextSize* const instance = new MacTextSize(platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite));
  return *instance;
}

MacTextSize* MacTextSize::create(QQmlEngine*, QJSEngine*) {
  MacTextSize* instance = &shared();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

// For 1.2 the start is 1.0 (0.2 away), 1.15 is nearer (0.05), and 1.3 (0.1) and the rest are not,
// so 1.15 is chosen. Values outside the range end at 0.85 or 1.6.
double MacTextSize::snap(double value) {
  double chosen = std::abs(1.0 - value) < std::abs(0.85 - value) ? 1.0 : 0.85;
  for (double step : {1.15, 1.3, 1.45, 1.6}) {
    if (std::abs(step - value) < std::abs(chosen - value)) chosen = step;
  }
  return chosen;
}

void MacTextSize::setScale(double scale) {
  const bool changed = scale != scale_;
  scale_ = scale;
  try {
    if (scale == 1.0) {
      defaults_->remove(kTextSizeKey);
    } else {
      defaults_->putDouble(kTextSizeKey, scale);
    }
  } catch (const std::exception& failure) {
    // The size still applies for this session; the next change tries to store it again.
    platform::SystemLogger("ai.vorlaapp.vorla", "TextSize").error(std::string("Text size not stored: ") + failure.what());
  }
  if (changed) Q_EMIT scaleChanged();
}

// setScale does not snap, so the scale may lie between two steps: from 1.2, bigger goes to 1.3 and
// smaller to 1.15.
void MacTextSize::bigger() {
  for (double step : kTextSizeSteps) {
    if (step > scale_) {
      setScale(step);
      return;
    }
  }
}

void MacTextSize::smaller() {
  for (auto step = kTextSizeSteps.rbegin(); step != kTextSizeSteps.rend(); ++step) {
    if (*step < scale_) {
      setScale(*step);
      return;
    }
  }
}

}  // namespace vorla::app
