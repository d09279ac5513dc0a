#include "app/shell/main/push_stubs.hpp"

namespace vorla::app {

const std::shared_ptr<PushTokenBridgeImpl>& PushTokenBridgeImpl::shared() {
  static const auto* bridge = new std::shared_ptr<PushTokenBridgeImpl>(std::make_shared<PushTokenBridgeImpl>());
  return *bridge;
}

MacPushNotificationDelegate& MacPushNotificationDelegate::shared() {
  static auto* delegate = new MacPushNotificationDelegate();
  return *delegate;
}

}  // namespace vorla::app
