#pragma once
// What a tool step's row and a places result's card show, as plain functions: the row's title
// and glyph, the places a card pages through (the first ten), the selection it falls back to
// and steps to, the pager's card width and side margin, a place's details line, its distance in
// feet or miles and its maps address, and the map service's token from the bundle. Pure
// functions (the token reads the bundle given); any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bundle/bundle_info.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::app::reply {

// ---- The tool-use row ----

// `summary` when present (even empty); else, in progress, "Running " + name + "…"; else the name.
std::string toolUseTitle(const std::string& toolName, const std::optional<std::string>& summary,
                         model::ToolUseStatus status);
// `iconName` in progress, "ic_check" completed, "ic_x" failed.
std::string toolUseStatusIcon(const std::string& iconName, model::ToolUseStatus status);
// "accent" in progress, else "secondaryTextColor".
std::string toolUseStatusTint(model::ToolUseStatus status);

// ---- The places card ----

inline constexpr std::size_t kPlacesShown = 10;
inline constexpr double kPlaceCardSidePeek = 32;
inline constexpr double kPlaceCardMinimumWidth = 220;

// How many of `count` places get a card: at most ten.
std::size_t visiblePlaceCount(std::size_t count);
// None without visible places; `selected` when it names a visible place; else 0.
std::optional<std::int64_t> effectiveSelectedIndex(std::size_t visibleCount, std::optional<std::int64_t> selected);
// The visible place one `step` (-1 or +1) from the effective selection, clamped to the ends;
// none when there is no effective selection.
std::optional<std::int64_t> targetIndex(std::size_t visibleCount, std::optional<std::int64_t> selected, int step);

// The pager of width W: cards max(W - 64, 220) wide, side margins max((W - card) / 2, 0).
struct PagerPlan {
  double cardWidth = 0;
  double sideMargin = 0;
  bool operator==(const PagerPlan&) const = default;
};
PagerPlan pagerPlan(double width);

// ---- A place card ----

// Feet under 1000 (to the nearest ten, halves away from zero) + " ft"; else miles with
// `metricNumberText` + " mi".
std::string distanceText(std::int64_t meters);
// Distance, rating (with " (count)"), price, "Open"/"Closed", each when present, joined by "  ".
std::string placeDetailsText(const model::PlacePresentation& place);
// The Apple Maps address of the place: name and address (the non-empty ones) joined with ", ",
// the coordinate "lat,lon" in shortest decimals; none when the maps address makes none.
std::optional<std::string> mapsURL(const model::PlacePresentation& place);

// ---- The map's settings, read from the bundle ----

inline constexpr std::string_view kMapAccessTokenKey = "MBXAccessToken";
// The public-token prefix the token must begin with (default "pk.").
inline constexpr std::string_view kMapTokenPrefixKey = "VorlaMapTokenPrefix";
inline constexpr std::string_view kDefaultMapTokenPrefix = "pk.";

// The token when it is a text beginning with the prefix; else none.
std::optional<std::string> mapAccessToken(const platform::BundleInfo& bundle);

}  // namespace vorla::app::reply
