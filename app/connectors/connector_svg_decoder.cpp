/*
 * Feeds SVG bytes to a child process over a socket, collects what it prints through a pipe, and
 * accepts the result only after a clean exit and a PNG signature. Calls queue on a mutex, so one
 * child runs at a time. A single poll loop serves writing, reading, the exit, the time limit and
 * cancellation, so a full pipe in one direction cannot stall the other. However the loop ends, the
 * child is reaped before the result is judged.
 */
#include "app/connectors/connector_svg_decoder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/core/app_paths.hpp"

namespace vorla::app {
namespace {

// A PNG is far smaller than this; more output is not a logo.
constexpr std::size_t kMaxOutput = 4 * 1024 * 1024;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Owns one descriptor and closes it when destroyed; -1 means none. A move leaves -1 behind, so no
// descriptor is closed twice.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Makes an eventfd readable. Nothing here reads it back, so it stays readable and a signal sent
// before the poll begins is not lost.
void signal(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(fd, &one, sizeof one);
}

struct Spawned {
  pid_t pid = -1;
  Fd input;   // our end of the program's standard input (a socket, so a write never raises SIGPIPE)
  Fd output;  // our end of its standard output
};

std::optional<Spawned> spawn(const std::filesystem::path& program) {
  int inPair[2];
  // All descriptors made here are close-on-exec; the dup2 copies below are not, so the child keeps
  // just its three standard streams.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) return std::nullopt;
  Fd inOurs(inPair[0]), inTheirs(inPair[1]);
  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::nullopt;
  Fd outOurs(outPipe[0]), outTheirs(outPipe[1]);
  Fd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (devNull.fd < 0) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inTheirs.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outTheirs.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, devNull.fd, STDERR_FILENO);
  // File actions run in the order added, so this must follow the dup2 calls. It also closes
  // descriptors that other code opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked mask and ignored signals would survive the exec, so the child gets an empty mask and
  // default handling.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::nullopt;

  Spawned spawned;
  spawned.pid = pid;
  // Our ends move into the result, and the child's ends close here on return. If this process kept
  // the pipe's write end, reading would never reach end of file.
  std::swap(spawned.input.fd, inOurs.fd);
  std::swap(spawned.output.fd, outOurs.fd);
  ::fcntl(spawned.input.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(spawned.output.fd, F_SETFL, O_NONBLOCK);
  return std::optional<Spawned>(std::move(spawned));
}

// A pidfd turns readable when the process exits, which lets poll wait for it. On failure this is
// -1 and the loop falls back to the end of output.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Reaps the program; true when it exited with status 0.
bool reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ConnectorSVGDecoder::ConnectorSVGDecoder(std::filesystem::path program, std::shared_ptr<platform::TimerClock> clock)
    : program_(std::move(program)), clock_(std::move(clock)) {}

std::filesystem::path ConnectorSVGDecoder::defaultProgram() {
  return platform::executableFolder().value_or(std::filesystem::path(".")) / "vorla-svg-raster";
}

std::optional<std::string> ConnectorSVGDecoder::queuedPNG(const std::string& svg) {
  return mutex_.withLock([&] { return convert(svg); });
}

std::optional<std::string> ConnectorSVGDecoder::convert(const std::string& svg) {
  // Woken by the time limit (on an injected clock) and by the caller's cancellation.
  auto wake = std::make_shared<Fd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake->fd < 0) return std::nullopt;
  // The hook goes in before the program starts, and a cancellation that came earlier (a job
  // no longer active takes no hook) wakes the wait at once: neither waits out the time limit.
  auto job = platform::currentJob();
  // The hook shares ownership of the eventfd, so a hook that runs late still writes to an open
  // descriptor and not to a reused number.
  const std::uint64_t hook = job ? job->addCancelHook([wake] { signal(wake->fd); }) : 0;
  struct HookRemoval {
    const std::shared_ptr<platform::Job>& job;
    std::uint64_t hook;
    ~HookRemoval() {
      // Runs on every return and also when ensureActive throws.
      if (job) job->removeCancelHook(hook);
    }
  } removal{job, hook};
  if (job && !job->isActive()) signal(wake->fd);
  platform::ensureActive();
  auto spawned = spawn(program_);
  if (!spawned) return std::nullopt;
  Fd exited(openPidFd(spawned->pid));

  Fd bootTimer;
  std::uint64_t timer = 0;
  if (clock_) {
    timer = clock_->schedule(clock_->now() + kTimeLimit, [wake] { signal(wake->fd); });
  } else {
    bootTimer.fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec limit{};
    limit.it_value.tv_sec = kTimeLimit.count();
    if (bootTimer.fd >= 0) ::timerfd_settime(bootTimer.fd, 0, &limit, nullptr);
  }
  std::size_t written = 0;
  std::string output;
  bool outputOpen = true, running = true, stopped = false, tooLong = false;
  // With nothing to send, the input closes at once so that the program sees its end.
  if (svg.empty()) spawned->input.reset();
  // Both ends are awaited: a program can exit with output still in the pipe, or close its output
  // and keep running.
  while (outputOpen || running) {
    std::vector<pollfd> fds;
    // The order matters: the wake is entry 0 and the boot timer, if there is one, entry 1. The
    // check after the poll relies on it.
    fds.push_back({wake->fd, POLLIN, 0});
    if (bootTimer.fd >= 0) fds.push_back({bootTimer.fd, POLLIN, 0});
    const std::size_t first = fds.size();
    if (spawned->input.fd >= 0) fds.push_back({spawned->input.fd, POLLOUT, 0});
    if (outputOpen) fds.push_back({spawned->output.fd, POLLIN, 0});
    if (running && exited.fd >= 0) fds.push_back({exited.fd, POLLIN, 0});
    if (exited.fd < 0 && !outputOpen) break;  // no pidfd: the reap below waits
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      stopped = true;
      break;
    }
    if (fds[0].revents || (bootTimer.fd >= 0 && fds[1].revents)) {
      stopped = true;
      break;
    }
    for (std::size_t i = first; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == spawned->input.fd) {
        // A send may take only part. If 65536 of 100000 bytes go, the next one starts at 65536
        // with 34464 left. Closing the input afterwards tells the program that the SVG is
        // complete; a hard error closes it too, but the output is still read.
        ssize_t put = ::send(spawned->input.fd, svg.data() + written, svg.size() - written, MSG_NOSIGNAL);
        if (put > 0) written += static_cast<std::size_t>(put);
        if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == svg.size()) spawned->input.reset();
      } else if (fds[i].fd == spawned->output.fd) {
        char buffer[65536];
        ssize_t got = ::read(spawned->output.fd, buffer, sizeof buffer);
        if (got > 0) {
          output.append(buffer, static_cast<std::size_t>(got));
          // Tested after each read, so the output passes the limit by at most one buffer.
          if (output.size() > kMaxOutput) tooLong = true;
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          outputOpen = false;
        }
      } else if (fds[i].fd == exited.fd) {
        running = false;
      }
    }
    if (tooLong) {
      stopped = true;
      break;
    }
  }
  // The reap waits without a time limit, so a program that is still running must be killed first.
  // Its pid cannot be reused before the reap.
  if (stopped) ::kill(spawned->pid, SIGKILL);
  const bool succeeded = reap(spawned->pid);
  if (clock_) clock_->cancelTimer(timer);
  // Cancellation is thrown only now, once the program is gone, so the next conversion never
  // overlaps it.
  platform::ensureActive();
  if (stopped || !succeeded || output.size() < 8 || output.compare(0, 8, kPngSignature, 8) != 0) {
    return std::nullopt;
  }
  return output;
}

}  // namespace vorla::app
