#include "app/shell/main/push_stubs.hpp"

namespace vorla::app {

MacPushNotificationDelegate& MacPushNotificationDelegate::shared() {
  static auto* delegate = new MacPushNotificationDelegate();
  return *delegate;
}

}  // namespace vorla::app
