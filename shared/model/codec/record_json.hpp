#pragma once
// A configured reader and writer of records: the entry point callers hold, one instance per
// configuration (unknown keys skipped or rejected, defaults written or left out).

#include <string>
#include <string_view>

#include "shared/model/codec/json_config.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/codec/value_codecs.hpp"

namespace vorla::model::codec {

// Parses one JSON text: exactly one top-level value, no key twice in an object (an ambiguous
// reply is refused rather than guessed at). Malformed text is a platform::JsonError.
Json parseJsonText(std::string_view text);
// The compact text of a tree.
std::string writeJsonText(const Json& json);

class RecordJson {
 public:
  constexpr RecordJson() = default;
  constexpr explicit RecordJson(JsonConfig config) : config_(config) {}

  const JsonConfig& config() const noexcept { return config_; }

  template <class T, class Codec = ValueCodec<T>>
  Json encodeToJson(const T& value) const {
    return Codec::encode(value, config_);
  }

  template <class T, class Codec = ValueCodec<T>>
  std::string encodeToString(const T& value) const {
    return writeJsonText(Codec::encode(value, config_));
  }

  template <class T, class Codec = ValueCodec<T>>
  T decodeFromJson(const Json& json) const {
    return Codec::decode(json, config_);
  }

  template <class T, class Codec = ValueCodec<T>>
  T decodeFromString(std::string_view text) const {
    return Codec::decode(parseJsonText(text), config_);
  }

 private:
  JsonConfig config_;
};

}  // namespace vorla::model::codec
