#pragma once
// Where a text pass can be cut. Each text pass before parsing (images stripped, bare links
// linked, source labels shortened, addresses linked) is exact when run piece by piece at a
// neutral line start: no fence, backtick run, bracket or parenthesis before it that the pass
// could still close or join across it. The scanners mirror each pass's own rules and err on
// the safe side: a line start they call neutral is one, some that are stay unnamed.
#include <cstddef>
#include <string_view>
#include <vector>

namespace vorla::app {

// For each of `lineStarts` (ascending offsets in `text`, each just after a "\n"), whether it is
// neutral for the pass named.
std::vector<bool> imageNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts);
std::vector<bool> linkNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts);
std::vector<bool> addressNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts);
std::vector<bool> sourceLabelNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts);

}  // namespace vorla::app
