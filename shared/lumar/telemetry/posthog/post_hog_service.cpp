/*
 * Filters events, screens, user data and handled errors by the policy and passes what is left to a
 * PostHog client. Client calls and changes of state happen under mutex_, so a call cannot slip
 * between a change of user or collection and what follows from it. The last admitted screen and
 * the current user are remembered while collection is off and sent once it is on; other events,
 * user properties and errors arriving in that time are dropped.
 */
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"

#include "platform/core/errors.hpp"
#include "platform/text/case_and_normalization.hpp"

namespace lumar {

namespace {

// A value such as "1.2 (3)" has characters outside the identifier pattern, so building the
// metadata with it throws.
std::string requireIdentifier(std::string value) {
  if (!PostHogPatterns::analyticsIdentifier().matches(value)) throw platform::IllegalArgumentError();
  return value;
}

AnalyticsProperties oneEntry(const std::string& key, const std::string& value) {
  AnalyticsProperties map = AnalyticsProperties::object();
  map[key] = value;
  return map;
}

}  // namespace

PostHogMetadata::PostHogMetadata(std::string platform, std::string appVersion, std::string appBuild)
    : platform(requireIdentifier(std::move(platform))),
      appVersion(requireIdentifier(std::move(appVersion))),
      appBuild(requireIdentifier(std::move(appBuild))) {}

// enabled_ is initialised from the member policy_, as the parameter has been moved from by then;
// policy_ must stay declared before enabled_.
PostHogService::PostHogService(std::shared_ptr<IPostHogClient> client, PostHogMetadata metadata,
                               PostHogPolicy policy, std::string screenEventName)
    : client_(std::move(client)),
      metadata_(std::move(metadata)),
      policy_(std::move(policy)),
      screenEventName_(std::move(screenEventName)),
      enabled_(policy_.initiallyEnabled) {
  if (!client_) throw platform::IllegalArgumentError();
  std::lock_guard lock(mutex_);
  client_->setCollectionEnabled(enabled_);
}

AnalyticsProperties PostHogService::eventProperties(const std::optional<AnalyticsProperties>& params) const {
  AnalyticsProperties result = params ? sanitizeProperties(*params, policy_.eventProperties)
                                      : AnalyticsProperties::object();
  // Written after the filter, so these three need no place in the allow-list and replace a
  // caller's values of the same names.
  result["app_platform"] = platform::toLowerCase(metadata_.platform);
  result["app_version"] = metadata_.appVersion;
  result["app_build"] = metadata_.appBuild;
  return result;
}

// The caller holds mutex_. The held screen stays after delivery, so clearing screenDelivered_ is
// enough to have it sent again.
void PostHogService::deliverHeldScreenLocked() {
  if (enabled_ && !screenDelivered_ && heldScreen_) {
    client_->screen(heldScreen_->title, heldScreen_->properties);
    screenDelivered_ = true;
  }
}

void PostHogService::logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params) {
  if (name == screenEventName_) {
    if (!params || !params->is_object()) return;
    auto screenName = params->find("screen_name");
    if (screenName == params->end() || !screenName->is_string()) return;
    const std::string title = screenName->get<std::string>();
    const bool admitted =
        policy_.allowedScreens.contains(title) && PostHogPatterns::analyticsIdentifier().matches(title);
    AnalyticsProperties properties = admitted ? eventProperties(params) : AnalyticsProperties::object();
    std::lock_guard lock(mutex_);
    // Each well-formed screen event replaces what was held. A refused one empties it, so that a
    // later enable or reset does not send the screen before it.
    screenDelivered_ = false;
    if (admitted) {
      heldScreen_ = Screen{title, std::move(properties)};
      deliverHeldScreenLocked();
    } else {
      heldScreen_.reset();
    }
    return;
  }
  if (!policy_.allowedEvents.contains(name)) return;
  std::string_view bare = name;
  if (bare.starts_with('$')) bare.remove_prefix(1);
  if (!PostHogPatterns::analyticsKey().matches(bare)) return;
  AnalyticsProperties properties = eventProperties(params);
  std::lock_guard lock(mutex_);
  if (!enabled_) return;
  client_->capture(name, properties);
}

// An id that is malformed or not admitted by the policy is treated as no id, which ends the
// current identity. Without an identityAllowed check, every id is refused.
void PostHogService::setUserId(const std::optional<std::string>& userId) {
  std::optional<std::string> candidate = userId;
  if (candidate && (!PostHogPatterns::analyticsIdentifier().matches(*candidate) ||
                    !policy_.identityAllowed || !policy_.identityAllowed(*candidate))) {
    candidate.reset();
  }
  std::lock_guard lock(mutex_);
  // identityKnown_ lets a first call without an id go on to the reset, although it equals an empty
  // currentUserId_.
  if (identityKnown_ && candidate == currentUserId_) return;
  const std::optional<std::string> previous = currentUserId_;
  currentUserId_ = candidate;
  identityKnown_ = true;
  extras_ = AnalyticsProperties::object();
  // Going from no user to A only identifies A. Going from A to B resets first, then identifies B
  // and sends the held screen again under B.
  if (!candidate || previous) {
    client_->reset();
    screenDelivered_ = false;
  }
  if (candidate && enabled_) client_->identify(*candidate);
  deliverHeldScreenLocked();
}

void PostHogService::setUserProperty(const std::string& name, const std::optional<std::string>& value) {
  if (!value) return;
  AnalyticsProperties admitted = sanitizeProperties(oneEntry(name, *value), policy_.userProperties);
  std::lock_guard lock(mutex_);
  if (!enabled_ || admitted.empty()) return;
  client_->setUserProperties(admitted);
}

void PostHogService::setEnabled(bool enabled) {
  if (!policy_.allowsCollectionChanges) return;
  std::lock_guard lock(mutex_);
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) screenDelivered_ = false;
  // Collection is switched on before the user and the held screen are sent, in that order; the
  // user may have changed while it was off.
  client_->setCollectionEnabled(enabled);
  if (enabled) {
    if (currentUserId_) client_->identify(*currentUserId_);
    deliverHeldScreenLocked();
  }
}

// Works while collection is off as well. A refused value removes the earlier one under that key,
// so no stale extra stays behind.
void PostHogService::setExtra(const std::string& key, const std::string& value) {
  AnalyticsProperties admitted = sanitizeProperties(oneEntry(key, value), policy_.eventProperties);
  std::lock_guard lock(mutex_);
  if (admitted.empty()) {
    extras_.erase(key);
  } else {
    extras_[key] = admitted[key];
  }
}

// The caller holds mutex_. On equal keys `properties` wins over the extras, and the merged map is
// filtered again under one budget. The exception fields are added afterwards and so need no
// allow-list entry.
void PostHogService::sendHandledExceptionLocked(const PostHogHandledException& exception,
                                                const AnalyticsProperties& properties) {
  AnalyticsProperties merged = extras_;
  for (auto it = properties.begin(); it != properties.end(); ++it) merged[it.key()] = it.value();
  AnalyticsProperties sent = eventProperties(merged);
  sent["handled_exception_type"] = exception.type;
  sent["handled_exception_cause_types"] = exception.causeTypes;
  client_->captureHandledException(exception, sent);
}

void PostHogService::captureException(const std::exception_ptr& throwable) {
  // A C++ exception carries no stack frames, so a handled error travels without a trace.
  PostHogHandledException exception{privacySafeExceptionType(throwable), privacySafeExceptionCauseTypes(throwable),
                                    std::nullopt};
  std::lock_guard lock(mutex_);
  if (!enabled_) return;
  sendHandledExceptionLocked(exception, AnalyticsProperties::object());
}

// The message travels only as "error_code", and only if the rules admit it there; otherwise the
// report goes out without it.
void PostHogService::captureMessage(const std::string& message) {
  AnalyticsProperties admitted = sanitizeProperties(oneEntry("error_code", message), policy_.eventProperties);
  std::lock_guard lock(mutex_);
  if (!enabled_) return;
  sendHandledExceptionLocked(PostHogHandledException{"ReportedMessageException", "none", std::nullopt}, admitted);
}

// Goes through logEvent, so the policy must allow the event "breadcrumb" and both keys.
void PostHogService::addBreadcrumb(const std::string& message, const std::optional<std::string>& category) {
  AnalyticsProperties params = AnalyticsProperties::object();
  params["breadcrumb_code"] = message;
  if (category) params["category"] = *category;
  logEvent("breadcrumb", params);
}

}  // namespace lumar
