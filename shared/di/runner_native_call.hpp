#pragma once
// The shared core's only entry into the runner client library: configure it once with its
// folder, then pass one gateway request at a time through its exported C functions. A build
// that talks to the local services first gives it their gateway settings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorla::di {

// The library's exported functions (runner-client/main/vorla_runner_client.h). The
// application binds the real ones; tests replace them.
struct RunnerLibraryFunctions {
  void (*configure)(const char* directory) = nullptr;
  char* (*call)(const char* request, std::uint64_t length) = nullptr;
  void (*free)(char* reply) = nullptr;
  // Every build has it; only builds configured for the local services take the settings.
  char* (*configureGateway)(const char* settings, std::uint64_t length) = nullptr;
};

// Where the runner and the approved-release list are and whom they are trusted from, as the
// local services publish them: https origins, standard base64 of the list anchor and the
// evidence-authority public keys, and the list origin's CA certificates (PEM).
struct RunnerGatewaySettings {
  std::string runnerOrigin;
  std::string listOrigin;
  std::string listAnchor;
  std::string evidenceAuthorityKey;
  std::string listCaPem;
};

// Gives the library `settings` in place of its built-in ones. Must come before the library's
// first call (the start-up does it before the container starts). Throws IllegalArgumentError
// with the library's message, which names the field, when a setting is wrong, and
// IllegalStateError when the library takes no settings now: too late, given before, or a
// build not configured for the local services.
void configureRunnerGateway(const RunnerLibraryFunctions& functions, const RunnerGatewaySettings& settings);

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
