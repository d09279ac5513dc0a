#pragma once
// The shared core's only entry into the runner client library: configure it once with its
// folder, then pass one gateway request at a time through its exported C functions.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorla::di {

// The library's three exported functions (runner-client/main/vorla_runner_client.h). The
// application binds the real ones; tests replace them.
struct RunnerLibraryFunctions {
  void (*configure)(const char* directory) = nullptr;
  char* (*call)(const char* request, std::uint64_t length) = nullptr;
  void (*free)(char* reply) = nullptr;
};

// Text in, text out, as the verified runner transport's native call. Every call runs on the IO
// pool; the caller waits cancellably: a library call cannot be interrupted, so a cancelled
// caller gets CancellationError at once and the late reply is freed and its copy wiped.
class RunnerNativeCaller : public std::enable_shared_from_this<RunnerNativeCaller> {
 public:
  // `applicationData` gives the application's data folder, or none; the library's folder is
  // it followed by "/VorlaRunnerClient". Asked once, on the first call.
  RunnerNativeCaller(RunnerLibraryFunctions functions,
                     std::function<std::optional<std::filesystem::path>()> applicationData);

  // Must be owned by a shared_ptr: an abandoned call keeps the caller alive until it ends.
  std::string operator()(const std::string& request);

 private:
  void configureOnce();

  RunnerLibraryFunctions functions_;
  std::function<std::optional<std::filesystem::path>()> applicationData_;
  std::mutex configureMutex_;
  bool configured_ = false;
};

// Where the library's folder goes on this machine: the application's data home, or none when
// no base directory is known (no override, XDG_DATA_HOME or HOME); the library then stays
// unconfigured and calls proceed.
std::optional<std::filesystem::path> runnerLibraryDataHome();

// A caller over `functions` whose library folder is in runnerLibraryDataHome().
std::shared_ptr<RunnerNativeCaller> dataHomeRunnerNativeCaller(RunnerLibraryFunctions functions);

// A native call over a shared caller, for the transport.
std::function<std::string(const std::string&)> runnerNativeCall(std::shared_ptr<RunnerNativeCaller> caller);

}  // namespace vorla::di
