#include "app/bridge/shared_state_stream.hpp"

#include "platform/log/system_log.hpp"

namespace vorla::app {

void logSharedStateObservationFailure(std::exception_ptr) {
  // A new logger for each line; nothing of the error goes into the log.
  platform::SystemLogger("ai.vorlaapp.vorla", "FlowObservation").error("Shared state observation failed");
}

}  // namespace vorla::app
