/*
 * Starts a dbus-daemon in a temporary folder and points one environment variable at it until the
 * object is destroyed. The constructor writes the configuration, forks the daemon, reads its
 * address from a pipe and only then changes the environment; the destructor undoes this. The
 * environment belongs to the whole process, so objects on the same variable must end in reverse
 * order of their creation, and no other thread should use the environment during either step.
 */
#include "platform/dbus/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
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

// The program's path along PATH, or empty when it is not installed.
std::string findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    // Without a colon, substr takes all that is left and the loop ends: "/usr/bin:/bin" yields
    // "/usr/bin", then "/bin".
    const auto colon = rest.find(':');
    const auto folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (folder.empty()) continue;
    auto candidate = std::string(folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Reads the daemon's first line (its address) within a bound.
std::string readAddress(int fd) {
  std::string line;
  char buffer[256];
  // One read may bring only part of the line, so pieces are gathered until the newline. The ten
  // seconds apply to each wait, not to the whole line.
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
  // mkdtemp replaces the X's in place, hence the writable string.
  std::string pattern = (fs::temp_directory_path() / "private-bus-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw IoError("Cannot make a folder for the private bus");
  folder_ = pattern;
  const auto config = folder_ + "/bus.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // daemon opens it.
  std::ofstream(config) << configFor(folder_ + "/socket");

  const std::string daemon = findProgram("dbus-daemon");
  if (daemon.empty()) {
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // by hand.
    fs::remove_all(folder_);
    throw IoError("Cannot start dbus-daemon");
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw IoError("Cannot make a pipe for the private bus");
  const std::string configArgument = "--config-file=" + config;
  // Prepared before the fork because allocating in the child is not safe when other threads exist.
  // The pointers refer to configArgument, which must live until execve.
  std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                          const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                          const_cast<char*>("--print-address=3"), nullptr};
  // Lets the child notice a parent that died before the death signal was set up. Linux ties that
  // signal to the forking thread, so that thread must outlive the daemon.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec. The daemon ends with the test that started
    // it, even one that dies: left running it would keep the test's output open, and whatever
    // waits for that output would wait for ever.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // The daemon writes its address to descriptor 3.
    if (pipeFds[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(pipeFds[1], 3) != 3) _exit(127);
    execve(daemon.c_str(), argv.data(), environ);
    // Skips the exit handlers and buffered output that the child inherited from its parent.
    _exit(127);
  }
  // While this copy stayed open, a daemon that died early would never show as end of file in
  // readAddress().
  close(pipeFds[1]);
  if (pid_ < 0) {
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
  // Copied, since setenv may invalidate the pointer; the flag tells an unset variable from an
  // empty one.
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
  // Reaps the daemon, so it has really ended before its folder goes.
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace platform
