#include "app/analytics/post_hog_settings.hpp"

namespace vorla::app {

PostHogSettings PostHogSettings::load(const platform::SettingsStore& store) {
  PostHogSettings settings;
  if (auto key = store.getString(std::string(API_KEY_SETTING))) settings.apiKey = *key;
  if (auto host = store.getString(std::string(HOST_SETTING))) settings.host = *host;
  return settings;
}

}  // namespace vorla::app
