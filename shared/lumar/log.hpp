#pragma once
// The shared core's console log: one line per call, written at once and whole to the
// process's standard error. Lines read "HH:mm:ss.SSS [LEVEL] [tag] message", an error line
// optionally adding " - " and the error's message ("null" when it has none). Tag and message
// are written verbatim: nothing in them is interpreted as a format.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace lumar {

void logDebug(std::string_view tag, std::string_view message);
void logInfo(std::string_view tag, std::string_view message);
void logWarning(std::string_view tag, std::string_view message);
// `throwable` may be null (no error part). Only its message is written.
void logError(std::string_view tag, std::string_view message, const std::exception_ptr& throwable = nullptr);
void logError(std::string_view tag, std::string_view message, const std::exception& throwable);

enum class LogLevel { DEBUG, INFO, WARNING, ERROR };

// The error of an error line, reduced to what is written: its message, absent when it has none.
struct LoggedError {
  std::optional<std::string> message;

  static LoggedError of(const std::exception& error);
  static LoggedError of(const std::exception_ptr& error);  // `error` must not be null
};

// "HH:mm:ss.SSS" of `instant` in `zone`.
std::string logTimeStamp(platform::Instant instant, const platform::TimeZone& zone);

// The line without its line feed.
std::string formatLogLine(std::string_view timeStamp, LogLevel level, std::string_view tag, std::string_view message,
                          const std::optional<LoggedError>& error = std::nullopt);

// Writes `line` and a line feed to `fd` in one write call, so that lines from several threads
// never mix. Never fails: a line the descriptor refuses is lost.
void writeLogLine(int fd, std::string_view line);

// A logger over an injected clock, zone and sink. The free functions above use one over the
// system clock, the current zone (read per line) and standard error.
class ConsoleLogger {
 public:
  using ZoneSource = std::function<platform::TimeZone()>;
  using Sink = std::function<void(std::string_view line)>;

  ConsoleLogger(const platform::WallClock& clock, ZoneSource zone, Sink sink)
      : clock_(clock), zone_(std::move(zone)), sink_(std::move(sink)) {}

  // `error` is written on ERROR lines only.
  void log(LogLevel level, std::string_view tag, std::string_view message,
           const std::optional<LoggedError>& error = std::nullopt) const;

 private:
  const platform::WallClock& clock_;
  ZoneSource zone_;
  Sink sink_;
};

}  // namespace lumar
