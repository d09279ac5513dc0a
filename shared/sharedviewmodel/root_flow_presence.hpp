#pragma once
// What a screen presented over the main content uses of the root coordinator: the root state,
// to see whether it shows, and the dismissal of its presentation. The container makes it from
// the root coordinator; tests give a state and a recorder of their own.

#include <functional>
#include <memory>
#include <optional>

#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}

namespace vorla::sharedviewmodel {

struct RootFlowPresence {
  platform::StateStream<flowcoordinator::RootState> rootState;
  // Called with the step of the presentation the user dismissed.
  std::function<void(flowcoordinator::RootStep)> dismissed;

  // Over `root`'s state and its onFlowPresentationDismissed; none for a null root.
  static std::optional<RootFlowPresence> of(const std::shared_ptr<flowcoordinator::RootCoordinator>& root);
};

}  // namespace vorla::sharedviewmodel
