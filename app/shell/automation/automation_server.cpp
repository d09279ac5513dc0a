#include "app/shell/automation/automation_server.hpp"

#include <stdexcept>

namespace vorla::app {

void startAutomationServer(const std::filesystem::path&) {
  throw std::runtime_error("The test driver is not built yet");
}

}  // namespace vorla::app
