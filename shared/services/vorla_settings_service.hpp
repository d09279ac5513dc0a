#pragma once
// The application's settings snapshot in the settings store: one key per field (the key
// table below is the stored form, which every later version must keep reading), read once
// when the service is built and written whole after every change. Each user-facing switch is
// one update with a transform, so changes from every caller pass the one update lock in turn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/ordered_set.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/settings/settings_service.hpp"
#include "shared/model/vorla_settings.hpp"

namespace vorla::services {

// The application's own changes of its settings, one per switch. Every one blocks until the
// new snapshot is saved and published.
class ISettingsService {
 public:
  virtual ~ISettingsService() = default;
  virtual void acceptLegal(const std::string& privacyPolicyVersion, const std::string& termsVersion,
                           std::int64_t acceptedAtEpochMilliseconds) = 0;
  virtual void completeOnboarding() = 0;
  virtual void setActiveModelVariantId(const std::optional<std::string>& value) = 0;
  virtual void setAutomaticToolSelection(bool value) = 0;
  virtual void setBatchSize(std::int32_t value) = 0;
  virtual void setCurrentLegalVersions(const model::LegalVersions& value) = 0;
  virtual void setEnabledToolIds(const platform::OrderedSet<std::string>& value) = 0;
  virtual void setFlashAttentionEnabled(bool value) = 0;
  virtual void setGpuAccelerationEnabled(bool value) = 0;
  virtual void setHasCompletedOnboarding(bool value) = 0;
  virtual void setOnboardingStepId(const std::optional<std::string>& value) = 0;
  virtual void setResponseStyle(model::ResponseStyle value) = 0;
  virtual void setShowInferenceStats(bool value) = 0;
  virtual void setSpeculativeDecodingEnabled(bool value) = 0;
  virtual void setThinkingEnabled(bool value) = 0;
  virtual void setWebToolsEnabled(bool value) = 0;
};

// Store keys, in the order a save writes them.
namespace settings_keys {
inline constexpr const char* HAS_COMPLETED_ONBOARDING = "hasCompletedOnboarding";
inline constexpr const char* ONBOARDING_STEP_ID = "onboardingStepId";
inline constexpr const char* ACCEPTED_PRIVACY_POLICY_VERSION = "acceptedPrivacyPolicyVersion";
inline constexpr const char* ACCEPTED_TERMS_VERSION = "acceptedTermsVersion";
inline constexpr const char* LEGAL_ACCEPTED_AT = "legalAcceptedAtEpochMilliseconds";
inline constexpr const char* CURRENT_PRIVACY_POLICY_VERSION = "currentPrivacyPolicyVersion";
inline constexpr const char* CURRENT_TERMS_VERSION = "currentTermsVersion";
inline constexpr const char* ENABLED_TOOL_IDS = "enabledToolIds";
// Set by every save: from then on the location tool is the user's to keep or remove.
inline constexpr const char* LOCATION_DEFAULT_APPLIED = "locationDefaultApplied";
// Retired: removed by every save, never read.
inline constexpr const char* AUTOMATIC_TOOL_SELECTION = "automaticToolSelection";
inline constexpr const char* WEB_TOOLS_ENABLED = "webToolsEnabled";
// Holds webToolsPreferenceSet.
inline constexpr const char* WEB_TOOLS_USER_CHOICE = "webToolsUserChoice";
inline constexpr const char* WEB_TOOLS_PREFERENCE_SET = "webToolsPreferenceSet";  // retired
inline constexpr const char* WEB_TOOLS_CONSENTED = "webToolsConsented";            // retired
inline constexpr const char* ACTIVE_MODEL_VARIANT_ID = "activeModelVariantId";
inline constexpr const char* THINKING_ENABLED = "thinkingEnabled";
inline constexpr const char* SHOW_INFERENCE_STATS = "showInferenceStats";
inline constexpr const char* GPU_ACCELERATION_ENABLED = "gpuAccelerationEnabled";
inline constexpr const char* FLASH_ATTENTION_ENABLED = "flashAttentionEnabled";
// Holds speculativeDecodingEnabled.
inline constexpr const char* SPECULATIVE_DECODING_ENABLED = "speculativeDecodingEnabledV2";
inline constexpr const char* BATCH_SIZE = "batchSize";
inline constexpr const char* RESPONSE_STYLE = "responseStyle";
}  // namespace settings_keys

// The store is read only here, at construction: values other code writes into it later are
// seen at the next launch. clear() empties the whole store and saves nothing.
class VorlaSettingsService final : public lumar::SettingsService<model::VorlaSettings>, public ISettingsService {
 public:
  explicit VorlaSettingsService(std::shared_ptr<platform::SettingsStore> settings);

  static model::VorlaSettings defaultSettings();
  static model::VorlaSettings loadSettings(platform::SettingsStore& store);
  static void saveSettings(platform::SettingsStore& store, const model::VorlaSettings& settings);

  void acceptLegal(const std::string& privacyPolicyVersion, const std::string& termsVersion,
                   std::int64_t acceptedAtEpochMilliseconds) override;
  void completeOnboarding() override;
  void setActiveModelVariantId(const std::optional<std::string>& value) override;
  void setAutomaticToolSelection(bool value) override;
  void setBatchSize(std::int32_t value) override;
  void setCurrentLegalVersions(const model::LegalVersions& value) override;
  void setEnabledToolIds(const platform::OrderedSet<std::string>& value) override;
  void setFlashAttentionEnabled(bool value) override;
  void setGpuAccelerationEnabled(bool value) override;
  void setHasCompletedOnboarding(bool value) override;
  void setOnboardingStepId(const std::optional<std::string>& value) override;
  void setResponseStyle(model::ResponseStyle value) override;
  void setShowInferenceStats(bool value) override;
  void setSpeculativeDecodingEnabled(bool value) override;
  void setThinkingEnabled(bool value) override;
  void setWebToolsEnabled(bool value) override;

  using lumar::SettingsService<model::VorlaSettings>::update;

 protected:
  model::VorlaSettings defaults() const override { return defaultSettings(); }
  void save(const model::VorlaSettings& value) override { saveSettings(settings(), value); }

 private:
  // One update whose transform copies the snapshot and changes it with `change`.
  template <class F>
  void change(F change) {
    update(lumar::SettingsTransform<model::VorlaSettings>([&change](const model::VorlaSettings& current) {
      model::VorlaSettings next = current;
      change(next);
      return next;
    }));
  }
};

}  // namespace vorla::services
