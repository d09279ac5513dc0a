/*
 * Checks the text of log lines, their time stamps, and how they reach a file descriptor. Format
 * tests run a ConsoleLogger on a manual clock, a zone function and a sink that collects lines, so
 * the output is exact. The last tests send real output through a pipe, first from several threads
 * with writeLogLine, then from the free functions with standard error redirected. There the order
 * of closing descriptors, joining and reading matters, because a reader sees the end only once no
 * write end is open.
 */
#include "shared/lumar/log.hpp"

#include <date/date.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/errors.hpp"

namespace lumar::log_test {
namespace {

using namespace std::chrono;
using platform::Instant;

// Adds the time of day to midnight UTC; a zone comes in only when the stamp is formatted.
Instant at(date::sys_days day, milliseconds timeOfDay) { return Instant{day + timeOfDay}; }

platform::TimeZone zone(const char* name) { return platform::TimeZone::of(name); }

// A logger whose lines land in a vector. The lambdas capture this, so the object must stay where
// it was built; in return, a test can assign zone later and the next line uses it.
struct CapturingLogger {
  // Single-digit minutes, seconds and milliseconds make missing zero padding visible:
  // 14:03:07.009.
  platform::ManualWallClock clock{at(date::year{2024} / 3 / 5, 14h + 3min + 7s + 9ms)};
  platform::TimeZone zone = platform::TimeZone::utc();
  std::vector<std::string> lines;
  ConsoleLogger logger{clock, [this] { return zone; }, [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST(ConsoleLog, LineFormats) {
  struct Case {
    LogLevel level;
    std::string tag;
    std::string message;
    // Two levels of absence: nullopt means no error was given and adds nothing, while a
    // LoggedError without a message adds " - null".
    std::optional<LoggedError> error;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {LogLevel::DEBUG, "Repo", "loaded", std::nullopt, "14:03:07.009 [DEBUG] [Repo] loaded"},
      {LogLevel::INFO, "Repo", "loaded", std::nullopt, "14:03:07.009 [INFO] [Repo] loaded"},
      {LogLevel::WARNING, "Repo", "slow", std::nullopt, "14:03:07.009 [WARNING] [Repo] slow"},
      {LogLevel::ERROR, "Repo", "failed", std::nullopt, "14:03:07.009 [ERROR] [Repo] failed"},
      {LogLevel::ERROR, "Repo", "failed", LoggedError{"disk full"}, "14:03:07.009 [ERROR] [Repo] failed - disk full"},
      {LogLevel::ERROR, "Repo", "failed", LoggedError{std::nullopt}, "14:03:07.009 [ERROR] [Repo] failed - null"},
      // Only error lines carry the error.
      {LogLevel::INFO, "Repo", "x", LoggedError{"ignored"}, "14:03:07.009 [INFO] [Repo] x"},
      {LogLevel::INFO, "", "", std::nullopt, "14:03:07.009 [INFO] [] "},
      {LogLevel::INFO, " t ", "%d %s %n {}", std::nullopt, "14:03:07.009 [INFO] [ t ] %d %s %n {}"},
      {LogLevel::WARNING, "T", "two\nlines", std::nullopt, "14:03:07.009 [WARNING] [T] two\nlines"},
  };
  for (const auto& c : cases) {
    // A new logger for each case, so exactly one line is expected. That includes the message with
    // a newline, which must reach the sink in one call.
    CapturingLogger log;
    log.logger.log(c.level, c.tag, c.message, c.error);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], c.expected);
  }
}

TEST(ConsoleLog, ErrorMessagesOfExceptions) {
  EXPECT_EQ(LoggedError::of(std::runtime_error("boom")).message, "boom");
  // An error built without a text has no message, unlike IllegalStateError, which brings its own
  // default. A thrown int is no exception object, so it has no message either.
  EXPECT_EQ(LoggedError::of(platform::Error()).message, std::nullopt);
  EXPECT_EQ(LoggedError::of(std::make_exception_ptr(platform::IllegalStateError())).message, "Check failed.");
  EXPECT_EQ(LoggedError::of(std::make_exception_ptr(42)).message, std::nullopt);
}

TEST(ConsoleLog, TimeStampFollowsTheZoneAndPadsEveryField) {
  const auto day = date::sys_days(date::year{2024} / 3 / 5);
  struct Case {
    Instant instant;
    const char* zone;
    std::string expected;
  };
  // The stamp drops the date: 10:01 UTC plus 14 hours is 24:01, printed as 00:01, and 04:30 minus
  // 5 hours is 23:30 of the day before. One millisecond before the epoch must round down to the
  // previous day; cutting toward zero would leave a negative time of day.
  const std::vector<Case> cases = {
      {at(day, 0ms), "UTC", "00:00:00.000"},
      {at(day, 5ms), "UTC", "00:00:00.005"},
      {at(day, 23h + 59min + 59s + 999ms), "UTC", "23:59:59.999"},
      {at(day, 9h + 5min + 3s + 40ms), "UTC", "09:05:03.040"},
      // Kiritimati is 14 hours ahead, New York 5 hours behind in March before DST.
      {at(day, 10h + 1min), "Pacific/Kiritimati", "00:01:00.000"},
      {at(day, 4h + 30min), "America/New_York", "23:30:00.000"},
      {at(day, 12h), "Asia/Kolkata", "17:30:00.000"},
      // Before the epoch.
      {Instant{milliseconds{-1}}, "UTC", "23:59:59.999"},
  };
  for (const auto& c : cases) EXPECT_EQ(logTimeStamp(c.instant, zone(c.zone)), c.expected) << c.zone;
}

TEST(ConsoleLog, ZoneIsReadForEveryLine) {
  CapturingLogger log;
  log.logger.log(LogLevel::INFO, "T", "a");
  log.zone = log_test::zone("Asia/Tokyo");
  log.logger.log(LogLevel::INFO, "T", "b");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].substr(0, 12), "14:03:07.009");
  // Tokyo is 9 hours ahead of UTC, so 14:03 becomes 23:03. The stamp takes 12 characters.
  EXPECT_EQ(log.lines[1].substr(0, 12), "23:03:07.009");
}

TEST(ConsoleLog, FailingSinkOrZoneNeverReachesTheCaller) {
  platform::ManualWallClock clock;
  std::vector<std::string> lines;
  ConsoleLogger noZone(clock, []() -> platform::TimeZone { throw std::runtime_error("no zone"); },
                       [&](std::string_view line) { lines.emplace_back(line); });
  // A zone that cannot be read must not cost the line; it still comes out, stamped 00:00:00.000.
  noZone.log(LogLevel::INFO, "T", "m");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "00:00:00.000 [INFO] [T] m");

  ConsoleLogger badSink(clock, platform::TimeZone::utc,
                        [](std::string_view) { throw std::runtime_error("closed"); });
  // With the sink failing, the line is lost, but logging must not break the code that logs.
  EXPECT_NO_THROW(badSink.log(LogLevel::ERROR, "T", "m", LoggedError{"x"}));
}

// Owns both ends of a pipe. closeWrite sets its descriptor to -1, so a test can close that end
// early and the destructor does not close the number again, which might by then belong to another
// file.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    closeWrite();
    ::close(fds_[0]);
  }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  void closeWrite() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Collects data until read reports the end or an error. The end comes only when every copy of
  // the write end is closed, so on an open pipe this blocks.
  std::string readAll() {
    std::string out;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(ConsoleLogThreads, LinesFromManyThreadsArriveWhole) {
  Pipe pipe;
  std::string received;
  // The reader has to run alongside the writers: 800 lines of about 117 bytes are some 94 KB, more
  // than the 64 KB a Linux pipe holds by default, so unread output would block them.
  std::thread reader([&] { received = pipe.readAll(); });
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop changes it while the threads run.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        writeLogLine(pipe.writeEnd(), "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                          std::string(100, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& w : writers) w.join();
  // Close after the last writer and before joining the reader: closed earlier, writes would fail;
  // closed later, the reader would never see the end.
  pipe.closeWrite();
  reader.join();

  // The lines are all different, so a set of 800 means none was lost, and torn or mixed lines fail
  // the lookup below.
  std::set<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.insert(received.substr(start, end - start));
  }
  // start sits just past the last newline, so equality rules out an unfinished line at the end.
  EXPECT_EQ(start, received.size());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_TRUE(lines.count("thread " + std::to_string(t) + " line " + std::to_string(i) +
                              std::string(100, static_cast<char>('a' + t))));
    }
  }
}

TEST(ConsoleLog, FreeFunctionsWriteOneLineToStandardError) {
  Pipe pipe;
  // Keeps the real standard error for restoring. The check comes before the redirection, so
  // stopping there leaves the stream untouched.
  int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(pipe.writeEnd(), STDERR_FILENO);
  // Percent signs must come out literally; the message is never a format string.
  logInfo("Tag", "100%d %s");
  logError("Tag", "failed", std::runtime_error("boom"));
  logError("Tag", "no message", std::make_exception_ptr(platform::Error()));
  logWarning("Tag", "w");
  logDebug("Tag", "d");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // Standard error was a second copy of the write end, so it had to be restored first, or readAll
  // would wait forever. Reading this late works because five short lines fit in the pipe.
  pipe.closeWrite();
  std::string out = pipe.readAll();

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 5u) << out;
  // These functions use the real time, so the stamp is cut off here and only its separators are
  // checked below.
  auto rest = [](const std::string& line) { return line.substr(12); };
  EXPECT_EQ(rest(lines[0]), " [INFO] [Tag] 100%d %s");
  EXPECT_EQ(rest(lines[1]), " [ERROR] [Tag] failed - boom");
  EXPECT_EQ(rest(lines[2]), " [ERROR] [Tag] no message - null");
  EXPECT_EQ(rest(lines[3]), " [WARNING] [Tag] w");
  EXPECT_EQ(rest(lines[4]), " [DEBUG] [Tag] d");
  for (const auto& line : lines) {
    ASSERT_GE(line.size(), 12u);
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[5], ':');
    EXPECT_EQ(line[8], '.');
  }
}

}  // namespace
}  // namespace lumar::log_test
