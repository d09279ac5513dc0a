/*
 * Splits a source text into lines and turns strikethroughs opened by a lone "~" back into text.
 * Such a node is replaced in its parent by its own children between two literal "~" nodes, decided
 * by looking up its start position in the source lines.
 */
#include "app/markdown/single_wave_strikethroughs.hpp"

namespace vorla::app {

using platform::MarkdownNode;
using platform::MarkdownNodeKind;
using platform::MarkdownNodePtr;

std::vector<std::string> sourceLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // In "a\r\nb" the index goes from 1 to 3, so no empty line appears between "a" and "b".
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

bool SingleWaveStrikethroughs::isSingleWaveOpening(const platform::MarkdownSourceRange& range,
                                                   const std::vector<std::string>& lines) {
  if (!range.isKnown()) return false;
  if (range.startLine > static_cast<int>(lines.size())) return false;
  const std::string& line = lines[static_cast<std::size_t>(range.startLine - 1)];
  // Columns count from 1, in bytes; a negative one turns huge in the cast and fails the upper
  // bound.
  const auto column = static_cast<std::size_t>(range.startColumn);
  if (column < 1 || column > line.size()) return false;
  const std::size_t at = column - 1;
  if (line[at] != '~') return false;
  if (at > 0 && line[at - 1] == '~') return false;
  if (at + 1 < line.size() && line[at + 1] == '~') return false;
  return true;
}

std::vector<MarkdownNodePtr> SingleWaveStrikethroughs::rewriteChild(const MarkdownNodePtr& child) {
  MarkdownNodePtr rewritten = visit(child);
  // The range comes from the parsed `child`, as the source lines describe that node and not its
  // rewritten form.
  if (rewritten->kind != MarkdownNodeKind::strikethrough || !isSingleWaveOpening(child->range, lines_)) {
    return {rewritten};
  }
  std::vector<MarkdownNodePtr> out;
  out.reserve(rewritten->children.size() + 2);
  out.push_back(MarkdownNode::textNode("~"));
  for (const MarkdownNodePtr& inner : rewritten->children) out.push_back(inner);
  out.push_back(MarkdownNode::textNode("~"));
  return out;
}

}  // namespace vorla::app
