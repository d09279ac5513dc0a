/*
 * Decides by scheme alone whether an address may reach the opener, and wraps that decision as an
 * action.
 */
#include "app/links/open_url_action.hpp"

#include <string>

namespace vorla::app {

bool isSafeLinkAddress(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

OpenUrlAction safeOpenUrlAction(std::shared_ptr<platform::IUrlOpener> opener) {
  return [opener = std::move(opener)](std::string_view url) {
    if (!isSafeLinkAddress(url)) return true;
    // A missing opener answers false here, while an address with another scheme has already been
    // answered as handled.
    return opener != nullptr && opener->open(url);
  };
}

}  // namespace vorla::app
