#pragma once
// Cutting the decoded text of a text-like document into located evidence units: Markdown by
// heading sections, HTML by first turning it into Markdown-like text, plain text, XML and JSON
// by runs of lines, delimited tables by rows. Lengths count UTF-16 units.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/attachment_context.hpp"

namespace vorla::desktop {

inline constexpr std::size_t LINE_CHUNK_LIMIT = 4000;
inline constexpr std::size_t ROWS_PER_UNIT = 20;

std::vector<model::DocumentEvidenceUnit> structuredTextUnits(std::string_view fileName, std::string_view text,
                                                             model::DocumentFormat format, bool complete);
std::vector<model::DocumentEvidenceUnit> markdownSectionUnits(std::string_view text);
std::vector<model::DocumentEvidenceUnit> lineUnits(std::string_view text);
std::vector<std::vector<std::string>> chunkLines(const std::vector<std::string>& lines);
std::string htmlToStructuredText(std::string_view html);
std::string decodeHtmlEntities(std::string_view text);
// The JSON text parsed and written again with four spaces of indent per level, keys in their
// order; the text unchanged when it does not parse (duplicate keys and very deep nesting
// included).
std::string prettyJson(std::string_view text);

std::vector<model::DocumentEvidenceUnit> delimitedRowUnits(std::string_view fileName, std::string_view text);
std::vector<std::string> parseDelimitedLine(std::string_view line, char delimiter);

}  // namespace vorla::desktop
