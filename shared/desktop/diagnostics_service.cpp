/*
 * Gathers the device facts, the app version, the current settings and the enabled model variants
 * into one snapshot. Settings and variants are fetched anew on each call, so the result follows
 * changes made in between.
 */
#include "shared/desktop/diagnostics_service.hpp"

#include <algorithm>

#include "shared/desktop/app_facts.hpp"

namespace vorla::desktop {

DiagnosticsService::DiagnosticsService(std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> settings,
                                       EnabledModelVariants enabledVariants)
    : settings_(std::move(settings)), enabledVariants_(std::move(enabledVariants)) {}

model::DiagnosticsSnapshot DiagnosticsService::collect() {
  auto device = deviceInfo();
  auto settings = settings_->get();
  auto variants = enabledVariants_();
  auto active = std::find_if(variants.begin(), variants.end(), [&](const EnabledModelVariant& variant) {
    // An unset id matches no variant.
    return settings.activeModelVariantId && variant.id == *settings.activeModelVariantId;
  });
  // An id that is unset or no longer enabled falls back to the first variant: with "a" and "b"
  // enabled and "c" saved, "a" is reported. An empty list leaves no selection.
  if (active == variants.end() && !variants.empty()) active = variants.begin();
  std::string modelLine = active == variants.end() ? "No hosted model selected" : active->displayName + " (hosted)";
  return model::DiagnosticsSnapshot{device.platform,    getAppVersion(), device.osVersion, device.deviceModel,
                                    std::move(modelLine), std::string("webTools=") + (settings.webToolsEnabled ? "true" : "false")};
}

}  // namespace vorla::desktop
