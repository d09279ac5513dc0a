#pragma once
// Time zones from the system's time-zone database (Howard Hinnant's date/tz over
// /usr/share/zoneinfo), and the current zone of the process, read on every call.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"

namespace date {
class time_zone;
}

namespace platform {

// A zone of the time-zone database, or UTC (which needs no database).
class TimeZone {
 public:
  static TimeZone utc() noexcept { return TimeZone(nullptr); }
  // The zone with that database identifier ("Europe/Berlin", "UTC"); throws
  // IllegalArgumentError for an identifier the database does not know.
  static TimeZone of(std::string_view id);
  static std::optional<TimeZone> find(std::string_view id);

  // "UTC" for utc(), else the database identifier as the database spells it.
  std::string id() const;
  bool isUtc() const noexcept { return zone_ == nullptr; }
  // The database entry; null for utc().
  const date::time_zone* zone() const noexcept { return zone_; }

  bool operator==(const TimeZone&) const = default;
  std::string toText() const { return id(); }

 private:
  explicit TimeZone(const date::time_zone* zone) noexcept : zone_(zone) {}
  const date::time_zone* zone_;  // owned by the database, which lives as long as the process
};

// The current zone, decided afresh on every call: the test override when one is set, else
// the TZ environment variable (a leading ':' ignored), else the zone /etc/localtime links
// to (or the name in /etc/timezone), else UTC. A source naming an unknown zone is skipped.
TimeZone currentTimeZone();

// Replaces the current zone for the whole process until cleared (std::nullopt). For tests,
// so that they never depend on the machine's zone.
void setTimeZoneOverride(std::optional<TimeZone> zone);

// Sets the override for its lifetime and restores the previous one afterwards.
class ScopedTimeZoneOverride {
 public:
  explicit ScopedTimeZoneOverride(TimeZone zone);
  ~ScopedTimeZoneOverride();
  ScopedTimeZoneOverride(const ScopedTimeZoneOverride&) = delete;
  ScopedTimeZoneOverride& operator=(const ScopedTimeZoneOverride&) = delete;

 private:
  std::optional<TimeZone> previous_;
};

namespace detail {
// The zone identifier in a link target such as "/usr/share/zoneinfo/Europe/Berlin" or
// "../usr/share/zoneinfo/posix/Asia/Tokyo"; absent when the path is not below a zoneinfo
// directory.
std::optional<std::string> zoneIdFromZoneinfoPath(std::string_view path);

// Whether an entry of a directory may have come, gone or been replaced since the last ask, so
// that what a name in it links to needs reading again: the kernel queues a note of each such
// change before the call that made it returns, so a change made before an ask is always seen.
// Where the directory cannot be watched, or stops being watchable (removed, moved, the watch
// dropped), every ask answers true. Not thread-safe: the caller guards it.
class DirectoryEntryWatch {
 public:
  explicit DirectoryEntryWatch(const std::string& directory);
  ~DirectoryEntryWatch();
  DirectoryEntryWatch(const DirectoryEntryWatch&) = delete;
  DirectoryEntryWatch& operator=(const DirectoryEntryWatch&) = delete;
  // True on the first ask and whenever the directory's entries may have changed since the last.
  bool changed();

 private:
  int fd_ = -1;
  bool asked_ = false;
};
}  // namespace detail

}  // namespace platform
