/*
 * Builds map search links for two map services and recognises links of the Apple form so that a
 * choice of app can be offered. Both directions take the Apple host from the same setting, so a
 * link built here is matched under the host it was built with. Values are percent-encoded on the
 * way out and decoded by hand on the way in, with "+" never standing for a space. Failure in
 * either direction is an empty optional, not an exception for the caller to handle.
 */
#include "app/links/maps_app.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "platform/bundle/bundle_info.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::app {
namespace {

// "&", "=", "+", "#" and "%" are left out because, unescaped, they could split a value, end the
// query or be read as something else.
bool isKeptInQuery(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '\'': case '*':
    case ',': case ';': case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A missing or blank setting, like one that throws while being read, gives the fallback.
std::string hostSetting(std::string_view key, std::string_view fallback) {
  try {
    if (auto host = platform::mainBundle()->text(key); host && !platform::isBlank(*host)) {
      return *host;
    }
  } catch (const std::exception&) {
    // A refused information file leaves the built-in host.
  }
  return std::string(fallback);
}

// Reads a query value as a form-free URL does: "%XX" decoded, "+" kept as "+".
std::optional<std::string> percentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes and
      // becomes "A".
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hex(text[i + 1]);
      int low = hex(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string_view mapsAppLabel(MapsApp app) {
  return app == MapsApp::apple ? "Apple Maps" : "Google Maps";
}

std::string appleMapsHost() { return hostSetting(kAppleMapsHostKey, "maps.apple.com"); }
std::string googleMapsHost() { return hostSetting(kGoogleMapsHostKey, "www.google.com"); }

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9" and a space "%20".
std::string encodeMapsQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and index kHex out of range
    // without this cast.
    auto c = static_cast<unsigned char>(ch);
    if (isKeptInQuery(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> placeURL(MapsApp app, std::string_view query,
                                    const std::optional<std::string>& coordinate) {
  std::string trimmed = platform::trim(query);
  // Blank text is enough only when a coordinate can stand in for it.
  if (trimmed.empty() && !coordinate) return std::nullopt;
  std::string text;
  if (app == MapsApp::apple) {
    // Apple gets the text as label with the coordinate beside it in ll; with blank text,
    // "38.7,-9.1" fills both q and ll.
    text = "https://" + appleMapsHost() + "/?q=" +
           encodeMapsQueryValue(trimmed.empty() ? *coordinate : trimmed);
    if (coordinate) text += "&ll=" + encodeMapsQueryValue(*coordinate);
  } else {
    // One query value carries the place here, so a coordinate wins over the text.
    text = "https://" + googleMapsHost() + "/maps/search/?api=1&query=" +
           encodeMapsQueryValue(coordinate ? *coordinate : trimmed);
  }
  // The host comes from a setting and is joined in unescaped, so the finished text is parsed
  // before it is returned.
  if (!boost::urls::parse_absolute_uri(text)) return std::nullopt;
  return text;
}

std::optional<MapsChoice> mapsChoiceFor(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& view = *parsed;
  if (asciiLower(view.scheme()) != "https") return std::nullopt;
  // Hosts compare without regard to case, and the configured host replaces the built-in one
  // instead of adding to it.
  if (!view.has_authority() || asciiLower(view.encoded_host()) != asciiLower(appleMapsHost())) {
    return std::nullopt;
  }
  if (!view.has_query()) return std::nullopt;
  std::optional<std::string> query;
  std::optional<std::string> coordinate;
  bool seenQuery = false;
  bool seenCoordinate = false;
  // Items are split by hand: Boost.URL's params read "+" as a space, the platform does not.
  std::string_view rest = view.encoded_query();
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    std::size_t eq = item.find('=');
    std::optional<std::string> name = percentDecoded(item.substr(0, eq));
    std::optional<std::string> value;
    if (eq != std::string_view::npos) value = percentDecoded(item.substr(eq + 1));
    if (name && *name == "q" && !seenQuery) {
      // Marked seen even if the value is absent or fails to decode, so the first q decides:
      // "q=%zz&q=Rome" gives no choice.
      seenQuery = true;
      query = value;
    } else if (name && *name == "ll" && !seenCoordinate) {
      // A bad first ll only leaves the coordinate empty; the choice still stands on q.
      seenCoordinate = true;
      coordinate = value;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (!query || query->empty()) return std::nullopt;
  return MapsChoice{*query, coordinate, {MapsApp::apple, MapsApp::google}};
}

}  // namespace vorla::app
