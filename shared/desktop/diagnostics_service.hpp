#pragma once
// The facts of a feedback report: the device, the app version, the hosted model in use and
// the web-tools setting.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/lumar/settings/settings_interfaces.hpp"
#include "shared/model/feedback.hpp"
#include "shared/model/vorla_settings.hpp"

namespace vorla::desktop {

class IDiagnosticsService {
 public:
  virtual ~IDiagnosticsService() = default;
  // Blocks while the settings service answers; its failures pass unchanged.
  virtual model::DiagnosticsSnapshot collect() = 0;
};

// The id and name of one enabled hosted model variant.
struct EnabledModelVariant {
  std::string id;
  std::string displayName;
};
// The enabled variants in the catalogue's order; the container binds it to the model policy.
using EnabledModelVariants = std::function<std::vector<EnabledModelVariant>()>;

class DiagnosticsService final : public IDiagnosticsService {
 public:
  DiagnosticsService(std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> settings,
                     EnabledModelVariants enabledVariants);
  model::DiagnosticsSnapshot collect() override;

 private:
  std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> settings_;
  EnabledModelVariants enabledVariants_;
};

}  // namespace vorla::desktop
