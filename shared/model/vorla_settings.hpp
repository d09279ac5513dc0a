#pragma once
// The one immutable snapshot of the application's settings, and the small records that
// travel with settings, legal state and messages.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/agent_tools.hpp"
#include "shared/model/generation_metadata.hpp"
#include "platform/core/ordered_set.hpp"
#include "platform/core/values.hpp"

namespace vorla::model {

// Every change is a copy with some fields replaced; a default-built value is the default snapshot.
struct VorlaSettings {
  bool hasCompletedOnboarding = false;
  std::optional<std::string> onboardingStepId;
  std::optional<std::string> acceptedPrivacyPolicyVersion;
  std::optional<std::string> acceptedTermsVersion;
  std::optional<std::int64_t> legalAcceptedAtEpochMilliseconds;
  std::optional<std::string> currentPrivacyPolicyVersion;
  std::optional<std::string> currentTermsVersion;
  // In the order the user enabled them (stored in that order); equal as sets.
  platform::OrderedSet<std::string> enabledToolIds{AgentTools::instance().LOCATION().id};
  // Never stored by the settings service: every loaded snapshot has it on.
  bool automaticToolSelection = true;
  bool webToolsEnabled = true;
  bool webToolsPreferenceSet = false;
  std::optional<std::string> activeModelVariantId;
  bool thinkingEnabled = false;
  bool showInferenceStats = false;
  bool gpuAccelerationEnabled = true;
  bool flashAttentionEnabled = true;
  bool speculativeDecodingEnabled = false;
  std::int32_t batchSize = 2048;
  ResponseStyle responseStyle = kDefaultResponseStyle;

  static VorlaSettings defaults() { return VorlaSettings{}; }
  bool operator==(const VorlaSettings&) const = default;
};
BOOST_DESCRIBE_STRUCT(VorlaSettings, (),
                      (hasCompletedOnboarding, onboardingStepId, acceptedPrivacyPolicyVersion, acceptedTermsVersion,
                       legalAcceptedAtEpochMilliseconds, currentPrivacyPolicyVersion, currentTermsVersion,
                       enabledToolIds, automaticToolSelection, webToolsEnabled, webToolsPreferenceSet,
                       activeModelVariantId, thinkingEnabled, showInferenceStats, gpuAccelerationEnabled,
                       flashAttentionEnabled, speculativeDecodingEnabled, batchSize, responseStyle))

struct LegalAcceptance {
  std::string privacyPolicyVersion;
  std::string termsVersion;
  std::int64_t acceptedAtEpochMilliseconds = 0;
  bool operator==(const LegalAcceptance&) const = default;
};
BOOST_DESCRIBE_STRUCT(LegalAcceptance, (), (privacyPolicyVersion, termsVersion, acceptedAtEpochMilliseconds))

struct LegalVersions {
  std::string privacyPolicyVersion;
  std::string termsVersion;
  bool operator==(const LegalVersions&) const = default;
};
BOOST_DESCRIBE_STRUCT(LegalVersions, (), (privacyPolicyVersion, termsVersion))

enum class NotificationSetting { ON, OFF, NOT_SET };
BOOST_DESCRIBE_ENUM(NotificationSetting, ON, OFF, NOT_SET)
const std::vector<NotificationSetting>& allNotificationSettings();

// The part of a note that an outgoing message answers.
class AnsweredNotePart {
 public:
  // Throws platform::IllegalArgumentError ("Failed requirement.") unless `partId` is 1 to 32
  // characters of "a"-"z" and "0"-"9".
  AnsweredNotePart(std::string noteId, std::string partId);

  const std::string& noteId() const { return noteId_; }
  const std::string& partId() const { return partId_; }
  bool operator==(const AnsweredNotePart&) const = default;
  // "AnsweredNotePart(<noteId>, <partId>)".
  std::string toText() const;

 private:
  std::string noteId_;
  std::string partId_;
};

}  // namespace vorla::model
