#pragma once
// Where the analytics go: the project key and the analytics host. Both are settings of the
// standard suite whose defaults are built in, so that a build, a test or a local stand-in can
// point the client elsewhere without a rebuild.

#include <boost/describe.hpp>

#include <string>
#include <string_view>

#include "platform/settings/settings_store.hpp"

namespace vorla::app {

struct PostHogSettings {
  static constexpr std::string_view API_KEY_SETTING = "analytics_project_key";
  static constexpr std::string_view HOST_SETTING = "analytics_host";
  // A public, capture-only project key: it admits events and reads nothing back.
  static constexpr std::string_view DEFAULT_API_KEY = "phc_vorla_desktop_capture";
  static constexpr std::string_view DEFAULT_HOST = "https://eu.i.posthog.com";

  std::string apiKey = std::string(DEFAULT_API_KEY);
  std::string host = std::string(DEFAULT_HOST);

  // A text stored under a setting replaces its default, even a blank one (which then stops
  // start-up with a configuration error rather than falling back silently).
  static PostHogSettings load(const platform::SettingsStore& store);

  bool operator==(const PostHogSettings&) const = default;
  using IsSecret = void;
};
BOOST_DESCRIBE_STRUCT(PostHogSettings, (), (apiKey, host))

}  // namespace vorla::app
