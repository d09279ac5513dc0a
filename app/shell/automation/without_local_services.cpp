// Builds without VORLA_LOCAL_SERVICES have no test driver.
#include "app/shell/automation/automation_server.hpp"

#include <stdexcept>

namespace vorla::app {

void startAutomationServer(const std::filesystem::path&) {
  throw std::runtime_error("this build has no test driver (configure with VORLA_LOCAL_SERVICES=ON)");
}

QByteArray answerAutomationCommand(const QByteArray&) {
  return QByteArrayLiteral("{\"error\":\"this build has no test driver\"}");
}

}  // namespace vorla::app
