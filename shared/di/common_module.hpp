#pragma once
// The container's main module and the values its definitions share: the ready account's id as
// a state stream, and the root steps in which the notes host is presented or ready.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::di {

// The common module, made once per process: its includes (the runner module, then the network
// module) and then its definitions, registered by the wiring of each group in list order. The
// container loads the includes right after it, from the end of the list: the network module,
// then the runner module.
const std::shared_ptr<platform::Module>& commonModule();
// The root steps in which the notes host is ready: MAIN, CONNECTORS_FLOW, AGENTS_FLOW,
// SETTINGS_FLOW.
const std::vector<flowcoordinator::RootStep>& notesReadySteps();
// The root steps in which the notes host is presented: MAIN, SETTINGS_FLOW, CONNECTORS_FLOW,
// AGENTS_FLOW, LOGIN_FLOW.
const std::vector<flowcoordinator::RootStep>& notesPresentedSteps();

// The ready account's id (none unless SpaceReady), shared eagerly in a scope of its own from
// the state at the call on; repeats are dropped. `scopeOwner` keeps that scope: the calling
// definition hands it to its container (Container::adopt), which cancels and joins it when
// the container is closed.
struct AccountReadyStream {
  platform::StateStream<std::optional<std::string>> accountId;
  std::shared_ptr<void> scopeOwner;
};
AccountReadyStream accountReady(const std::shared_ptr<account::IAccountAccessRepo>& access);

}  // namespace vorla::di
