#pragma once
// Small pieces the text passes of replies share while they walk a reply byte by byte.
#include <cstddef>
#include <string_view>

namespace vorla::app {

// "Not found" for the positions the passes search for.
inline constexpr std::size_t kNone = std::string_view::npos;

// Space, tab, line feed, vertical tab, form feed or carriage return.
inline bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace vorla::app
