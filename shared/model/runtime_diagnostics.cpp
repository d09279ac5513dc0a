#include "shared/model/runtime_diagnostics.hpp"

#include <array>
#include <limits>

#include "platform/core/errors.hpp"
#include "shared/model/codec/json_config.hpp"

namespace vorla::model {

namespace {

using codec::Json;

constexpr std::array<std::string_view, 2> kTextKeys = {"mode", "backend"};
constexpr std::array<std::string_view, 2> kFlagKeys = {"appliedUseMmap", "appliedFlashAttention"};
constexpr std::array<std::string_view, 14> kCountKeys = {
    "modelLoadCount",     "transitionCount",    "cancellationCount",  "modelFallbackCount", "activeOperations",
    "appliedGpuLayers",   "appliedContextTokens", "appliedBatchSize", "threads",            "lastTransitionMs",
    "contextsCreated",    "contextsDestroyed",  "projectorsCreated",  "projectorsDestroyed",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (auto k : keys) {
    if (k == key) return true;
  }
  return false;
}

// 1 to 64 characters, each an ASCII letter or digit, ".", "_", " " or "-".
bool isSafeText(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_' || c == ' ' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool isWholeNumberInRange(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return true;
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return false;  // a number with a fraction or exponent is not a whole-number literal
}

bool keep(const std::string& key, const Json& value) {
  if (value.is_object() || value.is_array()) return false;
  if (contains(kTextKeys, key)) return value.is_string() && isSafeText(value.get_ref<const std::string&>());
  if (contains(kFlagKeys, key)) return value.is_boolean();
  if (contains(kCountKeys, key)) return isWholeNumberInRange(value);
  return false;
}

}  // namespace

std::optional<std::string> sanitizedRuntimeDiagnostics(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  try {
    Json parsed = Json::parse(value->begin(), value->end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    std::string out;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
      if (!keep(it.key(), it.value())) continue;
      out += out.empty() ? "{" : ",";
      out += Json(it.key()).dump();
      out += ':';
      out += it.value().dump();
    }
    if (out.empty()) return std::nullopt;
    out += '}';
    return out;
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

}  // namespace vorla::model
