#pragma once
// The JSON codec handed to HTTP clients and the shared core: its settings and the compact
// writing and reading of JSON values. Records read themselves from the parsed value and take
// `settings()` into account (unknown keys, defaults for null or unknown enumeration names).

#include <boost/describe.hpp>

#include <string>
#include <string_view>

#include "platform/http/http_client.hpp"
#include "platform/json/json.hpp"

namespace lumar {

struct JsonCodecSettings {
  bool encodeDefaults = false;
  bool ignoreUnknownKeys = false;
  // Unquoted keys and values cannot be read by the JSON parser underneath; this switch is
  // kept so that callers can see what the codec was asked for.
  bool isLenient = false;
  bool prettyPrint = false;
  bool coerceInputValues = false;
  bool explicitNulls = true;
  std::string classDiscriminator = "type";

  bool operator==(const JsonCodecSettings&) const = default;
};
BOOST_DESCRIBE_STRUCT(JsonCodecSettings, (),
                      (encodeDefaults, ignoreUnknownKeys, isLenient, prettyPrint, coerceInputValues, explicitNulls,
                       classDiscriminator))

class JsonCodec final : public platform::JsonBodyCodec {
 public:
  explicit JsonCodec(JsonCodecSettings settings = {}) : settings_(std::move(settings)) {}

  const JsonCodecSettings& settings() const { return settings_; }

  // Compact text unless pretty printing is on. Non-finite numbers are refused.
  std::string encode(const platform::Json& value) const override;
  std::string encode(const platform::OrderedJson& value) const;
  // One JSON value; malformed text (a number beyond a double too) fails with
  // nlohmann::json::parse_error.
  platform::Json decode(std::string_view text) const override;
  platform::OrderedJson decodeOrdered(std::string_view text) const;

 private:
  JsonCodecSettings settings_;
};

}  // namespace lumar
