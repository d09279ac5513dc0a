/*
 * Maps the settings snapshot to and from the store and gives each switch its own change. Loading
 * happens once, when the service is built, and fills absent keys with defaults; from then on a
 * setter alters a copy of the current snapshot inside the base class's update, and saveSettings
 * writes the result back whole. Load and save must be kept in step, since a field handled by just
 * one of them does not survive a restart. Two stored flags decide whether the location and web
 * tool defaults still apply.
 */
#include "shared/services/vorla_settings_service.hpp"

#include "platform/text/whitespace.hpp"
#include "shared/model/agent_tools.hpp"

namespace vorla::services {

namespace keys = settings_keys;
using model::VorlaSettings;

namespace {

// Splits at commas, trims each piece and drops empty ones: "a, ,b," gives {a, b}, and an empty
// text gives an empty set.
platform::OrderedSet<std::string> readToolIds(const std::string& stored) {
  platform::OrderedSet<std::string> ids;
  std::string::size_type start = 0;
  while (true) {
    auto comma = stored.find(',', start);
    // With no further comma the length is npos, which takes the rest of the text.
    auto piece = platform::trim(std::string_view(stored).substr(start, comma == std::string::npos ? comma : comma - start));
    if (!piece.empty()) ids.insert(std::move(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

// Inverse of readToolIds as long as no id holds a comma, has outer whitespace or is empty.
std::string joinToolIds(const platform::OrderedSet<std::string>& ids) {
  std::string joined;
  for (const auto& id : ids) {
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  return joined;
}

}  // namespace

// loadSettings is static and passed in because the base is built first, when a virtual call would
// not yet reach this class.
VorlaSettingsService::VorlaSettingsService(std::shared_ptr<platform::SettingsStore> settings)
    : SettingsService(std::move(settings), &VorlaSettingsService::loadSettings) {}

VorlaSettings VorlaSettingsService::defaultSettings() {
  VorlaSettings settings;
  settings.enabledToolIds = {model::AgentTools::instance().LOCATION().id};
  return settings;
}

VorlaSettings VorlaSettingsService::loadSettings(platform::SettingsStore& store) {
  VorlaSettings s = defaultSettings();
  const bool userChoice = store.getBoolean(keys::WEB_TOOLS_USER_CHOICE).value_or(false);

  s.hasCompletedOnboarding = store.getBoolean(keys::HAS_COMPLETED_ONBOARDING).value_or(false);
  s.onboardingStepId = store.getString(keys::ONBOARDING_STEP_ID);
  s.acceptedPrivacyPolicyVersion = store.getString(keys::ACCEPTED_PRIVACY_POLICY_VERSION);
  s.acceptedTermsVersion = store.getString(keys::ACCEPTED_TERMS_VERSION);
  s.legalAcceptedAtEpochMilliseconds = store.getLong(keys::LEGAL_ACCEPTED_AT);
  s.currentPrivacyPolicyVersion = store.getString(keys::CURRENT_PRIVACY_POLICY_VERSION);
  s.currentTermsVersion = store.getString(keys::CURRENT_TERMS_VERSION);

  s.enabledToolIds = readToolIds(store.getString(keys::ENABLED_TOOL_IDS).value_or(""));
  // Until a save has set the flag, location is added to whatever is stored: "web" loads as {web,
  // location}. An untouched store therefore gives the same set as defaultSettings(), while a list
  // saved later without location stays without it.
  if (!store.getBoolean(keys::LOCATION_DEFAULT_APPLIED).value_or(false)) {
    s.enabledToolIds.insert(model::AgentTools::instance().LOCATION().id);
  }

  // Not read back: a save removes this key, so every load starts from true.
  s.automaticToolSelection = true;
  // A stored value counts only with the user's choice beside it: false without the choice flag
  // still loads as true, and the flag without a value loads as false.
  s.webToolsEnabled = userChoice ? store.getBoolean(keys::WEB_TOOLS_ENABLED).value_or(false) : true;
  s.webToolsPreferenceSet = userChoice;

  s.activeModelVariantId = store.getString(keys::ACTIVE_MODEL_VARIANT_ID);
  s.thinkingEnabled = store.getBoolean(keys::THINKING_ENABLED).value_or(false);
  s.showInferenceStats = store.getBoolean(keys::SHOW_INFERENCE_STATS).value_or(false);
  s.gpuAccelerationEnabled = store.getBoolean(keys::GPU_ACCELERATION_ENABLED).value_or(true);
  s.flashAttentionEnabled = store.getBoolean(keys::FLASH_ATTENTION_ENABLED).value_or(true);
  s.speculativeDecodingEnabled = store.getBoolean(keys::SPECULATIVE_DECODING_ENABLED).value_or(false);
  // 2048 stands in just for a missing key; a stored 512 loads as 512.
  s.batchSize = store.getInt(keys::BATCH_SIZE).value_or(2048);
  s.responseStyle = model::responseStyleFromId(store.getString(keys::RESPONSE_STYLE));
  return s;
}

void VorlaSettingsService::saveSettings(platform::SettingsStore& store, const VorlaSettings& s) {
  using Base = lumar::SettingsService<VorlaSettings>;
  store.putBoolean(keys::HAS_COMPLETED_ONBOARDING, s.hasCompletedOnboarding);
  Base::putStringOrNull(store, keys::ONBOARDING_STEP_ID, s.onboardingStepId);
  Base::putStringOrNull(store, keys::ACCEPTED_PRIVACY_POLICY_VERSION, s.acceptedPrivacyPolicyVersion);
  Base::putStringOrNull(store, keys::ACCEPTED_TERMS_VERSION, s.acceptedTermsVersion);
  Base::putLongOrNull(store, keys::LEGAL_ACCEPTED_AT, s.legalAcceptedAtEpochMilliseconds);
  // The two current versions are kept as a pair: if either is missing both keys go, so a load
  // cannot find one without the other.
  if (s.currentPrivacyPolicyVersion && s.currentTermsVersion) {
    store.putString(keys::CURRENT_PRIVACY_POLICY_VERSION, *s.currentPrivacyPolicyVersion);
    store.putString(keys::CURRENT_TERMS_VERSION, *s.currentTermsVersion);
  } else {
    store.remove(keys::CURRENT_PRIVACY_POLICY_VERSION);
    store.remove(keys::CURRENT_TERMS_VERSION);
  }
  store.putString(keys::ENABLED_TOOL_IDS, joinToolIds(s.enabledToolIds));
  // Written even when the change had nothing to do with tools; the load has already merged the
  // location default into the snapshot, so the list above carries it.
  store.putBoolean(keys::LOCATION_DEFAULT_APPLIED, true);
  store.remove(keys::AUTOMATIC_TOOL_SELECTION);
  store.putBoolean(keys::WEB_TOOLS_ENABLED, s.webToolsEnabled);
  store.putBoolean(keys::WEB_TOOLS_USER_CHOICE, s.webToolsPreferenceSet);
  store.remove(keys::WEB_TOOLS_PREFERENCE_SET);
  store.remove(keys::WEB_TOOLS_CONSENTED);
  Base::putStringOrNull(store, keys::ACTIVE_MODEL_VARIANT_ID, s.activeModelVariantId);
  store.putBoolean(keys::THINKING_ENABLED, s.thinkingEnabled);
  store.putBoolean(keys::SHOW_INFERENCE_STATS, s.showInferenceStats);
  store.putBoolean(keys::GPU_ACCELERATION_ENABLED, s.gpuAccelerationEnabled);
  store.putBoolean(keys::FLASH_ATTENTION_ENABLED, s.flashAttentionEnabled);
  store.putBoolean(keys::SPECULATIVE_DECODING_ENABLED, s.speculativeDecodingEnabled);
  store.putInt(keys::BATCH_SIZE, s.batchSize);
  store.putString(keys::RESPONSE_STYLE, std::string(model::id(s.responseStyle)));
}

void VorlaSettingsService::acceptLegal(const std::string& privacyPolicyVersion, const std::string& termsVersion,
                                       std::int64_t acceptedAtEpochMilliseconds) {
  // One transform for all three, so no snapshot pairs new versions with an older acceptance time.
  // Capturing by reference holds because the call blocks until the change is done.
  change([&](VorlaSettings& s) {
    s.acceptedPrivacyPolicyVersion = privacyPolicyVersion;
    s.acceptedTermsVersion = termsVersion;
    s.legalAcceptedAtEpochMilliseconds = acceptedAtEpochMilliseconds;
  });
}

void VorlaSettingsService::completeOnboarding() {
  change([](VorlaSettings& s) {
    s.hasCompletedOnboarding = true;
    // A finished onboarding has no step to resume.
    s.onboardingStepId.reset();
  });
}

void VorlaSettingsService::setActiveModelVariantId(const std::optional<std::string>& value) {
  change([&](VorlaSettings& s) { s.activeModelVariantId = value; });
}

void VorlaSettingsService::setAutomaticToolSelection(bool value) {
  change([&](VorlaSettings& s) { s.automaticToolSelection = value; });
}

void VorlaSettingsService::setBatchSize(std::int32_t value) {
  change([&](VorlaSettings& s) { s.batchSize = value; });
}

void VorlaSettingsService::setCurrentLegalVersions(const model::LegalVersions& value) {
  change([&](VorlaSettings& s) {
    s.currentPrivacyPolicyVersion = value.privacyPolicyVersion;
    s.currentTermsVersion = value.termsVersion;
  });
}

void VorlaSettingsService::setEnabledToolIds(const platform::OrderedSet<std::string>& value) {
  // Replaces the whole set rather than adding to it, so leaving location out turns it off.
  change([&](VorlaSettings& s) { s.enabledToolIds = value; });
}

void VorlaSettingsService::setFlashAttentionEnabled(bool value) {
  change([&](VorlaSettings& s) { s.flashAttentionEnabled = value; });
}

void VorlaSettingsService::setGpuAccelerationEnabled(bool value) {
  change([&](VorlaSettings& s) { s.gpuAccelerationEnabled = value; });
}

void VorlaSettingsService::setHasCompletedOnboarding(bool value) {
  change([&](VorlaSettings& s) {
    s.hasCompletedOnboarding = value;
    // Cleared for false as well, so a restarted onboarding does not resume at an old step.
    s.onboardingStepId.reset();
  });
}

void VorlaSettingsService::setOnboardingStepId(const std::optional<std::string>& value) {
  change([&](VorlaSettings& s) { s.onboardingStepId = value; });
}

void VorlaSettingsService::setResponseStyle(model::ResponseStyle value) {
  change([&](VorlaSettings& s) { s.responseStyle = value; });
}

void VorlaSettingsService::setShowInferenceStats(bool value) {
  change([&](VorlaSettings& s) { s.showInferenceStats = value; });
}

void VorlaSettingsService::setSpeculativeDecodingEnabled(bool value) {
  change([&](VorlaSettings& s) { s.speculativeDecodingEnabled = value; });
}

void VorlaSettingsService::setThinkingEnabled(bool value) {
  change([&](VorlaSettings& s) { s.thinkingEnabled = value; });
}

void VorlaSettingsService::setWebToolsEnabled(bool value) {
  change([&](VorlaSettings& s) {
    s.webToolsEnabled = value;
    // Set for either value: without it a switch to false would load as true at the next launch.
    s.webToolsPreferenceSet = true;
  });
}

}  // namespace vorla::services
