/*
 * Gives tests control over when a collaborator call returns, whether it fails and how often it was
 * made. In the settings and legal fakes the call is counted first, then its hook or failure switch
 * runs, and the stored value is touched last. A test can therefore block a call in its hook and
 * still read the counters and, for settings, the current values. Hooks are plain fields without a
 * lock, so set them before starting the task that reaches them.
 */
#pragma once
// Stand-ins for the onboarding coordinator's collaborators: settings held in memory, a legal
// repository with a scripted answer, and an analytics service that keeps every event.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::flowcoordinator::testing {

struct LoggedEvent {
  std::string name;
  lumar::AnalyticsProperties properties;

  bool operator==(const LoggedEvent&) const = default;
};

// Lets GoogleTest print a readable name and properties when an event comparison fails.
inline std::ostream& operator<<(std::ostream& out, const LoggedEvent& event) {
  return out << event.name << " " << event.properties.dump();
}

// An event with text properties, in the given order.
inline LoggedEvent event(std::string name, std::vector<std::pair<std::string, std::string>> properties) {
  // Starts as an empty object, not null, so an event built without properties equals one logged
  // without params.
  lumar::AnalyticsProperties object = lumar::AnalyticsProperties::object();
  // A key given twice keeps the later value.
  for (auto& [key, value] : properties) object[key] = value;
  return {std::move(name), std::move(object)};
}

class RecordingAnalytics final : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex_);
    events_.push_back({name, params.value_or(lumar::AnalyticsProperties::object())});
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

  std::vector<LoggedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The events logged since the last call.
  std::vector<LoggedEvent> take() {
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so an event logged from another thread lands
    // either in this result or in the next.
    return std::exchange(events_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedEvent> events_;
};

// The settings in memory; every write is counted and may be held or made to fail.
class MemorySettingsRepo final : public services::ISettingsRepo {
 public:
  // Runs on the caller's thread before the mutex is taken. A hook that waits leaves get() and the
  // other writes usable, and it may call them itself.
  std::function<void()> beforeAcceptLegal;
  std::atomic<bool> failStepIdWrites{false};
  std::atomic<int> acceptLegalCalls{0};
  std::atomic<int> stepIdWrites{0};

  // Replaces all settings at once without touching the counters.
  void set(const model::VorlaSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
  }

  platform::Flow<model::VorlaSettings> observe() override { throw std::logic_error("not used"); }
  model::VorlaSettings get() override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  void acceptLegal(const std::string& privacy, const std::string& terms, std::int64_t at) override {
    ++acceptLegalCalls;
    if (beforeAcceptLegal) beforeAcceptLegal();
    std::lock_guard lock(mutex_);
    settings_.acceptedPrivacyPolicyVersion = privacy;
    settings_.acceptedTermsVersion = terms;
    settings_.legalAcceptedAtEpochMilliseconds = at;
  }
  void completeOnboarding() override {
    std::lock_guard lock(mutex_);
    settings_.hasCompletedOnboarding = true;
    // Clears the step id directly, so stepIdWrites does not change.
    settings_.onboardingStepId.reset();
  }
  void setOnboardingStepId(const std::optional<std::string>& value) override {
    // A failing write is counted as well, but it throws before the value is stored, so the
    // previous id remains.
    ++stepIdWrites;
    if (failStepIdWrites) throw std::runtime_error("the settings file is read-only");
    std::lock_guard lock(mutex_);
    settings_.onboardingStepId = value;
  }
  void setCurrentLegalVersions(const model::LegalVersions& versions) override {
    std::lock_guard lock(mutex_);
    settings_.currentPrivacyPolicyVersion = versions.privacyPolicyVersion;
    settings_.currentTermsVersion = versions.termsVersion;
  }
  // Sets the flag alone and keeps the step id, unlike completeOnboarding.
  void setHasCompletedOnboarding(bool value) override {
    std::lock_guard lock(mutex_);
    settings_.hasCompletedOnboarding = value;
  }
  // This write and the ones below are dropped, so get() does not reflect them.
  void setActiveModelVariantId(const std::optional<std::string>&) override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t) override {}
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}
  void setWebToolsEnabled(bool) override {}

 private:
  std::mutex mutex_;
  model::VorlaSettings settings_;
};

// Answers the acceptance look-up with `acceptance` after running `beforeAnswer`.
class ScriptedLegalRepo final : public services::ILegalRepo {
 public:
  std::optional<model::LegalAcceptance> acceptance;
  std::function<void()> beforeAnswer;
  std::atomic<int> lookUps{0};

  std::optional<model::LegalVersions> currentVersions() override { return std::nullopt; }
  std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacy, const std::string& terms) override {
    // Counted before the hook, so a look-up that throws or is still held already shows in lookUps.
    ++lookUps;
    if (beforeAnswer) beforeAnswer();
    // Both versions must match. With "privacy-v9" and "terms-v9" scripted, asking for "privacy-v9"
    // and another terms version gives nothing.
    if (acceptance && acceptance->privacyPolicyVersion == privacy && acceptance->termsVersion == terms) {
      return acceptance;
    }
    return std::nullopt;
  }
  // Does not change the scripted acceptance, so later look-ups answer as before.
  void recordAcceptance(const model::LegalAcceptance&) override {}
};

}  // namespace vorla::flowcoordinator::testing
