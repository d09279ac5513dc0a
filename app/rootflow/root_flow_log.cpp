/*
 * Writes one system log notice through a logger built on first use and kept.
 */
#include "app/rootflow/root_flow_log.hpp"

#include "platform/log/system_log.hpp"

namespace vorla::app {

void RootFlowLog::onboardingShown() const {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "Launch"};
  logger.notice("Onboarding shown");
}

}  // namespace vorla::app
