/*
 * Gives modules their background scopes, which end with the graph, with the container that adopted
 * them or with the last holder of a keeper, and small readers for account access and time.
 */
#include "shared/di/wiring_support.hpp"

#include <variant>

#include "platform/async/dispatcher.hpp"
#include "platform/time/clock.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::di {

namespace {

struct ScopeKeeper {
  explicit ScopeKeeper(platform::Scope scope) : scope(std::move(scope)) {}
  // Cancelling comes first, since the join would otherwise wait for tasks that run until
  // cancelled. The join blocks, so the last release must not come from one of the scope's own
  // tasks.
  ~ScopeKeeper() {
    scope.cancel();
    scope.job()->joinNonCancellable();
  }
  platform::Scope scope;
};

}  // namespace

platform::Scope graphScope(platform::Container& c) { return c.get<GraphScopes>()->next(); }

platform::Scope newSupervisorScope() {
  return platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher());
}

std::shared_ptr<void> scopeKeeper(platform::Scope scope) { return std::make_shared<ScopeKeeper>(std::move(scope)); }

void adoptScope(platform::Container& c, platform::Scope scope) { c.adopt(scopeKeeper(std::move(scope))); }

AccessStates accessStates(platform::Container& c) { return c.get<account::IAccountAccessRepo>()->state(); }

std::optional<std::string> readyAccountId(const account::AccountAccessStatePtr& state) {
  if (!state) return std::nullopt;
  if (const auto* ready = std::get_if<model::account_access::SpaceReady>(state.get())) return ready->accountId;
  return std::nullopt;
}

// count() drops the unit, so this relies on the clock's time points being in milliseconds.
std::int64_t wallNowMillis() { return platform::systemWallClock().now().time_since_epoch().count(); }

}  // namespace vorla::di
