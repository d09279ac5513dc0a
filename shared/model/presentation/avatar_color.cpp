#include "shared/model/presentation/avatar_color.hpp"

#include <array>
#include <cstdint>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::model {

namespace {
constexpr std::array<std::string_view, 6> kPalette = {"#5C6BC0", "#26A69A", "#EF5350",
                                                      "#AB47BC", "#42A5F5", "#FFA726"};
}  // namespace

std::string avatarColorHex(std::string_view name) {
  std::uint32_t hash = 0;
  for (char16_t unit : platform::toUtf16(name)) hash = 31u * hash + unit;
  return std::string(kPalette[(hash & 0x7FFFFFFFu) % kPalette.size()]);
}

std::string senderInitials(std::string_view name) {
  if (name.empty()) return {};
  // The first UTF-16 unit. A character above the basic plane is taken whole: half of a
  // surrogate pair cannot be written in UTF-8.
  auto first = platform::decodeCodePoint(name, 0);
  std::string character;
  platform::appendUtf8(character, first.value);
  return platform::toUpperCase(character);
}

}  // namespace vorla::model
