/*
 * Draws every new identity from the platform's UUID generator, keeping no state.
 */
#include "shared/lumar/flowcoordinator/flow_id.hpp"

#include "platform/bytes/random.hpp"

namespace lumar {

std::string newFlowId() { return platform::randomUuidV4(); }

}  // namespace lumar
