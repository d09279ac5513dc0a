/*
 * Puts reading and changing the settings behind one interface. Reads go to a snapshot source and
 * changes go to a change service, each held through its own shared pointer. A change therefore
 * shows up in later reads only when both pointers lead to the same settings, which the
 * one-argument constructor ensures by passing one service twice.
 */
#pragma once
// What view models and coordinators hold of the settings: every read and change handed to the
// settings service unchanged. No cache, no checks, no state of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "shared/lumar/settings/settings_interfaces.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::services {

// The settings service's changes, plus the current snapshot and its changes.
class ISettingsRepo : public ISettingsService {
 public:
  // The current snapshot first, then every change.
  virtual platform::Flow<model::VorlaSettings> observe() = 0;
  // A single reading; a caller that must follow later changes uses observe().
  virtual model::VorlaSettings get() = 0;
};

class SettingsRepo final : public ISettingsRepo {
 public:
  // The one service seen through both of its interfaces.
  explicit SettingsRepo(std::shared_ptr<VorlaSettingsService> settingsService)
      : SettingsRepo(settingsService, settingsService) {}
  // Takes the two sides separately, so they may be different objects. Neither pointer may be null,
  // since every method dereferences its pointer without a check.
  SettingsRepo(std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> snapshots,
               std::shared_ptr<ISettingsService> changes)
      : snapshots_(std::move(snapshots)), changes_(std::move(changes)) {}

  platform::Flow<model::VorlaSettings> observe() override { return snapshots_->observe(); }
  model::VorlaSettings get() override { return snapshots_->get(); }
  // The acceptance time comes from the caller; no clock is read here.
  void acceptLegal(const std::string& privacyPolicyVersion, const std::string& termsVersion,
                   std::int64_t acceptedAtEpochMilliseconds) override {
    changes_->acceptLegal(privacyPolicyVersion, termsVersion, acceptedAtEpochMilliseconds);
  }
  void completeOnboarding() override { changes_->completeOnboarding(); }
  // An empty value is passed on like any other, not taken as a request to leave the setting alone.
  void setActiveModelVariantId(const std::optional<std::string>& value) override {
    changes_->setActiveModelVariantId(value);
  }
  void setAutomaticToolSelection(bool value) override { changes_->setAutomaticToolSelection(value); }
  // The number goes on as given, so a limit on it has to be enforced by the service or the caller.
  void setBatchSize(std::int32_t value) override { changes_->setBatchSize(value); }
  void setCurrentLegalVersions(const model::LegalVersions& value) override { changes_->setCurrentLegalVersions(value); }
  void setEnabledToolIds(const platform::OrderedSet<std::string>& value) override {
    changes_->setEnabledToolIds(value);
  }
  void setFlashAttentionEnabled(bool value) override { changes_->setFlashAttentionEnabled(value); }
  void setGpuAccelerationEnabled(bool value) override { changes_->setGpuAccelerationEnabled(value); }
  // Goes to a different service method than completeOnboarding(), and can also pass false.
  void setHasCompletedOnboarding(bool value) override { changes_->setHasCompletedOnboarding(value); }
  void setOnboardingStepId(const std::optional<std::string>& value) override { changes_->setOnboardingStepId(value); }
  void setResponseStyle(model::ResponseStyle value) override { changes_->setResponseStyle(value); }
  void setShowInferenceStats(bool value) override { changes_->setShowInferenceStats(value); }
  void setSpeculativeDecodingEnabled(bool value) override { changes_->setSpeculativeDecodingEnabled(value); }
  void setThinkingEnabled(bool value) override { changes_->setThinkingEnabled(value); }
  void setWebToolsEnabled(bool value) override { changes_->setWebToolsEnabled(value); }

 private:
  // After the one-argument constructor both pointers share ownership of the same service and keep
  // it alive as long as this object.
  std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> snapshots_;
  std::shared_ptr<ISettingsService> changes_;
};

}  // namespace vorla::services
