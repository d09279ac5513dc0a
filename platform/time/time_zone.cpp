#include "platform/time/time_zone.hpp"

#include <date/tz.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/process_static.hpp"

namespace platform {
namespace {

std::mutex overrideMutex;
std::optional<TimeZone> zoneOverride;  // guarded by overrideMutex

bool isUtcName(std::string_view id) { return id == "UTC" || id == "Etc/UTC"; }

std::optional<TimeZone> zoneFromEnvironment() {
  const char* value = std::getenv("TZ");
  if (value == nullptr) return std::nullopt;
  std::string_view id(value);
  if (!id.empty() && id.front() == ':') id.remove_prefix(1);
  if (id.empty()) return std::nullopt;
  if (id.front() == '/') {
    if (auto fromPath = detail::zoneIdFromZoneinfoPath(id)) return TimeZone::find(*fromPath);
    return std::nullopt;
  }
  return TimeZone::find(id);
}

// The zone of the link target looked up last: a link read again with the same target costs no
// lookup. Destroyed at exit once the pools' threads have ended (a log line of theirs reads it).
std::optional<TimeZone> zoneOfLocaltimeTarget(std::string_view target) {
  struct LastLookup {
    std::mutex mutex;
    std::string target;           // guarded by mutex
    std::optional<TimeZone> zone;  // guarded by mutex
  };
  static ProcessStatic<LastLookup> lookup;
  {
    std::lock_guard lock(lookup->mutex);
    if (lookup->zone && target == lookup->target) return lookup->zone;
  }
  auto id = detail::zoneIdFromZoneinfoPath(target);
  if (!id) return std::nullopt;
  auto zone = TimeZone::find(*id);
  if (zone) {
    std::lock_guard lock(lookup->mutex);
    lookup->target.assign(target);
    lookup->zone = zone;
  }
  return zone;
}

// The zone /etc/localtime links to, read again only once an entry of /etc may have changed: an
// unchanged link costs no system call beyond the watch's ask (one readlink where /etc cannot be
// watched). Destroyed at exit once the pools' threads have ended, as above.
std::optional<TimeZone> zoneOfLocaltimeLink() {
  struct Link {
    std::mutex mutex;
    detail::DirectoryEntryWatch watch{"/etc"};  // guarded by mutex
    std::optional<TimeZone> zone;               // guarded by mutex
  };
  static ProcessStatic<Link> link;
  std::lock_guard lock(link->mutex);
  if (link->watch.changed()) {
    link->zone.reset();
    std::array<char, 4096> target;  // readlink fills what is read of it
    const ssize_t length = ::readlink("/etc/localtime", target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size()) {
      link->zone = zoneOfLocaltimeTarget(std::string_view(target.data(), static_cast<std::size_t>(length)));
    }
  }
  return link->zone;
}

std::optional<TimeZone> zoneFromLocaltime() {
  if (auto zone = zoneOfLocaltimeLink()) return zone;
  // Debian also names the zone in /etc/timezone, which covers a copied /etc/localtime.
  std::ifstream file("/etc/timezone");
  std::string id;
  if (file && std::getline(file, id)) {
    while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
    if (!id.empty()) return TimeZone::find(id);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TimeZone> TimeZone::find(std::string_view id) {
  if (isUtcName(id)) return utc();
  try {
    return TimeZone(date::locate_zone(id));
  } catch (const std::exception&) {
    // Unknown identifier, or no database on this machine.
    return std::nullopt;
  }
}

TimeZone TimeZone::of(std::string_view id) {
  if (auto zone = find(id)) return *zone;
  throw IllegalArgumentError("Unknown time zone: " + std::string(id));
}

std::string TimeZone::id() const { return zone_ == nullptr ? "UTC" : std::string(zone_->name()); }

TimeZone currentTimeZone() {
  {
    std::lock_guard lock(overrideMutex);
    if (zoneOverride) return *zoneOverride;
  }
  if (auto zone = zoneFromEnvironment()) return *zone;
  if (auto zone = zoneFromLocaltime()) return *zone;
  return TimeZone::utc();
}

void setTimeZoneOverride(std::optional<TimeZone> zone) {
  std::lock_guard lock(overrideMutex);
  zoneOverride = zone;
}

ScopedTimeZoneOverride::ScopedTimeZoneOverride(TimeZone zone) {
  std::lock_guard lock(overrideMutex);
  previous_ = zoneOverride;
  zoneOverride = zone;
}

ScopedTimeZoneOverride::~ScopedTimeZoneOverride() { setTimeZoneOverride(previous_); }

namespace detail {

DirectoryEntryWatch::DirectoryEntryWatch(const std::string& directory)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  constexpr std::uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
  if (::inotify_add_watch(fd_, directory.c_str(), kEntries) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DirectoryEntryWatch::~DirectoryEntryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirectoryEntryWatch::changed() {
  bool changed = !asked_;
  asked_ = true;
  if (fd_ < 0) return true;
  alignas(inotify_event) std::array<char, 4096> buffer;  // read() fills what it reads
  for (;;) {
    const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;  // EAGAIN: nothing more is queued
    changed = true;
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      // The directory is gone or moved, or the watch was dropped: no later change would show.
      if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        ::close(fd_);
        fd_ = -1;
        return true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return changed;
}

std::optional<std::string> zoneIdFromZoneinfoPath(std::string_view path) {
  constexpr std::string_view kMarker = "zoneinfo/";
  const auto at = path.rfind(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view id = path.substr(at + kMarker.size());
  // The posix/ and right/ trees hold the same zones (right/ with leap seconds).
  for (std::string_view prefix : {std::string_view("posix/"), std::string_view("right/")}) {
    if (id.substr(0, prefix.size()) == prefix) id.remove_prefix(prefix.size());
  }
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

}  // namespace detail
}  // namespace platform
