/*
 * Implements the notification list and the part id rule, which runs in the constructor, so no
 * AnsweredNotePart can be built with a part id that breaks it.
 */
#include "shared/model/vorla_settings.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"

namespace vorla::model {

const std::vector<NotificationSetting>& allNotificationSettings() {
  static const std::vector<NotificationSetting> all{NotificationSetting::ON, NotificationSetting::OFF,
                                                    NotificationSetting::NOT_SET};
  return all;
}

namespace {

std::string requirePartId(std::string partId) {
  // The size is in bytes, which equals characters here because only ASCII letters and digits pass.
  // The empty check is needed since all_of is true for an empty text.
  const bool valid = !partId.empty() && partId.size() <= 32 && std::all_of(partId.begin(), partId.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                     });
  if (!valid) throw platform::IllegalArgumentError();
  return partId;
}

}  // namespace

AnsweredNotePart::AnsweredNotePart(std::string noteId, std::string partId)
    : noteId_(std::move(noteId)), partId_(requirePartId(std::move(partId))) {}

std::string AnsweredNotePart::toText() const { return "AnsweredNotePart(" + noteId_ + ", " + partId_ + ")"; }

}  // namespace vorla::model
