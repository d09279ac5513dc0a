#pragma once
// Which hosts a source's icon may be asked for and the letter drawn while there is none. A host
// is asked for only when the address is http or https, names a public-looking host (a "." and a
// letter, not a local suffix) and carries no user, password or unusual port. Pure functions; any
// thread.

#include <optional>
#include <string>
#include <string_view>

namespace vorla::app::reply {

// The host in lower case, or none for an address whose icon is not asked for.
std::optional<std::string> faviconHost(std::string_view url);
// The first label of the host that is not "www", "m", "en" or "news", its first character upper-
// cased; "•" without a host or such a label.
std::string placeholderLetter(std::string_view url);
// The icon text's bytes: strict standard base64 (no line breaks); none otherwise.
std::optional<std::string> faviconBytes(std::string_view base64);
// Icons under 16 × 16 points are refused.
bool acceptsFaviconSize(double width, double height);

}  // namespace vorla::app::reply
