#include "platform/log/system_log.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "info";
}

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
  }
  return LOG_INFO;
}

void writeStderrLine(const LogRecord& record) {
  std::string line;
  line.reserve(record.subsystem.size() + record.category.size() + record.message.size() + 16);
  line += record.subsystem;
  line += " [";
  line += record.category;
  line += "] ";
  line += levelName(record.level);
  line += ": ";
  line += record.message;
  line += '\n';
  // One write, so that lines of different threads never interleave.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

struct SinkHolder {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink;  // the one installed, if any
  const std::shared_ptr<LogSink> journal = std::make_shared<JournalLogSink>();
};

SinkHolder& sinkHolder() {
  // Never destroyed: exit hooks and the destructors of static objects still log while the
  // process exits, at any point of static destruction, and no order of it puts the sinks last.
  static auto* holder = new SinkHolder{};
  return *holder;
}

}  // namespace

void JournalLogSink::write(const LogRecord& record) {
  // The library reports success when no journal listens at all, so look for its socket first.
  if (::access(kJournalSocket, W_OK) != 0) {
    writeStderrLine(record);
    return;
  }
  // sd_journal_send formats every field printf-style: the texts go through "%s" only.
  int status = sd_journal_send("MESSAGE=%s", record.message.c_str(),                  //
                               "PRIORITY=%i", journalPriority(record.level),          //
                               "SUBSYSTEM=%s", record.subsystem.c_str(),              //
                               "CATEGORY=%s", record.category.c_str(),                //
                               nullptr);
  if (status < 0) writeStderrLine(record);
}

void CapturingLogSink::write(const LogRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> CapturingLogSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void CapturingLogSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

std::shared_ptr<LogSink> logSink() {
  auto& holder = sinkHolder();
  std::lock_guard lock(holder.mutex);
  return holder.sink ? holder.sink : holder.journal;
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
  auto& holder = sinkHolder();
  std::lock_guard lock(holder.mutex);
  auto previous = std::move(holder.sink);
  holder.sink = std::move(sink);
  return previous;
}

void SystemLogger::log(LogLevel level, std::string message) const {
  logSink()->write(LogRecord{subsystem_, category_, level, std::move(message)});
}

}  // namespace platform
