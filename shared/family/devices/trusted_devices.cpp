/*
 * Turns a device record into the fixed texts shown for it, letting nothing through that the record
 * does not back. The getters build on one another: the verified system text decides whether a
 * platform appears in the full name and whether the app version is shown at all. Times arrive as
 * server text, are parsed on each call, and lead to a plain text or to none when they cannot be
 * read.
 */
#include "shared/family/devices/trusted_devices.hpp"

#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/device_names.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::family {

namespace {

constexpr const char* UNVERIFIED_ENTRY = "Unverified entry";
constexpr const char* MIDDLE_DOT = " \u00b7 ";

}  // namespace

std::optional<std::string> TrustedDevice::verifiedSystem() const {
  // Platform and version fields count only beside a verified label on a listed device, so an
  // unverified entry shows neither.
  if (listing != DeviceListing::LISTED || !verifiedLabel || ::platform::isBlank(platform)) return std::nullopt;
  std::string out;
  // A blank part is skipped with its space: with a blank OS version the result is the platform
  // label alone, with no trailing blank.
  for (const std::string& item : {platformLabelOf(platform), osVersion}) {
    if (::platform::isBlank(item)) continue;
    if (!out.empty()) out += " ";
    out += item;
  }
  return out;
}

std::string TrustedDevice::shortName() const {
  // Tested before the label, so an unverified entry keeps this name even if a label is set.
  if (listing == DeviceListing::UNVERIFIED) return UNVERIFIED_ENTRY;
  if (!verifiedLabel) return "Unnamed device";
  return model::DeviceNames::readable(*verifiedLabel, platform);
}

std::string TrustedDevice::displayName() const {
  if (listing == DeviceListing::UNVERIFIED) return UNVERIFIED_ENTRY;
  const std::optional<std::string> system = verifiedSystem();
  return system ? shortName() + MIDDLE_DOT + *system : shortName();
}

std::optional<std::string> TrustedDevice::activityLabel(::platform::Instant now, const ::platform::TimeZone& zone) const {
  // An unreadable time reads as 0, which is never positive: no getter here fails.
  if (signedIn && !*signedIn) {
    const std::int64_t added = model::parseTimestampMillis(createdAt);
    if (added > 0) return std::string("Signed out") + MIDDLE_DOT + "added " + model::formatShortDate(added, now, zone);
    return "Signed out";
  }
  if (!lastSeenAt) return std::nullopt;
  const std::int64_t seen = model::parseTimestampMillis(*lastSeenAt);
  if (seen < 1) return std::nullopt;
  return model::formatActivityAge(seen, now, zone);
}

std::optional<std::string> TrustedDevice::activityLabel() const {
  return activityLabel(::platform::systemWallClock().now(), ::platform::currentTimeZone());
}

std::string TrustedDevice::lastConnectedLabel() const {
  if (!lastSeenAt) return "Not yet";
  const std::int64_t seen = model::parseTimestampMillis(*lastSeenAt);
  if (seen == 0) return "Not yet";
  // A formatter failure becomes "Not yet", but a cancellation is rethrown first so that the
  // caller's cancelled work still stops.
  try {
    return model::formatRelativeTimestampNow(seen);
  } catch (const std::exception&) {
    ::platform::rethrowIfCancelled();
    return "Not yet";
  }
}

std::optional<std::string> TrustedDevice::verifiedAppVersion() const {
  if (!verifiedSystem() || ::platform::isBlank(appVersion)) return std::nullopt;
  return appVersion;
}

}  // namespace vorla::family
