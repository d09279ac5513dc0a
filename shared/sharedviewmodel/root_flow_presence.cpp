/*
 * Gives a presented screen the root state and a dismissal callback that does not keep the
 * coordinator alive.
 */
#include "shared/sharedviewmodel/root_flow_presence.hpp"

#include "shared/flowcoordinator/root/root_coordinator.hpp"

namespace vorla::sharedviewmodel {

std::optional<RootFlowPresence> RootFlowPresence::of(const std::shared_ptr<flowcoordinator::RootCoordinator>& root) {
  if (!root) return std::nullopt;
  // Once the coordinator is gone, `lock` gives null and a dismissal does nothing.
  std::weak_ptr<flowcoordinator::RootCoordinator> weak = root;
  return RootFlowPresence{root->rootState(), [weak](flowcoordinator::RootStep step) {
                            if (auto held = weak.lock()) held->onFlowPresentationDismissed(step);
                          }};
}

}  // namespace vorla::sharedviewmodel
