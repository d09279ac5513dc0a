// The verified runner transport with its guarded native call, the app-version gate, the
// objects built over the transport, and the secure chain that observes it.
#include <mutex>

#include "platform/async/operators.hpp"
#include "platform/backend/backend_client.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/trust/release_proofs.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::di {

namespace {

// The process's native caller over the bound library functions.
struct BoundLibrary {
  std::mutex mutex;
  std::shared_ptr<RunnerNativeCaller> caller;
};

BoundLibrary& boundLibrary() {
  static platform::ProcessStatic<BoundLibrary> bound;
  return *bound;
}

std::shared_ptr<RunnerNativeCaller> boundCaller() {
  BoundLibrary& bound = boundLibrary();
  std::lock_guard lock(bound.mutex);
  if (!bound.caller) throw platform::IllegalStateError("The runner library is not bound.");
  return bound.caller;
}

}  // namespace

void bindRunnerLibrary(const RunnerLibraryFunctions& functions) {
  BoundLibrary& bound = boundLibrary();
  std::lock_guard lock(bound.mutex);
  bound.caller = dataHomeRunnerNativeCaller(functions);
}

namespace runner_wiring {

namespace {

// What an offline simulation answers in place of the library, byte for byte.
constexpr const char* kOfflineReply = R"({"error":"untrusted","stage":"connect"})";

bool isSpaceReady(const account::AccountAccessStatePtr& state) {
  return state && std::holds_alternative<model::account_access::SpaceReady>(*state);
}

}  // namespace

std::shared_ptr<runner::SecureChainRepo> makeSecureChainRepo(Container& c) {
  auto network = c.get<inference::INetworkStatusRepo>();
  // The contact itself counts: the transport reports the host it met to this repository. The host
  // id is read from the host itself, never from the document the runner library keeps.
  auto probe = [container = &c] { container->get<family::IFamilyRunnerConnection>()->hostId(); };
  platform::Flow<bool> keysReady = platform::map(accessStates(c).asFlow(), isSpaceReady);
  platform::Scope scope = childScope(c);
  auto inference = [container = &c] {
    return runner::readInferenceProof(
        [container] { return container->get<runner::RunnerClient>()->inference(); },
        [container](const runner::RunnerRouterReport& report) {
          return container->get<runner::VerifiedRunnerTransport>()->routerCheck(report);
        });
  };
  auto hostRelease = [container = &c]() -> std::optional<runner::HostReleaseProof> {
    const auto release = container->get<runner::VerifiedRunnerTransport>()->hostRelease();
    if (!release) return std::nullopt;
    return runner::HostReleaseProof::ofRelease(*release);
  };
  runner::SecureChainRepo::Inputs inputs{.network = std::move(network),
                                         .probe = std::move(probe),
                                         .keysReady = std::move(keysReady),
                                         .now = {},
                                         .scope = scope,
                                         .inference = std::move(inference),
                                         .hostRelease = std::move(hostRelease)};
  auto repo = std::make_shared<runner::SecureChainRepo>(std::move(inputs));
  followWithDefaults(*c.get<account::IAccountRefresh>(), repo, [](runner::SecureChainRepo& chain) { chain.check(false); });
  // A call to the services left unanswered (a rename, a history load, a list refresh) puts the
  // host's verification in doubt as an unanswered send does: the host is asked at once.
  c.get<platform::BackendClient>()->watchAnswers(runner::SecureChainRepo::ANSWER_WAIT,
                                                 [chain = std::weak_ptr<runner::SecureChainRepo>(repo)] {
                                                   if (auto live = chain.lock()) live->callUnanswered();
                                                 });
  return repo;
}

std::shared_ptr<account::AppVersionGateRepo> makeAppVersionGateRepo(Container& c) {
  const account::InstalledAppVersion installed = desktop::installedAppVersion();
  account::AppMinimumStore store(c.get<platform::SettingsStore>());
  return std::make_shared<account::AppVersionGateRepo>(installed, false, std::move(store));
}

std::shared_ptr<runner::VerifiedRunnerTransport> makeVerifiedRunnerTransport(Container& c) {
  auto network = c.get<inference::INetworkStatusRepo>();
  auto gate = c.get<account::AppVersionGateRepo>();
  // The switch is read anew for every request; offline, the library is neither configured nor
  // called.
  runner::RunnerNativeCall nativeCall = [network](const std::string& request) -> std::string {
    if (network->isSimulatingOffline().value()) return kOfflineReply;
    return runnerNativeCall(boundCaller())(request);
  };
  auto transport = std::make_shared<runner::VerifiedRunnerTransport>(std::move(gate), std::move(nativeCall));
  transport->setTrust(c.get<runner::SecureChainRepo>());
  return transport;
}

std::shared_ptr<family::IFamilyRunnerConnection> makeFamilyRunnerConnection(Container& c) {
  // The runner service's own origin, unless the container was started against another one
  // (the local stand-ins).
  std::string endpoint = serviceSettings(c).runnerOrigin;
  if (endpoint.empty()) endpoint = family::VerifiedFamilyRunnerConnection::HOSTED;
  return std::make_shared<family::VerifiedFamilyRunnerConnection>(
      c.get<runner::VerifiedRunnerTransport>(), c.get<encryption::ICryptoBox>(), std::move(endpoint));
}

std::shared_ptr<runner::RunnerGuardClient> makeRunnerGuardClient(Container& c) {
  return std::make_shared<runner::RunnerGuardClient>(c.get<runner::VerifiedRunnerTransport>(),
                                                     c.get<encryption::ICryptoBox>());
}

}  // namespace runner_wiring

}  // namespace vorla::di
