/*
 * Turns tool steps, places and bundle settings into the texts, indexes and sizes that a row and a
 * places card draw. The functions keep no state, so the caller holds the selection and passes it
 * in with the number of visible places. Stepping goes through the same repair of a stale selection
 * that display uses, so both start from the same card. A place's details line and its maps address
 * are built up from whichever parts are present.
 */
#include "app/reply/rules/places_card_rules.hpp"

#include <algorithm>
#include <cmath>

#include "app/links/maps_app.hpp"
#include "app/reply/rules/tool_card_rules.hpp"
#include "platform/core/values.hpp"

namespace vorla::app::reply {

std::string toolUseTitle(const std::string& toolName, const std::optional<std::string>& summary,
                         model::ToolUseStatus status) {
  if (summary) return *summary;
  if (status == model::ToolUseStatus::IN_PROGRESS) return "Running " + toolName + "\u2026";
  return toolName;
}

std::string toolUseStatusIcon(const std::string& iconName, model::ToolUseStatus status) {
  switch (status) {
    case model::ToolUseStatus::IN_PROGRESS:
      return iconName;
    case model::ToolUseStatus::COMPLETED:
      return "ic_check";
    case model::ToolUseStatus::FAILED:
      return "ic_x";
  }
  // Reached only by a status outside the three enumerators.
  return iconName;
}

std::string toolUseStatusTint(model::ToolUseStatus status) {
  return status == model::ToolUseStatus::IN_PROGRESS ? "accent" : "secondaryTextColor";
}

std::size_t visiblePlaceCount(std::size_t count) { return std::min(count, kPlacesShown); }

std::optional<std::int64_t> effectiveSelectedIndex(std::size_t visibleCount, std::optional<std::int64_t> selected) {
  if (visibleCount == 0) return std::nullopt;
  // The cast keeps the comparison signed; unsigned, a negative index would turn into a huge one.
  // An index left over from a longer list, say 7 with 3 places visible, falls through to 0.
  if (selected && *selected >= 0 && *selected < static_cast<std::int64_t>(visibleCount)) return selected;
  return 0;
}

std::optional<std::int64_t> targetIndex(std::size_t visibleCount, std::optional<std::int64_t> selected, int step) {
  const auto effective = effectiveSelectedIndex(visibleCount, selected);
  if (!effective) return std::nullopt;
  const std::int64_t last = static_cast<std::int64_t>(visibleCount) - 1;
  // std::clamp needs its lower bound not to exceed the upper one, which the early return for an
  // empty list ensures. With 3 places and 2 selected, a step of +1 gives 3 and is held at 2.
  return std::clamp<std::int64_t>(*effective + step, 0, last);
}

PagerPlan pagerPlan(double width) {
  // A width of 400 gives a card of 336 and margins of 32; 250 gives the minimum card of 220 and
  // margins of 15. At 200 the card is wider than the pager, and the margin stays 0 instead of
  // becoming -10.
  const double card = std::max(width - 2 * kPlaceCardSidePeek, kPlaceCardMinimumWidth);
  return {card, std::max((width - card) / 2, 0.0)};
}

std::string distanceText(std::int64_t meters) {
  const double feet = static_cast<double>(meters) * 3.28084;
  // The limit is tested before rounding: 304 metres are 997.4 feet and show as "1000 ft", while
  // 305 metres are 1000.7 feet and go on to miles. 100 metres are 328.1 feet and show as "330 ft".
  if (feet < 1000) {
    const auto tens = static_cast<std::int64_t>(std::round(feet / 10));  // halves away from zero
    return std::to_string(tens * 10) + " ft";
  }
  return metricNumberText(static_cast<double>(meters) / 1609.344) + " mi";
}

std::string placeDetailsText(const model::PlacePresentation& place) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += "  ";
    text += part;
  };
  if (place.distanceMeters) add(distanceText(*place.distanceMeters));
  if (place.rating) {
    std::string rating = metricNumberText(*place.rating);
    if (place.reviewCount) rating += " (" + std::to_string(*place.reviewCount) + ")";
    add(rating);
  }
  if (place.price) add(*place.price);
  // The first test asks whether the opening state is known, the second what it is; an unknown
  // state adds nothing.
  if (place.isOpenNow) add(*place.isOpenNow ? "Open" : "Closed");
  return text;
}

std::optional<std::string> mapsURL(const model::PlacePresentation& place) {
  std::string query;
  for (const std::string* part : {&place.name, &place.address}) {
    if (part->empty()) continue;
    if (!query.empty()) query += ", ";
    query += *part;
  }
  // The coordinate is passed on even when name and address are both empty and the query is
  // therefore empty.
  const std::string coordinate = platform::doubleText(place.latitude) + "," + platform::doubleText(place.longitude);
  return placeURL(MapsApp::apple, query, coordinate);
}

std::optional<std::string> mapAccessToken(const platform::BundleInfo& bundle) {
  const auto token = bundle.text(kMapAccessTokenKey);
  if (!token) return std::nullopt;
  const std::string prefix = bundle.text(kMapTokenPrefixKey).value_or(std::string(kDefaultMapTokenPrefix));
  if (token->size() < prefix.size() || token->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return token;
}

}  // namespace vorla::app::reply
