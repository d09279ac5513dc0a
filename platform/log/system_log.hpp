#pragma once
// The system log: records of (subsystem, category, level, message) go to the journal, with the
// subsystem and category as their own fields. Where no journal answers, one line goes to stderr
// instead. Tests swap the process's sink for a capturing one.
//
// The message is always data, never a format: "%d" in a message stays "%d".

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view levelName(LogLevel level);

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::info;
  std::string message;
  bool operator==(const LogRecord&) const = default;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called from any thread.
  virtual void write(const LogRecord& record) = 0;
};

// The journal (sd_journal_send): MESSAGE, PRIORITY, SUBSYSTEM and CATEGORY fields. When the
// journal cannot be reached the record becomes one line on stderr.
class JournalLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

// Keeps every record, for tests.
class CapturingLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
  std::vector<LogRecord> records() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// The process's sink: the journal unless replaced. setLogSink(nullptr) restores the journal;
// the previous sink is returned.
std::shared_ptr<LogSink> logSink();
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

// Installs `sink` for the life of the guard, then puts the previous one back.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(std::shared_ptr<LogSink> sink) : previous_(setLogSink(std::move(sink))) {}
  ~ScopedLogSink() { setLogSink(std::move(previous_)); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  std::shared_ptr<LogSink> previous_;
};

// A named writer of records; cheap to make, one per use is fine.
class SystemLogger {
 public:
  SystemLogger(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  void log(LogLevel level, std::string message) const;
  void debug(std::string message) const { log(LogLevel::debug, std::move(message)); }
  void info(std::string message) const { log(LogLevel::info, std::move(message)); }
  void notice(std::string message) const { log(LogLevel::notice, std::move(message)); }
  void error(std::string message) const { log(LogLevel::error, std::move(message)); }
  void fault(std::string message) const { log(LogLevel::fault, std::move(message)); }

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace platform
