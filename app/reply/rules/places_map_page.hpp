#pragma once
// The places map's web page, written whole by the application: the theme of a colour scheme,
// the JSON pieces the page reads (a string literal that cannot end the page's script, a place,
// the first ten places, the theme), the key that decides when the page is loaded again, the
// script that applies a new selection and appearance to the loaded page, and the page itself.
// The map library's origin, the page's base origin and the library files' integrity digests are
// settings of the bundle. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/bundle_info.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::app::reply {

struct MapboxWebMapTheme {
  std::string basemapTheme;
  std::string lightPreset;
  std::string backgroundColor;
  std::string markerBackground;
  std::string markerText;
  std::string markerSelectedText;
  bool operator==(const MapboxWebMapTheme&) const = default;
};
// The dark column for a dark scheme, the light one otherwise.
MapboxWebMapTheme mapTheme(bool dark);

// `text` as a JSON string literal with "/" written "\/" and "<" written "\u003c", so that no
// text can close the page's script element or open a comment in it; "\"\"" when `text` is not
// valid UTF-8.
std::string jsonStringLiteral(std::string_view text);
// {"name":…,"latitude":…,"longitude":…}, numbers as `platform::doubleText`.
std::string placeJSON(const model::PlacePresentation& place);
// The first ten places' `placeJSON`, in a JSON array.
std::string placesJSON(const model::PlacesPresentation& places);
std::string themeJSON(const MapboxWebMapTheme& theme);

// "token|lat|lon|" then "name|lat|lon" of each of the first ten places, joined by ";".
std::string pageReloadKey(const std::string& token, const model::PlacesPresentation& places);
// Applies the theme and selects `index`, each call guarded by the function's existence.
std::string updateScript(const MapboxWebMapTheme& theme, std::int64_t index);

// Where the page finds the library and what it checks it against.
struct MapLibrarySource {
  std::string libraryOrigin;    // serves "/mapbox-gl-js/v3.25.0/…"
  std::string pageOrigin;       // the page's base address
  std::string scriptIntegrity;  // "sha384-…" of mapbox-gl.js
  std::string styleIntegrity;   // "sha384-…" of mapbox-gl.css
  bool operator==(const MapLibrarySource&) const = default;
};
inline constexpr std::string_view kMapLibraryOriginKey = "VorlaMapLibraryOrigin";
inline constexpr std::string_view kMapPageOriginKey = "VorlaMapServiceOrigin";
inline constexpr std::string_view kMapScriptIntegrityKey = "VorlaMapLibraryScriptIntegrity";
inline constexpr std::string_view kMapStyleIntegrityKey = "VorlaMapLibraryStyleIntegrity";
inline constexpr std::string_view kDefaultMapServiceOrigin = "https://api.mapbox.com";
// The origins default to the map service's; the digests have no default. Without both digests
// there is no source: the library is never run unchecked.
std::optional<MapLibrarySource> mapLibrarySource(const platform::BundleInfo& bundle);

// The HTML5 page: the library's stylesheet and script with their digests, the marker styles,
// and the script that makes the map, its markers, `applyMapTheme` and `selectPlace`. A negative
// `selectedIndex` starts at 0. A marker click posts its index through `postAppMessage`
// ("placeSelected"), the channel the web view gives the page.
std::string pageHTML(const std::string& token, const model::PlacesPresentation& places,
                     const MapboxWebMapTheme& theme, std::int64_t selectedIndex, const MapLibrarySource& source);

}  // namespace vorla::app::reply
