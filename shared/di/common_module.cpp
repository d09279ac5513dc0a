#include "shared/di/common_module.hpp"

#include "platform/async/operators.hpp"
#include "shared/di/network_module.hpp"
#include "shared/di/runner_module.hpp"

namespace vorla::di {

namespace {

using flowcoordinator::RootStep;

// The file's values, made together on first use of any of them, in this order.
struct FileValues {
  std::shared_ptr<platform::Module> module;
  std::vector<RootStep> readySteps;
  std::vector<RootStep> presentedSteps;
};

const FileValues& fileValues() {
  static const FileValues values = [] {
    FileValues v;
    v.module = platform::Module::create();
    // Included modules load from the end of this list: the network module, then the runner.
    v.module->includes(runnerModule());
    v.module->includes(networkModule());
    v.readySteps = {RootStep::MAIN, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW, RootStep::SETTINGS_FLOW};
    v.presentedSteps = {RootStep::MAIN, RootStep::SETTINGS_FLOW, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW,
                        RootStep::LOGIN_FLOW};
    return v;
  }();
  return values;
}

std::optional<std::string> readyAccountId(const account::AccountAccessStatePtr& state) {
  if (!state) return std::nullopt;
  if (const auto* ready = std::get_if<model::account_access::SpaceReady>(state.get())) return ready->accountId;
  return std::nullopt;
}

// Cancels the stream's scope and waits for its collector when the owner is released.
struct ScopeOwner {
  explicit ScopeOwner(platform::Scope scope) : scope(std::move(scope)) {}
  ~ScopeOwner() {
    scope.cancel();
    scope.job()->joinNonCancellable();
  }
  platform::Scope scope;
};

}  // namespace

const std::shared_ptr<platform::Module>& commonModule() { return fileValues().module; }
const std::vector<RootStep>& notesReadySteps() { return fileValues().readySteps; }
const std::vector<RootStep>& notesPresentedSteps() { return fileValues().presentedSteps; }

AccountReadyStream accountReady(const std::shared_ptr<account::IAccountAccessRepo>& access) {
  fileValues();
  auto states = access->state();
  auto owner = std::make_shared<ScopeOwner>(
      platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher()));
  auto ids = platform::distinct(platform::map(states.asFlow(), readyAccountId));
  auto stream = platform::stateIn(std::move(ids), owner->scope, readyAccountId(states.value()));
  return AccountReadyStream{std::move(stream), std::move(owner)};
}

}  // namespace vorla::di
