#pragma once
// Where an edit changed a text: how long a start and an end the text before and the text after
// have in common, in their own code units. The end never reaches into the start, so
// `before[start, before.size() - end)` is what the edit replaced and `after[start, after.size()
// - end)` what it put in its place.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform {

struct CommonEnds {
  std::size_t start = 0;
  std::size_t end = 0;
};

template <class Char>
CommonEnds commonEnds(std::basic_string_view<Char> before, std::basic_string_view<Char> after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  CommonEnds ends;
  while (ends.start < shorter && before[ends.start] == after[ends.start]) ++ends.start;
  while (ends.end < shorter - ends.start &&
         before[before.size() - 1 - ends.end] == after[after.size() - 1 - ends.end]) {
    ++ends.end;
  }
  return ends;
}

}  // namespace platform
