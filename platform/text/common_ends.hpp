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

// How long an end the two have in common that leaves the first `start` units of each alone
// (`start` at most the shorter's size).
template <class Char>
std::size_t commonEnd(std::basic_string_view<Char> before, std::basic_string_view<Char> after, std::size_t start) {
  const std::size_t most = std::min(before.size(), after.size()) - start;
  std::size_t end = 0;
  while (end < most && before[before.size() - 1 - end] == after[after.size() - 1 - end]) ++end;
  return end;
}

template <class Char>
CommonEnds commonEnds(std::basic_string_view<Char> before, std::basic_string_view<Char> after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  CommonEnds ends;
  while (ends.start < shorter && before[ends.start] == after[ends.start]) ++ends.start;
  ends.end = commonEnd(before, after, ends.start);
  return ends;
}

}  // namespace platform
