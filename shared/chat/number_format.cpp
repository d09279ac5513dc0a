#include "shared/chat/number_format.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::chat {
namespace {

// floor(v) plus 1 when the rest is at least one half. Not floor(v + 0.5): that sum rounds
// 0.49999999999999994 up to 1. Clamped before the cast, which would be undefined out of range.
std::int32_t roundHalfUp(double value) {
  if (std::isnan(value)) throw platform::IllegalArgumentError("Cannot round NaN value.");
  double rounded = std::floor(value);
  if (value - rounded >= 0.5) rounded += 1;
  if (!(rounded < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (!(rounded > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::string formatDecimal(double value) {
  std::string text = platform::doubleText(static_cast<double>(roundHalfUp(value * 100)) / 100);
  const auto point = text.find('.');
  if (point == std::string::npos) return text + ".00";
  const auto nextPoint = text.find('.', point + 1);
  const auto decimals = (nextPoint == std::string::npos ? text.size() : nextPoint) - point - 1;
  if (decimals == 1) text += "0";
  return text;
}

std::string formatSingleDecimal(double value) {
  std::string text = platform::doubleText(static_cast<double>(roundHalfUp(value * 10)) / 10);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string formatInteger(double value) { return std::to_string(roundHalfUp(value)); }

}  // namespace vorla::chat
