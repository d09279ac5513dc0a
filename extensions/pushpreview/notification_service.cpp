/*
 * Parses a push message into notification content, then fills in the sealed preview where the
 * device's secret opens it. A failed step on that second path leaves the push's own text in place.
 */
#include "extensions/pushpreview/notification_service.hpp"

namespace vorla::ext {

std::optional<NotificationContent> contentOfPushMessage(std::string_view message) {
  // With no callback and exceptions off, broken JSON gives a discarded value, which the object
  // test below refuses.
  const UserInfo json = UserInfo::parse(message.begin(), message.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  NotificationContent content;
  content.title = userInfoString(json, "title").value_or("");
  content.body = userInfoString(json, "body").value_or("");
  if (const auto data = json.find("data"); data != json.end() && data->is_object()) content.userInfo = *data;
  return content;
}

void NotificationService::didReceive(const NotificationContent& request,
                                     const std::function<void(NotificationContent)>& contentHandler) {
  NotificationContent content = request;
  const auto secret = keychain_ ? PushPreviewSecret::read(bundle_, *keychain_) : std::nullopt;
  if (secret) {
    if (auto preview = secret->open(content.userInfo)) {
      if (!preview->title.empty()) content.title = std::move(preview->title);
      // Needs no empty test: parsePlaintext refuses an empty body.
      content.body = std::move(preview->body);
    }
  }
  // Erasing by key throws on a value that is no object; a missing key is fine.
  if (content.userInfo.is_object()) content.userInfo.erase("sealed");
  contentHandler(std::move(content));
}

}  // namespace vorla::ext
