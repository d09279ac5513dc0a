#pragma once
// The notification side of the start-up on this desktop that delivers nothing yet: the
// notification centre's delegate and the clean-up of delivered notifications have nothing to
// do. The push-token bridge is in app/shell/push.

#include <string>

namespace vorla::app {

// The notification centre's delegate. There is no notification centre delivering to this
// application, so becoming its delegate does nothing.
class MacPushNotificationDelegate {
 public:
  static MacPushNotificationDelegate& shared();
  void becomeNotificationCenterDelegate() {}
};

struct MacPush {
  // Delivered notifications, the push registration's refresh on activation and the dock
  // badge: none exists here.
  static void startDeliveredCleanup() {}
  // The push registration's answers, from the application delegate (main thread): logged under
  // "Push", then handed to the push-token bridge (the endpoint, or no token for every waiting
  // request). The refusal's reason is neither kept nor logged.
  static void didRegister(const std::string& deviceToken);
  static void didFailToRegister();
};

}  // namespace vorla::app
