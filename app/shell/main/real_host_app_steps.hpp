#pragma once
// The start-up's real collaborators, as the `vorla` program runs them.

#include "app/shell/main/host_app.hpp"
#include "app/shell/main/start_shared_module.hpp"

namespace vorla::app {

// `links` connects the delegate to where links come from (step 1).
HostAppSteps realHostAppSteps(SharedModuleSettings shared, MacAppDelegateAdaptor::LinkSource links);

// Whether step 4 registered the push-token bridge (a distributor was on the session bus).
bool& pushBridgeRegistered();

}  // namespace vorla::app
