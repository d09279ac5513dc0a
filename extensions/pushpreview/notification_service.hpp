#pragma once
// The service's handling of one push: the secret is read for every push, the sealed preview
// (when it opens) replaces the body and, when its title is not empty, the title; "sealed" is
// always removed before the content is shown or handed on; the handler is called exactly once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extensions/pushpreview/push_preview.hpp"

namespace vorla::ext {

struct NotificationContent {
  std::string title;
  std::string body;
  UserInfo userInfo = UserInfo::object();
  bool operator==(const NotificationContent&) const = default;
};

// A push message as the distributor delivers it: a JSON object with "title", "body" and the
// payload under "data" (an object; anything else counts as none). None when the message is no
// JSON object.
std::optional<NotificationContent> contentOfPushMessage(std::string_view message);

class NotificationService {
 public:
  NotificationService(platform::BundleInfo bundle, std::shared_ptr<platform::KeychainBackend> keychain)
      : bundle_(std::move(bundle)), keychain_(std::move(keychain)) {}

  void didReceive(const NotificationContent& request, const std::function<void(NotificationContent)>& contentHandler);

 private:
  platform::BundleInfo bundle_;
  std::shared_ptr<platform::KeychainBackend> keychain_;
};

}  // namespace vorla::ext
