/*
 * Carries text requests to the runner library's C functions and brings the replies back as owned
 * strings. A request runs as a task on a process-wide scope, which sets the library's folder once
 * before the first call, while the requester waits for the task. The two share an Exchange, whose
 * mutex decides who disposes of the reply when the wait is cancelled. configureRunnerGateway() is
 * separate and runs directly on its caller's thread, turning the library's JSON answer into a
 * plain return or an exception. The remaining functions choose the data folder and wrap a caller
 * for its users.
 */
#include "shared/di/runner_native_call.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/async/scope.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/errors.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::di {

namespace {

// What one call leaves behind for its caller; wiped when nobody takes it.
struct Exchange {
  // Guards both fields below. The task and a cancelled requester each lock it once, and whichever
  // comes second sees what the first left.
  std::mutex mutex;
  std::optional<std::string> reply;
  bool abandoned = false;
};

const platform::Scope& callScope() {
  // Outlives every call: the library call of an abandoned caller still finishes here.
  static const platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor,
                                                               platform::Dispatchers::io());
  return scope;
}

}  // namespace

RunnerNativeCaller::RunnerNativeCaller(RunnerLibraryFunctions functions,
                                       std::function<std::optional<std::filesystem::path>()> applicationData)
    : functions_(functions), applicationData_(std::move(applicationData)) {}

void RunnerNativeCaller::configureOnce() {
  // Held for the whole configure call: no request reaches the library before its folder is set.
  std::lock_guard lock(configureMutex_);
  if (configured_) return;
  // Set before the attempt, so there is just one: a missing folder or an exception below is not
  // retried by later requests.
  configured_ = true;
  // An empty std::function would throw when called, so it counts as having no folder.
  auto data = applicationData_ ? applicationData_() : std::nullopt;
  if (!data) return;
  // A data folder of /home/u/data gives /home/u/data/VorlaRunnerClient. The string lives only
  // until this method returns.
  const std::string folder = data->string() + "/VorlaRunnerClient";
  functions_.configure(folder.c_str());
}

std::string RunnerNativeCaller::operator()(const std::string& request) {
  auto exchange = std::make_shared<Exchange>();
  // The task holds the caller object, the exchange and its own copy of the request, since a
  // cancelled requester may have destroyed its string before the library reads it.
  auto deferred = callScope().async([self = shared_from_this(), exchange, request] {
    self->configureOnce();
    const auto& functions_ = self->functions_;
    // std::string keeps its bytes NUL-terminated; the length excludes the NUL.
    char* raw = functions_.call(request.c_str(), static_cast<std::uint64_t>(request.size()));
    std::string text;
    if (raw == nullptr) {
      // A null reply becomes an error object, so the requester receives JSON text in this case
      // too.
      text = R"({"error":"untrusted"})";
    } else {
      text = platform::toValidUtf8(std::string_view(raw, std::strlen(raw)));
      // The memory belongs to the library and goes back through its own free function, after the
      // text has been copied out.
      functions_.free(raw);
    }
    std::lock_guard lock(exchange->mutex);
    if (exchange->abandoned) {
      platform::wipe(text);
    } else {
      exchange->reply = std::move(text);
    }
  });
  try {
    deferred.await();
  } catch (const platform::CancellationError&) {
    // Two orders are possible. If the task has already stored its reply, it is wiped here; if not,
    // the task later finds `abandoned` set and wipes its text itself.
    std::lock_guard lock(exchange->mutex);
    exchange->abandoned = true;
    if (exchange->reply) platform::wipe(*exchange->reply);
    throw;
  }
  std::lock_guard lock(exchange->mutex);
  // A normal return from await means the task has finished, and only the cancelled path sets
  // `abandoned`, so the reply is present.
  return std::move(*exchange->reply);
}

void configureRunnerGateway(const RunnerLibraryFunctions& functions, const RunnerGatewaySettings& settings) {
  // The free function is required too, because the answer has to be given back after parsing.
  if (functions.configureGateway == nullptr || functions.free == nullptr)
    throw platform::IllegalStateError("the runner library takes no gateway settings here");
  // The replace handler puts a substitute character in place of invalid UTF-8, where dump would
  // otherwise throw.
  const std::string text = nlohmann::json{{"runner_origin", settings.runnerOrigin},
                                          {"list_origin", settings.listOrigin},
                                          {"list_anchor", settings.listAnchor},
                                          {"evidence_authority_key", settings.evidenceAuthorityKey},
                                          {"list_ca_pem", settings.listCaPem}}
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  char* raw = functions.configureGateway(text.c_str(), static_cast<std::uint64_t>(text.size()));
  // Starts as discarded, which is not an object, so a null answer ends in an exception like
  // malformed JSON does.
  nlohmann::json reply = nlohmann::json::value_t::discarded;
  if (raw != nullptr) {
    reply = nlohmann::json::parse(platform::toValidUtf8(std::string_view(raw, std::strlen(raw))), nullptr, false);
    functions.free(raw);
  }
  // Only an empty object, {}, means success.
  if (reply.is_object() && reply.empty()) return;
  const auto field = [&](const char* key) {
    auto found = reply.is_object() ? reply.find(key) : reply.end();
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::string error = field("error");
  std::string message = field("message");
  // An answer of {"error":"late"} without a message gives "the runner library did not take the
  // gateway settings (late)".
  if (message.empty()) message = "the runner library did not take the gateway settings" + (error.empty() ? "" : " (" + error + ")");
  if (error == "settings") throw platform::IllegalArgumentError("Runner gateway settings: " + message);
  throw platform::IllegalStateError("Runner gateway settings: " + message);
}

std::function<std::string(const std::string&)> runnerNativeCall(std::shared_ptr<RunnerNativeCaller> caller) {
  return [caller = std::move(caller)](const std::string& request) { return (*caller)(request); };
}

std::optional<std::filesystem::path> runnerLibraryDataHome() {
  auto isSet = [](const std::string& variable) {
    const char* value = std::getenv(variable.c_str());
    return value != nullptr && *value != '\0';
  };
  std::string prefix = platform::applicationName();
  for (auto& c : prefix) {
    // An application name of my-app turns into MY_APP, so the variable tested is MY_APP_DATA_HOME.
    // The casts matter because the character functions are undefined for negative values.
    c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  }
  if (!isSet(prefix + "_DATA_HOME") && !isSet("XDG_DATA_HOME") && !isSet("HOME")) return std::nullopt;
  return platform::applicationDataHome();
}

std::shared_ptr<RunnerNativeCaller> dataHomeRunnerNativeCaller(RunnerLibraryFunctions functions) {
  // Passes the function itself, so the environment is read at the first request, not here.
  return std::make_shared<RunnerNativeCaller>(functions, runnerLibraryDataHome);
}

}  // namespace vorla::di
