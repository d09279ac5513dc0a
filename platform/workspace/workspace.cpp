#include "platform/workspace/workspace.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform {

namespace {

// unique_ptr skips its deleter for a null pointer, so g_object_unref is not called on a failed
// look-up.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GioPtr = std::unique_ptr<T, Unref>;

// GIO expects the error pointer to be null on entry and fills it on failure; the destructor frees
// it after the result has been computed.
struct ErrorFree {
  GError* error = nullptr;
  ~ErrorFree() {
    if (error != nullptr) g_error_free(error);
  }
};

}  // namespace

std::string urlScheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  // The colon is not in first place, so scheme[0] exists. The casts matter because the character
  // functions are undefined for negative char values.
  const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) != 0 &&
                     std::all_of(scheme.begin(), scheme.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
                     });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return scheme;
}

std::optional<WorkspaceApplication> GioWorkspace::defaultHandler(std::string_view scheme) const {
  const std::string name(scheme);
  if (name.empty()) return std::nullopt;
  GioPtr<GAppInfo> info(g_app_info_get_default_for_uri_scheme(name.c_str()));
  if (!info) return std::nullopt;
  const char* id = g_app_info_get_id(info.get());
  const char* shown = g_app_info_get_name(info.get());
  // GIO may return null for the id, and building a std::string from null is undefined, so empty
  // text takes its place.
  return WorkspaceApplication{id != nullptr ? id : "", shown != nullptr ? shown : ""};
}

bool GioWorkspace::launch(std::string_view desktopId) {
  const std::string id(desktopId);
  GioPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
  if (!info) return false;
  ErrorFree error;
  return g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error.error) != FALSE;
}

bool GioWorkspace::openUrl(std::string_view url) {
  const std::string scheme = urlScheme(url);
  if (scheme.empty()) return false;
  GioPtr<GAppInfo> info(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!info) return false;
  const std::string text(url);
  // A one-element list on the stack, pointing into `text`, which must therefore outlive the launch
  // call. It is not freed with g_list_free.
  GList uris{const_cast<char*>(text.c_str()), nullptr, nullptr};
  ErrorFree error;
  return g_app_info_launch_uris(info.get(), &uris, nullptr, &error.error) != FALSE;
}

std::optional<WorkspaceApplication> FakeWorkspace::defaultHandler(std::string_view scheme) const {
  const auto found = handlers.find(scheme);
  if (found == handlers.end()) return std::nullopt;
  return found->second;
}

bool FakeWorkspace::launch(std::string_view desktopId) {
  // Recorded before the outcome is decided, so failed launches appear too.
  launched.emplace_back(desktopId);
  return launchSucceeds;
}

bool FakeWorkspace::openUrl(std::string_view url) {
  if (!defaultHandler(urlScheme(url))) return false;
  opened.emplace_back(url);
  return true;
}

}  // namespace platform
