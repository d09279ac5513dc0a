#pragma once
// User-perceived characters (extended grapheme clusters, ICU's root rules): an emoji with a
// skin tone, a flag, a letter with combining marks each count as one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The clusters of the text, in order; together they are the text, byte for byte.
std::vector<std::string> graphemeClusters(std::string_view text);

// Byte offsets at which clusters start, followed by the text's size ({0} for the empty text
// gives {0}).
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

std::size_t graphemeCount(std::string_view text);

// Where the cluster holding byte `offset` starts: the last boundary at or before it, as
// graphemeBoundaries finds it, without segmenting the text before it (the text's size for an
// offset at or past the end).
std::size_t graphemeStartAt(std::string_view text, std::size_t offset);

}  // namespace platform
