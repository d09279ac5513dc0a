/*
 * Converts tool presentations between JSON and typed structs. Parsing reads the type, hands the
 * matching payload to its reader and gives nothing when the type is unknown or a required field is
 * missing; damaged entries inside most lists are skipped instead. The readers share small field
 * helpers that treat a wrong or blank value as absent. Writing goes the other way through one
 * builder per payload, leaving absent optional fields out, so the key names in readers and
 * builders must stay in step.
 */
#include "shared/model/presentation/tool_presentation_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

namespace {

using codec::Json;

// The text of a JSON primitive other than null: a string's content, a number's or a boolean's literal.
std::optional<std::string> primitiveText(const Json& value) {
  // Null counts as absent, just like a missing key, and containers have no single text to give.
  if (value.is_null() || value.is_object() || value.is_array()) return std::nullopt;
  return platform::primitiveContent(value);
}

// The pointer refers into the object, so it is valid only while that object lives unchanged. A key
// holding JSON null still gives a non-null pointer; callers check the value's kind.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A JSON string that is not blank, taken unchanged.
std::optional<std::string> readText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (platform::isBlank(text)) return std::nullopt;
  return text;
}

// The whole text must be one finite decimal number. A single leading plus is removed first because
// from_chars does not accept one.
std::optional<double> parseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Only decimal notation: from_chars would also take "inf" and "nan".
  for (char c : text) {
    bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!allowed) return std::nullopt;
  }
  double result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // A partial read is refused: "1.2.3" stops after "1.2" and gives nothing. So does "1e999", which
  // is out of range for a double.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result)) return std::nullopt;
  return result;
}

// Whole numbers only: "12" and "+12" are read, while "12.0" stops at the point and "2147483648"
// overflows, and both give nothing rather than a rounded or clamped value.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
  std::int32_t result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return result;
}

// Works on the primitive's text, so the string "72.5" is accepted as well as the number 72.5. A
// boolean fails in parseDecimal because of its letters.
std::optional<double> readNumber(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  auto text = primitiveText(*value);
  return text ? parseDecimal(*text) : std::nullopt;
}

// Accepts numbers in strings like readNumber, but a text with a fraction or an exponent, such as
// "1e2", counts as absent.
std::optional<std::int32_t> readWholeNumber(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  auto text = primitiveText(*value);
  return text ? parseInt32(*text) : std::nullopt;
}

// Takes a JSON boolean or a string spelling one in any ASCII case, such as "True". Numbers are not
// flags: 1 gives nothing, so unknown stays distinct from false.
std::optional<bool> readFlag(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  auto text = primitiveText(*value);
  if (!text) return std::nullopt;
  std::string lower;
  for (char c : *text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

// Gives back a reference either into the object or to one shared empty array, so callers can loop
// without a check. A missing key and a value of the wrong kind both look like an empty list.
const Json& readList(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json* value = member(object, key);
  return value != nullptr && value->is_array() ? *value : empty;
}

const Json* readObject(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

// Title, place name and the "current" object are required; without one of them there is no weather
// at all. Each reading inside "current" may be absent, so an empty object there is enough.
std::optional<WeatherPresentation> readWeather(const Json& object) {
  auto title = readText(object, "title");
  auto locationName = readText(object, "locationName");
  // Also reached when "locationName" is present but blank or not a string, since readText treats
  // those as absent.
  if (!locationName) locationName = readText(object, "location");
  const Json* current = readObject(object, "current");
  if (!title || !locationName || current == nullptr) return std::nullopt;
  WeatherPresentation weather;
  weather.title = std::move(*title);
  weather.locationName = std::move(*locationName);
  weather.current = WeatherCurrentPresentation{
      readNumber(*current, "temperatureF"),  readWholeNumber(*current, "weatherCode"),
      readText(*current, "condition"),       readWholeNumber(*current, "humidityPercent"),
      readNumber(*current, "precipitationInches"), readNumber(*current, "windMph"),
  };
  for (const Json& day : readList(object, "forecast")) {
    // A day that is not an object or has no date is dropped alone; the other days keep their
    // order.
    if (!day.is_object()) continue;
    auto date = readText(day, "date");
    if (!date) continue;
    weather.forecast.push_back(WeatherForecastDayPresentation{
        std::move(*date), readWholeNumber(day, "weatherCode"), readText(day, "condition"), readNumber(day, "highF"),
        readNumber(day, "lowF"), readWholeNumber(day, "precipitationProbabilityPercent")});
  }
  weather.sourceName = readText(object, "sourceName");
  return weather;
}

// Needs a title, the "near" text and both coordinates. The query is optional and becomes an empty
// string, so the struct does not tell a missing query from a blank one.
std::optional<PlacesPresentation> readPlaces(const Json& object) {
  auto title = readText(object, "title");
  auto near = readText(object, "near");
  auto latitude = readNumber(object, "latitude");
  auto longitude = readNumber(object, "longitude");
  if (!title || !near || !latitude || !longitude) return std::nullopt;
  PlacesPresentation places{std::move(*title), readText(object, "query").value_or(""), std::move(*near), *latitude,
                            *longitude, {}};
  for (const Json& element : readList(object, "places")) {
    if (!element.is_object()) continue;
    auto name = readText(element, "name");
    auto placeLatitude = readNumber(element, "latitude");
    auto placeLongitude = readNumber(element, "longitude");
    // A place without a name or a full position is left out, so each place in the result has
    // coordinates.
    if (!name || !placeLatitude || !placeLongitude) continue;
    std::vector<std::string> categories;
    for (const Json& category : readList(element, "categories")) {
      // Blank strings are kept here, unlike fields read through readText; only non-strings are
      // dropped.
      if (category.is_string()) categories.push_back(category.get<std::string>());
    }
    places.places.push_back(PlacePresentation{
        std::move(*name), readText(element, "address").value_or(""), std::move(categories), *placeLatitude,
        *placeLongitude, readWholeNumber(element, "distanceMeters"), readNumber(element, "rating"),
        readWholeNumber(element, "reviewCount"), readText(element, "price"), readFlag(element, "isOpenNow"),
        readText(element, "phone"), readText(element, "url")});
  }
  return places;
}

// Only the title is required. A missing, wrong or empty "events" list still gives a valid result
// with no events.
std::optional<SportsPresentation> readSports(const Json& object) {
  auto title = readText(object, "title");
  if (!title) return std::nullopt;
  SportsPresentation sports{std::move(*title), readText(object, "query").value_or(""), {}};
  for (const Json& element : readList(object, "events")) {
    if (!element.is_object()) continue;
    auto league = readText(element, "league");
    auto name = readText(element, "name");
    // League and name are both needed to keep an event; status, state, date, venue and url may be
    // absent.
    if (!league || !name) continue;
    SportsEventPresentation event{std::move(*league),          std::move(*name),         readText(element, "status"),
                                  readText(element, "state"),  readText(element, "date"), readText(element, "venue"),
                                  readText(element, "url"),    {}};
    // Before the event starts the source's scores and winners mean nothing.
    bool notStarted = event.state == "pre";
    for (const Json& competitor : readList(element, "competitors")) {
      if (!competitor.is_object()) continue;
      auto competitorName = readText(competitor, "name");
      // An unnamed competitor is dropped while its event stays, so an event can end up with one
      // competitor or none.
      if (!competitorName) continue;
      SportsCompetitorPresentation entry{std::move(*competitorName), readText(competitor, "abbreviation"),
                                         readText(competitor, "score"), readText(competitor, "homeAway"),
                                         readText(competitor, "logoUrl"), readFlag(competitor, "winner")};
      // Clears only the score and the winner; the name, logo and side remain. The state must be
      // exactly "pre": an absent or differently spelled state keeps both values.
      if (notStarted) {
        entry.score.reset();
        entry.winner.reset();
      }
      event.competitors.push_back(std::move(entry));
    }
    sports.events.push_back(std::move(event));
  }
  return sports;
}

// The full address is required, while street, city and region are details that may be absent
// independently.
std::optional<LocationPresentation> readLocation(const Json& object) {
  auto address = readText(object, "address");
  if (!address) return std::nullopt;
  return LocationPresentation{std::move(*address), readText(object, "street"), readText(object, "city"),
                              readText(object, "region")};
}

// The list is decoded in one call, so a decoding failure loses all connectors and with them the
// presentation. This is stricter than readSources, which decodes entry by entry.
std::optional<std::vector<LoadedConnectorPresentation>> readConnectors(const Json& element) {
  const Json* value = member(element, "connectors");
  if (value == nullptr) return std::nullopt;
  try {
    return codec::ValueCodec<std::vector<LoadedConnectorPresentation>>::decode(*value, kPresentationJson);
  } catch (const std::exception&) {
    // Must run inside the handler, before the failure is taken for bad data, so that a
    // cancellation caught here is passed on instead of becoming an absent value.
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

// An absent or non-array "sources" gives nothing, which rejects the presentation. An empty array,
// or one whose entries all fail, gives an empty list, and the presentation is kept.
std::optional<std::vector<ToolSourcePresentation>> readSources(const Json& element) {
  const Json* value = member(element, "sources");
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<ToolSourcePresentation> sources;
  for (const Json& source : *value) {
    try {
      sources.push_back(codec::ValueCodec<ToolSourcePresentation>::decode(source, kPresentationJson));
    } catch (const std::exception&) {
      // Reached for a source that does not decode: it is skipped and the loop goes on, unless the
      // task was cancelled.
      platform::rethrowIfCancelled();
    }
  }
  return sources;
}

using platform::putIfPresent;

// The place name is written as "locationName" even when it was read from "location", so a round
// trip settles on one key.
Json weatherJson(const WeatherPresentation& weather) {
  Json out = Json::object();
  out["title"] = weather.title;
  out["locationName"] = weather.locationName;
  Json current = Json::object();
  putIfPresent(current, "temperatureF", weather.current.temperatureF);
  putIfPresent(current, "weatherCode", weather.current.weatherCode);
  putIfPresent(current, "condition", weather.current.condition);
  putIfPresent(current, "humidityPercent", weather.current.humidityPercent);
  putIfPresent(current, "precipitationInches", weather.current.precipitationInches);
  putIfPresent(current, "windMph", weather.current.windMph);
  // Written even when no reading is present, because readWeather refuses weather without a
  // "current" object.
  out["current"] = std::move(current);
  Json forecast = Json::array();
  for (const auto& day : weather.forecast) {
    Json entry = Json::object();
    entry["date"] = day.date;
    putIfPresent(entry, "weatherCode", day.weatherCode);
    putIfPresent(entry, "condition", day.condition);
    putIfPresent(entry, "highF", day.highF);
    putIfPresent(entry, "lowF", day.lowF);
    putIfPresent(entry, "precipitationProbabilityPercent", day.precipitationProbabilityPercent);
    forecast.push_back(std::move(entry));
  }
  out["forecast"] = std::move(forecast);
  putIfPresent(out, "sourceName", weather.sourceName);
  return out;
}

// Query and address are written even when empty; readPlaces turns the blank text back into an
// empty string, so nothing changes on a round trip.
Json placesJson(const PlacesPresentation& places) {
  Json out = Json::object();
  out["title"] = places.title;
  out["query"] = places.query;
  out["near"] = places.near;
  out["latitude"] = places.latitude;
  out["longitude"] = places.longitude;
  Json list = Json::array();
  for (const auto& place : places.places) {
    Json entry = Json::object();
    entry["name"] = place.name;
    entry["address"] = place.address;
    entry["categories"] = place.categories;
    entry["latitude"] = place.latitude;
    entry["longitude"] = place.longitude;
    // From here on the fields are optional: an absent one leaves no key, rather than a null.
    putIfPresent(entry, "distanceMeters", place.distanceMeters);
    putIfPresent(entry, "rating", place.rating);
    putIfPresent(entry, "reviewCount", place.reviewCount);
    putIfPresent(entry, "price", place.price);
    putIfPresent(entry, "isOpenNow", place.isOpenNow);
    putIfPresent(entry, "phone", place.phone);
    putIfPresent(entry, "url", place.url);
    list.push_back(std::move(entry));
  }
  out["places"] = std::move(list);
  return out;
}

// Scores and winners that readSports cleared for an event not yet started are absent here too, so
// they do not reappear in the written JSON.
Json sportsJson(const SportsPresentation& sports) {
  Json out = Json::object();
  out["title"] = sports.title;
  out["query"] = sports.query;
  Json events = Json::array();
  for (const auto& event : sports.events) {
    Json entry = Json::object();
    entry["league"] = event.league;
    entry["name"] = event.name;
    putIfPresent(entry, "status", event.status);
    putIfPresent(entry, "state", event.state);
    putIfPresent(entry, "date", event.date);
    putIfPresent(entry, "venue", event.venue);
    putIfPresent(entry, "url", event.url);
    Json competitors = Json::array();
    for (const auto& competitor : event.competitors) {
      Json c = Json::object();
      c["name"] = competitor.name;
      putIfPresent(c, "abbreviation", competitor.abbreviation);
      putIfPresent(c, "score", competitor.score);
      putIfPresent(c, "homeAway", competitor.homeAway);
      putIfPresent(c, "logoUrl", competitor.logoUrl);
      putIfPresent(c, "winner", competitor.winner);
      competitors.push_back(std::move(c));
    }
    // Set even when the list is empty, so an event without competitors carries an empty array.
    entry["competitors"] = std::move(competitors);
    events.push_back(std::move(entry));
  }
  out["events"] = std::move(events);
  return out;
}

// The address is the one key always written, matching the one field readLocation requires.
Json locationJson(const LocationPresentation& location) {
  Json out = Json::object();
  out["address"] = location.address;
  putIfPresent(out, "street", location.street);
  putIfPresent(out, "city", location.city);
  putIfPresent(out, "region", location.region);
  return out;
}

}  // namespace

// Only the payload named by the type is read; payloads under other keys are ignored. A result
// therefore holds exactly one payload, and it is complete as far as its reader requires.
std::optional<ToolPresentation> parseToolPresentation(const Json* element) {
  if (element == nullptr || !element->is_object()) return std::nullopt;
  auto type = readText(*element, "type");
  if (!type) return std::nullopt;
  // The type is copied, not moved, because the comparisons below still read it. The six payloads
  // start absent.
  ToolPresentation presentation{*type, {}, {}, {}, {}, {}, {}};
  if (*type == ToolPresentationType::WEATHER) {
    const Json* weather = readObject(*element, "weather");
    // The single equals sign is intended: the payload is stored first and then tested for
    // presence. The null test must come first, since the reader takes a reference. The next three
    // branches work the same way.
    if (weather == nullptr || !(presentation.weather = readWeather(*weather))) return std::nullopt;
  } else if (*type == ToolPresentationType::PLACES) {
    const Json* places = readObject(*element, "places");
    if (places == nullptr || !(presentation.places = readPlaces(*places))) return std::nullopt;
  } else if (*type == ToolPresentationType::SPORTS) {
    const Json* sports = readObject(*element, "sports");
    if (sports == nullptr || !(presentation.sports = readSports(*sports))) return std::nullopt;
  } else if (*type == ToolPresentationType::LOCATION) {
    const Json* location = readObject(*element, "location");
    if (location == nullptr || !(presentation.location = readLocation(*location))) return std::nullopt;
  } else if (*type == ToolPresentationType::CONNECTORS) {
    // Connectors and sources are lists directly under the element, not objects with fields of
    // their own, so their readers take the whole element and find the key themselves.
    if (!(presentation.connectors = readConnectors(*element))) return std::nullopt;
  } else if (*type == ToolPresentationType::SOURCES) {
    if (!(presentation.sources = readSources(*element))) return std::nullopt;
  } else {
    // A type not listed above gives nothing, even when the element carries a payload that could be
    // read.
    return std::nullopt;
  }
  return presentation;
}

// An absent element becomes a null pointer, which the other overload answers with nothing.
std::optional<ToolPresentation> parseToolPresentation(const std::optional<Json>& element) {
  return parseToolPresentation(element ? &*element : nullptr);
}

// Writes each payload that is set without comparing it with the type. For a value from
// parseToolPresentation that is the one matching payload; a value built by hand must keep the two
// consistent, or reading it back will fail or lose data.
Json toJson(const ToolPresentation& presentation) {
  Json out = Json::object();
  out["type"] = presentation.type;
  if (presentation.connectors) {
    // Encoding uses a default JsonConfig, whereas the readers decode with kPresentationJson; a
    // change to the latter does not affect what is written here.
    out["connectors"] =
        codec::ValueCodec<std::vector<LoadedConnectorPresentation>>::encode(*presentation.connectors, codec::JsonConfig{});
  }
  if (presentation.sources) {
    out["sources"] =
        codec::ValueCodec<std::vector<ToolSourcePresentation>>::encode(*presentation.sources, codec::JsonConfig{});
  }
  if (presentation.weather) out["weather"] = weatherJson(*presentation.weather);
  if (presentation.places) out["places"] = placesJson(*presentation.places);
  if (presentation.sports) out["sports"] = sportsJson(*presentation.sports);
  if (presentation.location) out["location"] = locationJson(*presentation.location);
  return out;
}

}  // namespace vorla::model
