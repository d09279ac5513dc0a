#include "platform/core/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <type_traits>

namespace platform {
namespace {

// The system's number text from the shortest digits that read back as the value: plain
// decimals from 0.001 up to below 10,000,000 in magnitude ("12.0", "0.001"), exponent form
// outside ("1.0E7", "9.0E-4"), always with a digit after the point.
template <class T>
std::string numberText(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form: "-1.2345e+07". Where one digit would do, the
  // text shows two all the same ("5.0E-324"), so of the two-digit texts that read back as the
  // value the closest one is as short and more exact ("4.9E-324").
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  char closer[64];
  if (scientific.find('.') == std::string_view::npos) {
    result = std::to_chars(closer, closer + sizeof closer - 1, value, std::chars_format::scientific, 1);
    *result.ptr = '\0';
    const bool readsBack = std::is_same_v<T, float> ? std::strtof(closer, nullptr) == value
                                                     : std::strtod(closer, nullptr) == value;
    if (readsBack) scientific = std::string_view(closer, static_cast<std::size_t>(result.ptr - closer));
  }
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  std::string text;
  if (mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // A two-digit text ending in zero is the one-digit value.
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent >= -3 && exponent < 7) {
    if (exponent < 0) {
      text += "0.";
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text += digits;
    } else {
      const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= integerDigits) {
        text += digits;
        text.append(integerDigits - digits.size(), '0');
        text += ".0";
      } else {
        text.append(digits, 0, integerDigits);
        text += '.';
        text.append(digits, integerDigits);
      }
    }
  } else {
    text += digits.front();
    text += '.';
    text += digits.size() > 1 ? digits.substr(1) : "0";
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

}  // namespace

std::string doubleText(double value) { return numberText(value); }

std::string floatText(float value) { return numberText(value); }

}  // namespace platform
