#include "platform/dbus/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/errors.hpp"

extern char** environ;

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string configFor(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <listen>unix:path=" + socket + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Reads the daemon's first line (its address) within a bound.
std::string readAddress(int fd) {
  std::string line;
  char buffer[256];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, 10'000);
    if (polled <= 0) throw IoError("The private bus daemon did not say where it listens");
    const auto count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw IoError("The private bus daemon ended before saying where it listens");
    line.append(buffer, static_cast<std::size_t>(count));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
}

}  // namespace

PrivateBusDaemon::PrivateBusDaemon(const char* addressVariable) : variable_(addressVariable) {
  std::string pattern = (fs::temp_directory_path() / "private-bus-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw IoError("Cannot make a folder for the private bus");
  folder_ = pattern;
  const auto config = folder_ + "/bus.conf";
  std::ofstream(config) << configFor(folder_ + "/socket");

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw IoError("Cannot make a pipe for the private bus");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon writes its address to descriptor 3.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  const std::string configArgument = "--config-file=" + config;
  std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                          const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                          const_cast<char*>("--print-address=3"), nullptr};
  const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    fs::remove_all(folder_);
    throw IoError("Cannot start dbus-daemon");
  }
  try {
    address_ = readAddress(pipeFds[0]);
  } catch (...) {
    close(pipeFds[0]);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fs::remove_all(folder_);
    throw;
  }
  close(pipeFds[0]);
  if (const char* previous = std::getenv(variable_)) {
    hadAddress_ = true;
    previousAddress_ = previous;
  }
  setenv(variable_, address_.c_str(), 1);
}

PrivateBusDaemon::~PrivateBusDaemon() {
  if (hadAddress_) {
    setenv(variable_, previousAddress_.c_str(), 1);
  } else {
    unsetenv(variable_);
  }
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace platform
