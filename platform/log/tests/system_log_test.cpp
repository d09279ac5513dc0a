#include "platform/log/system_log.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform::system_log_test {
namespace {

TEST(SystemLog, LoggersWriteToTheInstalledSinkAndTheSinkComesBack) {
  auto capture = std::make_shared<CapturingLogSink>();
  {
    ScopedLogSink scoped(capture);
    SystemLogger("sub.system", "Category").error("first");
    SystemLogger("sub.system", "Other").info("second");
  }
  SystemLogger("sub.system", "Category").debug("after the guard");
  EXPECT_EQ(capture->records(), (std::vector<LogRecord>{{"sub.system", "Category", LogLevel::error, "first"},
                                                         {"sub.system", "Other", LogLevel::info, "second"}}));
  EXPECT_NE(logSink(), capture);
}

// Reads what a file descriptor received while `fn` ran with stderr pointed at it.
template <class F>
std::string captureStderr(F&& fn) {
  // A file rather than a pipe: it takes output without a reader at the other end, so `fn` cannot
  // block on a full buffer.
  std::FILE* file = std::tmpfile();
  int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(file), STDERR_FILENO);
  fn();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  // The redirected descriptor shares its offset with `file`, which therefore stands at the end of
  // what was written.
  std::rewind(file);
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// A stand-in journal: a datagram socket at the journal's address, made only where no journal
// runs (and removed again), so that what the library really sends can be read back.
class FakeJournal {
 public:
  bool start() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* dir : {"/run/systemd", "/run/systemd/journal"}) {
      if (!fs::exists(dir)) {
        if (::mkdir(dir, 0755) != 0) return false;
        // Only directories made here are noted, so the destructor leaves those that already
        // existed.
        created_.push_back(dir);
      }
    }
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kJournalSocket);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    bound_ = true;
    // Five seconds, so that a datagram that never comes fails the test instead of hanging it.
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return true;
  }

  // The next datagram holding `marker`; empty after the time-out.
  std::string receiveWith(const std::string& marker) {
    // Other processes may log to this socket while it is bound, so datagrams without the marker
    // are skipped, up to a limit.
    for (int i = 0; i < 100; ++i) {
      char buffer[8192];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) return {};
      std::string datagram(buffer, static_cast<std::size_t>(n));
      if (datagram.find(marker) != std::string::npos) return datagram;
    }
    return {};
  }

  ~FakeJournal() {
    if (fd_ >= 0) ::close(fd_);
    if (bound_) ::unlink(kJournalSocket);
    // Innermost first, as rmdir refuses a directory that still holds another.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::vector<std::string> created_;
};

TEST(JournalLogSink, SendsFieldsLiterallyAndFallsBackToOneStderrLine) {
  if (std::filesystem::exists(kJournalSocket)) GTEST_SKIP() << "a journal runs on this machine";
  JournalLogSink sink;
  const std::string category = "Probe" + std::to_string(::getpid());
  LogRecord record{"test.subsystem", category, LogLevel::error, "value %d %s %n"};

  std::string line = captureStderr([&] { sink.write(record); });
  EXPECT_EQ(line, "test.subsystem [" + category + "] error: value %d %s %n\n");

  FakeJournal journal;
  if (!journal.start()) GTEST_SKIP() << "cannot stand in for the journal here";
  std::string quiet = captureStderr([&] { sink.write(record); });
  // The closing newline ends the field, so a category "Probe12" does not match "Probe123".
  std::string datagram = journal.receiveWith("CATEGORY=" + category + "\n");
  ASSERT_FALSE(datagram.empty());
  EXPECT_NE(datagram.find("MESSAGE=value %d %s %n\n"), std::string::npos) << datagram;
  // LOG_ERR is 3 in syslog's numbering.
  EXPECT_NE(datagram.find("PRIORITY=3\n"), std::string::npos) << datagram;
  EXPECT_NE(datagram.find("SUBSYSTEM=test.subsystem\n"), std::string::npos) << datagram;
  EXPECT_EQ(quiet, "");
}

}  // namespace
}  // namespace platform::system_log_test
