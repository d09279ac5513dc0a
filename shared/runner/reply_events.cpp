/*
 * Converts reply events to and from JSON objects, choosing the record type by the "type" word.
 * Each word comes from the serial name in the event's jsonSchema table. Decoding, the type check
 * and the key lists walk the alternatives of the ReplyEvent variant, so one added there with its
 * table is covered by them all. The list functions apply the single-event ones to each array
 * element.
 */
#include "shared/runner/reply_events.hpp"

#include <array>
#include <utility>

namespace vorla::runner {

namespace {

using namespace reply_event;

// Keys outside a table are dropped silently here; RunnerReplyContent::readEntry() notices them by
// comparing with replyEventContractKeys().
const WireConfig& replyCodec() {
  static const WireConfig config{"type", UndefinedKeys::Skip};
  return config;
}

constexpr std::string_view kFamily = "ReplyEvent.";

// Cuts the 11-character family prefix at compile time: "ReplyEvent.text_delta" becomes
// "text_delta". A longer serial name without that prefix would lose its first 11 characters all
// the same.
template <class T>
constexpr std::string_view kType = jsonSchema(std::type_identity<T>{}).serialName.substr(kFamily.size());

template <std::size_t I = 0>
ReplyEvent readByType(std::string_view type, const Json& value) {
  // The alternatives are tried in variant order; the index one past the last has no type and ends
  // in the error.
  if constexpr (I == std::variant_size_v<ReplyEvent>) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown type '" + std::string(type) + "' of ReplyEvent");
  } else {
    using T = std::variant_alternative_t<I, ReplyEvent>;
    if (kType<T> == type) return WireRecordCodec<T>::decode(value, replyCodec(), /*tagged=*/true);
    return readByType<I + 1>(type, value);
  }
}

template <class T>
std::vector<std::string_view> tableKeys() {
  return std::apply([](const auto&... field) { return std::vector<std::string_view>{field.key...}; },
                    jsonSchema(std::type_identity<T>{}).fields);
}

}  // namespace

namespace reply_event {

std::optional<RawJson> KeptPrimitiveCodec::decode(const Json& json, const WireConfig& config, std::string_view key,
                                                  std::string_view serialName) {
  // Strings pass as well, so is_error can reach the replay as "true", which is no boolean and
  // counts as an error there.
  if (!json.is_null() && !json.is_primitive()) {
    failWire(platform::JsonErrorKind::WrongType, "Expected a JSON primitive for '" + std::string(key) + "'");
  }
  return KeptJsonCodec::decode(json, config, key, serialName);
}

Json KeptJsonCodec::encode(const std::optional<RawJson>& value, const WireConfig& config) {
  return encodeWire(value, config);
}

std::optional<RawJson> KeptJsonCodec::decode(const Json& json, const WireConfig& config, std::string_view,
                                             std::string_view) {
  return decodeWire<std::optional<RawJson>>(json, config);
}

}  // namespace reply_event

// The returned view points at static text and outlives the event.
std::string_view typeOf(const ReplyEvent& event) {
  return std::visit([](const auto& e) { return kType<std::decay_t<decltype(e)>>; }, event);
}

bool isKnownReplyEventType(std::string_view type) {
  bool known = false;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((known = known || kType<std::variant_alternative_t<I, ReplyEvent>> == type), ...);
  }(std::make_index_sequence<std::variant_size_v<ReplyEvent>>{});
  return known;
}

const std::vector<std::string_view>& replyEventContractKeys(std::string_view type) {
  constexpr std::size_t kTypes = std::variant_size_v<ReplyEvent>;
  static const auto keys = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::vector<std::string_view>, kTypes>{tableKeys<std::variant_alternative_t<I, ReplyEvent>>()...};
  }(std::make_index_sequence<kTypes>{});
  static const std::vector<std::string_view> none;
  const std::vector<std::string_view>* found = &none;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((kType<std::variant_alternative_t<I, ReplyEvent>> == type ? (void)(found = &keys[I]) : (void)0), ...);
  }(std::make_index_sequence<kTypes>{});
  return *found;
}

ReplyEvent decodeReplyEvent(const Json& value) {
  std::string type = readDiscriminator(value, replyCodec(), "ReplyEvent");
  return readByType(type, value);
}

Json encodeReplyEvent(const ReplyEvent& event) {
  Json out = Json::object();
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        out[replyCodec().discriminator] = std::string(kType<T>);
        WireRecordCodec<T>::encodeInto(out, e, replyCodec());
      },
      event);
  return out;
}

std::vector<ReplyEvent> decodeReplyEvents(std::string_view eventsJson) {
  Json value = parseWireJson(eventsJson);
  if (!value.is_array()) failWire(platform::JsonErrorKind::WrongType, std::string("Reply events are a JSON array"));
  std::vector<ReplyEvent> events;
  events.reserve(value.size());
  // The first bad event throws and discards the whole list, unlike RunnerReplyContent::decode(),
  // which judges each entry by itself.
  for (const auto& element : value) events.push_back(decodeReplyEvent(element));
  return events;
}

std::string encodeReplyEvents(const std::vector<ReplyEvent>& events) {
  Json out = Json::array();
  for (const auto& e : events) out.push_back(encodeReplyEvent(e));
  return compactJson(out);
}

}  // namespace vorla::runner
