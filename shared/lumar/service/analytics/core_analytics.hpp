/*
 * Holds the texts under which analytics events and their parameters are logged. An event constant
 * goes to logEvent as the name, and parameter constants become keys of the JSON object passed with
 * it, as VisibleScreenTracker::show does for a screen view. Changing a text changes what is
 * reported, while renaming a constant does not.
 */
#pragma once
// Event and parameter names shared by every part of the core.

namespace lumar {

// The constants are static constexpr and so implicitly inline: many source files can include this
// header without a separate definition.
struct CoreAnalyticsEvents {
  static constexpr const char* SCREEN_VIEW = "screen_view";
  static constexpr const char* LOGIN = "login";
  static constexpr const char* LOGOUT = "logout";
  static constexpr const char* SIGNUP = "signup";
  static constexpr const char* ERROR = "error";
  static constexpr const char* BUTTON_CLICK = "button_click";
  static constexpr const char* REFRESH = "refresh";
  static constexpr const char* SEARCH = "search";
  static constexpr const char* NAVIGATION = "navigation";
  static constexpr const char* DEEP_LINK = "deep_link";
  static constexpr const char* CONTENT_VIEW = "content_view";
  static constexpr const char* SHARE = "share";
};

// Keys within one properties object must differ: assigning twice through the same constant with
// operator[] keeps only the last value.
struct CoreAnalyticsParams {
  static constexpr const char* SCREEN_NAME = "screen_name";
  static constexpr const char* SCREEN_CLASS = "screen_class";
  static constexpr const char* USER_ID = "user_id";
  static constexpr const char* CONTENT_ID = "content_id";
  static constexpr const char* CONTENT_TYPE = "content_type";
  static constexpr const char* CONTENT_NAME = "content_name";
  static constexpr const char* ACTION = "action";
  static constexpr const char* BUTTON_NAME = "button_name";
  static constexpr const char* SOURCE = "source";
  static constexpr const char* DESTINATION = "destination";
  static constexpr const char* ERROR_MESSAGE = "error_message";
  static constexpr const char* ERROR_SOURCE = "error_source";
  static constexpr const char* ERROR_CODE = "error_code";
  static constexpr const char* SEARCH_QUERY = "search_query";
  static constexpr const char* SEARCH_RESULTS_COUNT = "search_results_count";
  static constexpr const char* PLATFORM = "platform";
  static constexpr const char* OS_VERSION = "os_version";
  static constexpr const char* APP_VERSION = "app_version";
  static constexpr const char* SUCCESS = "success";
};

}  // namespace lumar
