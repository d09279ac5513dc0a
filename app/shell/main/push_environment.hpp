#pragma once
// The process's push area: the desktop's notification server and the launcher entry on the
// session bus (none without a bus), the push-open router and the preview reader of the shared
// core, the main window's presenter, the push logger and the push-token bridge.

#include "app/shell/push/mac_push.hpp"

namespace vorla::app {

// Made on the main thread once the container has started (the shared objects are looked up
// when first used), after start-up's step 4: the activation refreshes the push registration only
// when that step registered the push-token bridge.
MacPushEnvironment processPushEnvironment();

}  // namespace vorla::app
