/*
 * Turns a log call into one line of text and writes it to standard error. The free functions pass
 * their level to one shared logger, which reads its clock and zone, formats the line and hands it
 * to its sink. That sink adds the line feed and writes the bytes. An exception raised inside the
 * logger ends there, and the caller goes on without its line.
 */
#include "shared/lumar/log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errors.hpp"
#include "platform/time/local_date_time.hpp"

namespace lumar {
namespace {

// Each marker closes the level's bracket and opens the tag's, so the formatter adds only "] "
// after the tag.
std::string_view marker(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return " [DEBUG] [";
    case LogLevel::INFO:
      return " [INFO] [";
    case LogLevel::WARNING:
      return " [WARNING] [";
    case LogLevel::ERROR:
      return " [ERROR] [";
  }
  return " [INFO] [";
}

const ConsoleLogger& systemLogger() {
  // Built once, on the first call, even when threads race for it. The zone is passed as a
  // function, not a value, so each line asks for it anew.
  static const ConsoleLogger logger(
      platform::systemWallClock(), platform::currentTimeZone,
      [](std::string_view line) { writeLogLine(STDERR_FILENO, line); });
  return logger;
}

}  // namespace

LoggedError LoggedError::of(const std::exception& error) { return {platform::messageOf(error)}; }
LoggedError LoggedError::of(const std::exception_ptr& error) { return {platform::messageOf(error)}; }

std::string logTimeStamp(platform::Instant instant, const platform::TimeZone& zone) {
  platform::LocalDateTime local = platform::localDateTime(instant, zone);
  // Zero padding keeps the columns aligned: 7:05:09 and 42 ms gives 07:05:09.042.
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.hour, local.minute, local.second, local.millisecond);
}

std::string formatLogLine(std::string_view timeStamp, LogLevel level, std::string_view tag, std::string_view message,
                          const std::optional<LoggedError>& error) {
  std::string line;
  // The 16 covers the longest marker (12 characters, for WARNING) and the 2 of "] "; an error part
  // may still make the string grow.
  line.reserve(timeStamp.size() + tag.size() + message.size() + 16);
  line += timeStamp;
  line += marker(level);
  line += tag;
  line += "] ";
  line += message;
  if (level == LogLevel::ERROR && error) {
    line += " - ";
    line += error->message.value_or("null");
  }
  return line;
}

void writeLogLine(int fd, std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole += line;
  whole += '\n';
  const char* data = whole.data();
  std::size_t left = whole.size();
  // One call writes the line; only a short write (a full pipe) or a signal makes us go on.
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      // A signal came before any byte was written, so the same bytes are tried again; any other
      // error gives up the rest of the line.
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void ConsoleLogger::log(LogLevel level, std::string_view tag, std::string_view message,
                        const std::optional<LoggedError>& error) const {
  try {
    platform::Instant now = clock_.now();
    // Stays in use when reading the zone throws a std::exception; anything else thrown there
    // reaches the outer handler and the line is dropped.
    platform::TimeZone zone = platform::TimeZone::utc();
    try {
      zone = zone_();
    } catch (const std::exception&) {
      // A line in UTC beats no line.
    }
    sink_(formatLogLine(logTimeStamp(now, zone), level, tag, message, error));
  } catch (...) {
    // Logging never fails its caller.
  }
}

void logDebug(std::string_view tag, std::string_view message) { systemLogger().log(LogLevel::DEBUG, tag, message); }
void logInfo(std::string_view tag, std::string_view message) { systemLogger().log(LogLevel::INFO, tag, message); }
void logWarning(std::string_view tag, std::string_view message) {
  systemLogger().log(LogLevel::WARNING, tag, message);
}
void logError(std::string_view tag, std::string_view message, const std::exception_ptr& throwable) {
  systemLogger().log(LogLevel::ERROR, tag, message,
                     throwable ? std::optional(LoggedError::of(throwable)) : std::nullopt);
}
void logError(std::string_view tag, std::string_view message, const std::exception& throwable) {
  systemLogger().log(LogLevel::ERROR, tag, message, LoggedError::of(throwable));
}

}  // namespace lumar
