/*
 * Declares plain value records that hold card data between the code that reads a tool result and
 * the code that stores or shows it. They carry almost no behaviour: equality is member by member,
 * and Boost.Describe lists the members so that generic code can walk them by name. Two of the
 * records also have a jsonSchema overload, chosen by its std::type_identity argument, which fixes
 * their JSON keys. Records nest by value, so copying a ToolPresentation copies the whole card.
 */
#pragma once
// The card data a tool result can carry besides its text (weather, places, sports, an address,
// the loaded connectors, the sources read), and two location records of the domain.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"

#include "shared/model/connector_presentation.hpp"

namespace vorla::model {

// The values of ToolPresentation::type.
struct ToolPresentationType {
  // ToolPresentation::type is compared as text, so these spellings are part of the stored data;
  // changing one leaves cards already written under the old name unmatched.
  static constexpr std::string_view WEATHER = "weather";
  static constexpr std::string_view PLACES = "places";
  static constexpr std::string_view SPORTS = "sports";
  static constexpr std::string_view LOCATION = "location";
  static constexpr std::string_view CONNECTORS = "connectors";
  static constexpr std::string_view SOURCES = "sources";
};

// While off, the interface shows no rich weather, places or sports card; the presentations are
// still read, stored and written in full.
struct RichToolCards {
  static constexpr bool ENABLED = false;
};

struct WeatherCurrentPresentation {
  // Each reading is optional, so a missing temperature stays distinct from a real 0 degrees. A
  // default-built value has no readings at all.
  std::optional<double> temperatureF;
  std::optional<std::int32_t> weatherCode;
  std::optional<std::string> condition;
  std::optional<std::int32_t> humidityPercent;
  std::optional<double> precipitationInches;
  std::optional<double> windMph;

  // Doubles are compared exactly, without tolerance: 71.3 and 71.30001 make two values unequal,
  // and a NaN makes a value unequal even to itself.
  bool operator==(const WeatherCurrentPresentation&) const = default;
};
// A new member has to be added to this list by hand. One left out still counts in operator==, but
// code that walks the description does not see it. The same holds for the other described records
// below.
BOOST_DESCRIBE_STRUCT(WeatherCurrentPresentation, (),
                      (temperatureF, weatherCode, condition, humidityPercent, precipitationInches, windMph))

struct WeatherForecastDayPresentation {
  // The one member that cannot be absent; it is text and its format is not checked here.
  std::string date;
  std::optional<std::int32_t> weatherCode;
  std::optional<std::string> condition;
  std::optional<double> highF;
  std::optional<double> lowF;
  std::optional<std::int32_t> precipitationProbabilityPercent;

  bool operator==(const WeatherForecastDayPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(WeatherForecastDayPresentation, (),
                      (date, weatherCode, condition, highF, lowF, precipitationProbabilityPercent))

struct WeatherPresentation {
  std::string title;
  std::string locationName;
  // Held by value, so it is there even when no current reading is known; test its members, not the
  // record.
  WeatherCurrentPresentation current;
  // No forecast is an empty list; there is no separate absent state as for the optional members.
  std::vector<WeatherForecastDayPresentation> forecast;
  std::optional<std::string> sourceName;

  bool operator==(const WeatherPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(WeatherPresentation, (), (title, locationName, current, forecast, sourceName))

struct PlacePresentation {
  std::string name;
  std::string address;
  std::vector<std::string> categories;
  // The position has no absent state: a place built without one reads as 0, 0.
  double latitude = 0;
  double longitude = 0;
  std::optional<std::int32_t> distanceMeters;
  std::optional<double> rating;
  std::optional<std::int32_t> reviewCount;
  std::optional<std::string> price;
  // Three states: unknown, closed and open. Writing `if (place.isOpenNow)` asks whether it is
  // known, and is true for a closed place as well; read the value with `*` or compare it with
  // true.
  std::optional<bool> isOpenNow;
  std::optional<std::string> phone;
  std::optional<std::string> url;

  bool operator==(const PlacePresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(PlacePresentation, (),
                      (name, address, categories, latitude, longitude, distanceMeters, rating, reviewCount, price,
                       isOpenNow, phone, url))

struct PlacesPresentation {
  std::string title;
  std::string query;
  std::string near;
  double latitude = 0;
  double longitude = 0;
  // The places are owned copies, each with its own position, apart from the latitude and longitude
  // of the whole result.
  std::vector<PlacePresentation> places;

  bool operator==(const PlacesPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(PlacesPresentation, (), (title, query, near, latitude, longitude, places))

struct SportsCompetitorPresentation {
  std::string name;
  std::optional<std::string> abbreviation;
  // Kept as text, so equality is by spelling: "7" and "07" differ.
  std::optional<std::string> score;  // absent for an event in state "pre"
  std::optional<std::string> homeAway;
  std::optional<std::string> logoUrl;
  std::optional<bool> winner;  // absent for an event in state "pre"

  bool operator==(const SportsCompetitorPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(SportsCompetitorPresentation, (), (name, abbreviation, score, homeAway, logoUrl, winner))

struct SportsEventPresentation {
  std::string league;
  std::string name;
  std::optional<std::string> status;
  // Free text rather than an enum, so a value other than "pre" can be held without a change here.
  std::optional<std::string> state;
  std::optional<std::string> date;
  std::optional<std::string> venue;
  std::optional<std::string> url;
  // The number of competitors is not fixed at two; code that shows a pair must check the size
  // first.
  std::vector<SportsCompetitorPresentation> competitors;

  bool operator==(const SportsEventPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(SportsEventPresentation, (), (league, name, status, state, date, venue, url, competitors))

struct SportsPresentation {
  std::string title;
  std::string query;
  std::vector<SportsEventPresentation> events;

  bool operator==(const SportsPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(SportsPresentation, (), (title, query, events))

struct LocationPresentation {
  // The full address stands on its own, while the parts may each be missing; do not count on
  // rebuilding it from them.
  std::string address;
  std::optional<std::string> street;
  std::optional<std::string> city;
  std::optional<std::string> region;

  bool operator==(const LocationPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(LocationPresentation, (), (address, street, city, region))

struct ToolSourcePresentation {
  std::string title;
  std::string url;

  bool operator==(const ToolSourcePresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolSourcePresentation, (), (title, url))

inline auto jsonSchema(std::type_identity<ToolSourcePresentation>) {
  using namespace codec;
  // The JSON keys are the literals given here, not the C++ names, so renaming a member leaves the
  // JSON as it was. The Boost.Describe names do follow the member.
  return recordSchema<ToolSourcePresentation>("model.ToolSourcePresentation",
                                              requiredField("title", &ToolSourcePresentation::title),
                                              requiredField("url", &ToolSourcePresentation::url));
}

// The card of a tool result. The reader fills only the member that `type` names; the writer
// writes every member that is present.
struct ToolPresentation {
  // Nothing in the record ties this text to the members below. A card built by hand can name
  // "weather" and have no weather, so check the member before using it.
  std::string type;
  std::optional<WeatherPresentation> weather;
  std::optional<PlacesPresentation> places;
  std::optional<SportsPresentation> sports;
  std::optional<LocationPresentation> location;
  // An optional list has two kinds of nothing: no list, and a list that is present but empty.
  // Equality tells them apart.
  std::optional<std::vector<LoadedConnectorPresentation>> connectors;
  std::optional<std::vector<ToolSourcePresentation>> sources;

  bool operator==(const ToolPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolPresentation, (), (type, weather, places, sports, location, connectors, sources))

// A position with the address parts found for it.
struct GeographicLocation {
  double latitude = 0;
  double longitude = 0;
  std::string city;
  std::string region;
  // Declared after city and region but shown before them by displayName; positional initialisers
  // must follow the declaration.
  std::optional<std::string> street;
  std::optional<std::string> countryCode;

  // street, city and region, absent ones dropped, joined by ", " (empty parts stay).
  std::string displayName() const;

  bool operator==(const GeographicLocation&) const = default;
};
BOOST_DESCRIBE_STRUCT(GeographicLocation, (), (latitude, longitude, city, region, street, countryCode))

inline auto jsonSchema(std::type_identity<GeographicLocation>) {
  using namespace codec;
  // requiredField and optionalField follow the member types: the std::optional members are the
  // optional ones. Keep both in step when a member changes.
  return recordSchema<GeographicLocation>("model.GeographicLocation",
                                          requiredField("latitude", &GeographicLocation::latitude),
                                          requiredField("longitude", &GeographicLocation::longitude),
                                          requiredField("city", &GeographicLocation::city),
                                          requiredField("region", &GeographicLocation::region),
                                          optionalField("street", &GeographicLocation::street),
                                          optionalField("countryCode", &GeographicLocation::countryCode));
}

// Has the members of PlacePresentation plus `id` and `provider`. The two are separate types with
// no conversion here. Because `id` sits between distanceMeters and rating, positional initialisers
// for one do not fit the other past distanceMeters.
struct Place {
  std::string name;
  std::string address;
  std::vector<std::string> categories;
  double latitude = 0;
  double longitude = 0;
  std::optional<std::int32_t> distanceMeters;
  std::optional<std::string> id;
  std::optional<double> rating;
  std::optional<std::int32_t> reviewCount;
  std::optional<std::string> price;
  std::optional<bool> isOpenNow;
  std::optional<std::string> phone;
  std::optional<std::string> url;
  std::optional<std::string> provider;

  bool operator==(const Place&) const = default;
};
BOOST_DESCRIBE_STRUCT(Place, (),
                      (name, address, categories, latitude, longitude, distanceMeters, id, rating, reviewCount, price,
                       isOpenNow, phone, url, provider))

}  // namespace vorla::model
