#pragma once
// The renderable document: an immutable model of styled blocks made from a parsed Markdown
// document and a render configuration, off the main thread. The document view materialises
// it on the main thread (markdown_document_view.hpp). Blocks are shared: the parses of one view
// reuse the blocks of every top-level node they have seen (markdown_parses.hpp), so a growing
// reply costs only its new blocks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/markdown/quick/markdown_render_config.hpp"
#include "platform/markdown/markdown_document.hpp"

namespace vorla::app {

enum MarkdownRunStyle : unsigned {
  kRunEmphasis = 1,
  kRunStrong = 2,
  kRunStrikethrough = 4,
  kRunCode = 8,
  kRunMath = 16,
};

// A stretch of text in one style. A link keeps its destination; a citation shows its title.
struct MarkdownRun {
  std::string text;  // "\n" is a line break inside the block
  unsigned styles = 0;
  std::string link;
  std::optional<MarkdownCitation> citation;
  bool operator==(const MarkdownRun&) const = default;
};
using MarkdownRuns = std::vector<MarkdownRun>;

enum class MarkdownBlockKind { paragraph, heading, codeBlock, mathBlock, table, thematicBreak };

struct MarkdownRenderBlock {
  MarkdownBlockKind kind = MarkdownBlockKind::paragraph;
  int headingLevel = 0;    // 1-6
  int quoteDepth = 0;      // block quotes around the block
  int listDepth = 0;       // lists around the block
  bool inNumberedList = false;
  std::string listMarker;  // "•", "3.", "☐" or "☑" on an item's first block; empty otherwise
  MarkdownRuns runs;       // paragraph, heading
  std::string code;        // code block, math block: the source, without a final line break
  std::string language;    // code block: the fence's first word
  std::vector<std::vector<MarkdownRuns>> rows;  // table: rows of cells
  std::vector<platform::MarkdownTableAlignment> alignments;
  bool hasHeaderRow = false;
  bool operator==(const MarkdownRenderBlock&) const = default;
};
using MarkdownRenderBlockPtr = std::shared_ptr<const MarkdownRenderBlock>;

struct MarkdownRenderDocument {
  std::vector<MarkdownRenderBlockPtr> blocks;
  // The text of every block, as plain text, blocks apart by a blank line (tests, accessibility).
  std::string plainText() const;
};
using MarkdownRenderDocumentPtr = std::shared_ptr<const MarkdownRenderDocument>;

// The renderable document of a parsed document. Off the main thread in the application.
MarkdownRenderDocumentPtr renderDocumentOf(const platform::MarkdownNode& document, const MarkdownRenderConfig& config);

// The blocks of one top-level node.
std::vector<MarkdownRenderBlockPtr> renderBlocksOf(const platform::MarkdownNode& node, bool citations);

}  // namespace vorla::app
