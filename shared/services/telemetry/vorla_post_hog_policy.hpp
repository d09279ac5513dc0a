#pragma once
// The application's analytics metadata and policy: which events, screens, property keys and
// values may leave the device, and which user ids may be identified.

#include <set>
#include <string>
#include <string_view>

#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"

namespace vorla::services {

// Platform, app version and app build of this machine and bundle. Each must be an analytics
// identifier, else IllegalArgumentError "Failed requirement.".
lumar::PostHogMetadata vorlaPostHogMetadata();

// The policy over the process-wide tables (built once, on the first use of this function or of
// vorlaPostHogMetadata), reporting screen views only for `screens`. Collection starts on and
// cannot be switched off; user properties are all dropped; "os_version" admits only this
// device's version, read when the policy is built.
lumar::PostHogPolicy vorlaPostHogPolicy(const std::set<std::string>& screens);

// A user id in the 8-4-4-4-12 hexadecimal form, either case.
bool isHexUuid(std::string_view text);

}  // namespace vorla::services
