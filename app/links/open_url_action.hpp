#pragma once
// The action that opens a link clicked in rendered text or a note. Views inherit it from the
// environment; a maps chooser replaces it for what it wraps.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/qt/url_opener.hpp"

namespace vorla::app {

// Opens one address; the answer says whether it was handled.
using OpenUrlAction = std::function<bool(std::string_view url)>;

// Only http, https, mailto and tel (any case): the desktop's handler would also run a local
// launcher file given as a "file:" address, and rendered text comes from outside.
bool isSafeLinkAddress(std::string_view url);

// The default action: safe addresses through `opener`, answering whether the desktop accepted
// the address; everything else ignored (answered as handled, so nothing else opens it either).
OpenUrlAction safeOpenUrlAction(std::shared_ptr<platform::IUrlOpener> opener);

}  // namespace vorla::app
