#pragma once
// Readable names of devices: a known iPhone model's marketing name, or a family name ("iPhone",
// "iPad", "iPod touch", "Mac", "Android device") for a model identifier or an architecture
// name; any other text comes back trimmed. Never fails; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vorla::model {

struct DeviceNames {
  // `platform` decides what an architecture name ("arm64") stands for: "ios" an iPhone,
  // "android" an Android device, anything else a Mac (trimmed, any letter case).
  static std::string readable(std::string_view raw, const std::optional<std::string>& platform = std::nullopt);
};

}  // namespace vorla::model
