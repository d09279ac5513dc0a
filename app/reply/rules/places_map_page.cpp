/*
 * Builds the map page as one string, along with the small script that later updates it in place.
 * Values enter the page by two routes: settings placed in HTML attributes are entity-escaped, and
 * the token, places and theme placed in the script are written as JSON literals. The places and
 * token feed both the page and its reload key, while a changed theme or selection can be sent to
 * the loaded page through the update script. The library source has to be obtained first, since
 * the page takes its addresses and digests from it.
 */
#include "app/reply/rules/places_map_page.hpp"

#include <algorithm>

#include "app/reply/rules/places_card_rules.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json.hpp"

namespace vorla::app::reply {

namespace {

std::string number(double value) { return platform::doubleText(value); }

// Shared by the page's places and the reload key, so a change to a place after the tenth alters
// neither.
std::size_t shownCount(const model::PlacesPresentation& places) { return visiblePlaceCount(places.places.size()); }

// For the operator's settings inside an attribute value.
std::string attribute(std::string_view text) {
  // Copying in a single pass keeps the ampersands of the entities written here from being escaped
  // again, as successive replacements could do.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The library path added later begins with a slash, so a closing one here would double it. An
// origin made only of slashes becomes empty, which mapLibrarySource rejects.
std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

MapboxWebMapTheme mapTheme(bool dark) {
  // The values are positional, in the order the struct declares its fields. All six are strings,
  // so swapping two would still compile and only show as wrong colours or presets.
  if (dark) return {"monochrome", "night", "#1c1c1e", "#1c1c1e", "#14B8A6", "#000000"};
  return {"default", "day", "#f8fafc", "#ffffff", "#0F766E", "#001311"};
}

std::string jsonStringLiteral(std::string_view text) {
  std::string encoded;
  try {
    // The JSON library adds the surrounding quotes and escapes quotes, backslashes and control
    // characters; it throws when the bytes are not valid UTF-8.
    encoded = platform::Json(std::string(text)).dump();
  } catch (const platform::Json::exception&) {
    return "\"\"";
  }
  std::string out;
  out.reserve(encoded.size() + 8);
  for (char c : encoded) {
    if (c == '/')
      out += "\\/";
    else if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  return out;
}

std::string placeJSON(const model::PlacePresentation& place) {
  return "{\"name\":" + jsonStringLiteral(place.name) + ",\"latitude\":" + number(place.latitude) +
         ",\"longitude\":" + number(place.longitude) + "}";
}

// The order of the list is kept, so an index in the page's array, on a marker or in a click
// message names the same place as in the list given here.
std::string placesJSON(const model::PlacesPresentation& places) {
  std::string out = "[";
  for (std::size_t i = 0; i < shownCount(places); ++i) {
    if (i > 0) out += ",";
    out += placeJSON(places.places[i]);
  }
  return out + "]";
}

// The page's script reads these names both when it creates the map and in applyMapTheme, so a
// renamed key has to change there as well.
std::string themeJSON(const MapboxWebMapTheme& theme) {
  return "{\"basemapTheme\":" + jsonStringLiteral(theme.basemapTheme) +
         ",\"lightPreset\":" + jsonStringLiteral(theme.lightPreset) +
         ",\"backgroundColor\":" + jsonStringLiteral(theme.backgroundColor) +
         ",\"markerBackground\":" + jsonStringLiteral(theme.markerBackground) +
         ",\"markerText\":" + jsonStringLiteral(theme.markerText) +
         ",\"markerSelectedText\":" + jsonStringLiteral(theme.markerSelectedText) + "}";
}

// Theme, selection and library source are left out, so changing them does not change the key;
// updateScript carries the first two to a loaded page. Addresses are left out too, as the page
// does not use them.
std::string pageReloadKey(const std::string& token, const model::PlacesPresentation& places) {
  std::string key = token + "|" + number(places.latitude) + "|" + number(places.longitude) + "|";
  for (std::size_t i = 0; i < shownCount(places); ++i) {
    const auto& place = places.places[i];
    if (i > 0) key += ";";
    key += place.name + "|" + number(place.latitude) + "|" + number(place.longitude);
  }
  return key;
}

// Until the page's script has run, neither function exists and the guards turn the calls into
// no-ops instead of errors. The index is not checked here, because selectPlace ignores one outside
// the places. A selection made before the map's load event is kept in the page and drawn once the
// markers exist.
std::string updateScript(const MapboxWebMapTheme& theme, std::int64_t index) {
  return "window.applyMapTheme && window.applyMapTheme(" + themeJSON(theme) + ");\n" +
         "window.selectPlace && window.selectPlace(" + std::to_string(index) + ");";
}

std::optional<MapLibrarySource> mapLibrarySource(const platform::BundleInfo& bundle) {
  MapLibrarySource source;
  // The default applies only when the key gives no text. A text that is present but empty stays
  // empty and leads to no source below.
  source.libraryOrigin =
      withoutTrailingSlash(bundle.text(kMapLibraryOriginKey).value_or(std::string(kDefaultMapServiceOrigin)));
  source.pageOrigin = withoutTrailingSlash(bundle.text(kMapPageOriginKey).value_or(std::string(kDefaultMapServiceOrigin)));
  // Falling back to an empty text lets the check below treat a missing digest and an empty one
  // alike.
  source.scriptIntegrity = bundle.text(kMapScriptIntegrityKey).value_or("");
  source.styleIntegrity = bundle.text(kMapStyleIntegrityKey).value_or("");
  if (source.libraryOrigin.empty() || source.pageOrigin.empty() || source.scriptIntegrity.empty() ||
      source.styleIntegrity.empty())
    return std::nullopt;
  return source;
}

std::string pageHTML(const std::string& token, const model::PlacesPresentation& places,
                     const MapboxWebMapTheme& theme, std::int64_t selectedIndex, const MapLibrarySource& source) {
  // The digests in the bundle belong to the files under this versioned path. Changing the version
  // here without new digests makes the browser refuse both files.
  const std::string library = attribute(source.libraryOrigin) + "/mapbox-gl-js/v3.25.0/";
  // The map opens centred on the selected place, else the first place, else the result's own
  // coordinate. The load handler then makes the markers, applies the theme and fits the view, so
  // the starting zoom of 13 for several places gives way to bounds with a maximum of 14.5; a
  // single place stays at 15. Marker colours come from style properties that applyMapTheme sets. A
  // click selects the marker in the page first and then reports its index, provided the message
  // channel exists.
  std::string page;
  // The page text is made of raw strings, which end at the first closing parenthesis directly
  // followed by a double quote. Text added to the page must not contain that pair except where a
  // value is spliced in.
  page += R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="initial-scale=1, maximum-scale=1, user-scalable=no">
<link rel="stylesheet" href=")" + library + R"(mapbox-gl.css" integrity=")" + attribute(source.styleIntegrity) +
          R"(" crossorigin="anonymous">
<script src=")" + library + R"(mapbox-gl.js" integrity=")" + attribute(source.scriptIntegrity) +
          R"(" crossorigin="anonymous"></script>
<style>
html, body, #map { height: 100%; margin: 0; overflow: hidden; background: var(--map-background); }
.marker {
  width: 19px; height: 19px; border-radius: 999px;
  display: flex; align-items: center; justify-content: center;
  background: var(--marker-background); border: 2px solid #14B8A6;
  box-shadow: 0 1px 4px rgba(0, 0, 0, 0.32); color: var(--marker-text); cursor: pointer;
  font: 700 12px -apple-system, BlinkMacSystemFont, sans-serif; padding: 0;
  transition: all 150ms ease;
}
.marker.selected {
  background: #14B8A6; border-width: 3px; color: var(--marker-selected-text); width: 24px; height: 24px;
}
</style>
</head>
<body>
<div id="map"></div>
<script>
mapboxgl.accessToken = )" + jsonStringLiteral(token) + R"(;
const places = )" + placesJSON(places) + R"(;
const initialTheme = )" + themeJSON(theme) + R"(;
let selectedIndex = )" + std::to_string(std::max<std::int64_t>(selectedIndex, 0)) + R"(;
const firstPlace = places[selectedIndex] || places[0];
const map = new mapboxgl.Map({
  container: "map",
  style: "mapbox://styles/mapbox/standard",
  center: firstPlace ? [firstPlace.longitude, firstPlace.latitude] : [)" +
          number(places.longitude) + ", " + number(places.latitude) + R"(],
  zoom: places.length >= 2 ? 13 : 15,
  attributionControl: false,
  cooperativeGestures: true,
  performanceMetricsCollection: false,
  collectResourceTiming: false,
  config: { basemap: { theme: initialTheme.basemapTheme, lightPreset: initialTheme.lightPreset, show3dObjects: false } }
});
map.addControl(new mapboxgl.NavigationControl({ showCompass: false }), "top-right");
map.addControl(new mapboxgl.AttributionControl({ compact: true }), "bottom-right");
const markers = [];
window.applyMapTheme = function (theme) {
  const style = document.documentElement.style;
  style.setProperty("--map-background", theme.backgroundColor);
  style.setProperty("--marker-background", theme.markerBackground);
  style.setProperty("--marker-text", theme.markerText);
  style.setProperty("--marker-selected-text", theme.markerSelectedText);
  if (map.isStyleLoaded() && typeof map.setConfigProperty === "function") {
    map.setConfigProperty("basemap", "theme", theme.basemapTheme);
    map.setConfigProperty("basemap", "lightPreset", theme.lightPreset);
    map.setConfigProperty("basemap", "show3dObjects", false);
  }
};
function fitPlaces() {
  if (places.length === 0) return;
  if (places.length === 1) {
    map.setCenter([places[0].longitude, places[0].latitude]);
    map.setZoom(15);
    return;
  }
  const bounds = new mapboxgl.LngLatBounds();
  places.forEach(function (place) { bounds.extend([place.longitude, place.latitude]); });
  map.fitBounds(bounds, { padding: 42, maxZoom: 14.5, duration: 0 });
}
function updateMarkerSelection() {
  markers.forEach(function (element) {
    element.classList.toggle("selected", Number(element.dataset.index) === selectedIndex);
  });
}
window.selectPlace = function (index) {
  if (!Number.isInteger(index) || index < 0 || index >= places.length) return;
  selectedIndex = index;
  updateMarkerSelection();
};
map.on("load", function () {
  places.forEach(function (place, index) {
    const element = document.createElement("button");
    element.type = "button";
    element.className = "marker";
    element.dataset.index = String(index);
    element.textContent = String(index + 1);
    element.setAttribute("aria-label", place.name);
    element.addEventListener("click", function () {
      window.selectPlace(index);
      if (window.postAppMessage) window.postAppMessage("placeSelected", index);
    });
    markers.push(element);
    new mapboxgl.Marker({ element: element }).setLngLat([place.longitude, place.latitude]).addTo(map);
  });
  window.applyMapTheme(initialTheme);
  fitPlaces();
  updateMarkerSelection();
});
</script>
</body>
</html>
)";
  return page;
}

}  // namespace vorla::app::reply
