#pragma once
// Markdown documents: GitHub-flavoured Markdown (tables, strikethrough, task lists) parsed into
// immutable nodes of our own. No input makes the tree deep: nesting beyond kMaxMarkdownDepth
// levels is flattened to plain text. Raw HTML is kept as literal text, never passed through.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

enum class MarkdownNodeKind {
  document,
  blockQuote,
  list,
  item,
  codeBlock,
  paragraph,
  heading,
  thematicBreak,
  table,
  tableRow,
  tableCell,
  text,
  softBreak,
  lineBreak,
  code,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
};

std::string_view markdownNodeKindName(MarkdownNodeKind kind);

enum class MarkdownTableAlignment { none, left, center, right };

// Where a node stands in the parsed text: lines and byte columns counted from 1; 0 is unknown.
struct MarkdownSourceRange {
  int startLine = 0;
  int startColumn = 0;
  int endLine = 0;
  int endColumn = 0;
  bool isKnown() const { return startLine > 0 && startColumn > 0; }
  bool operator==(const MarkdownSourceRange&) const = default;
};

class MarkdownNode;
using MarkdownNodePtr = std::shared_ptr<const MarkdownNode>;

// One node; shared and never changed once made.
class MarkdownNode {
 public:
  MarkdownNodeKind kind = MarkdownNodeKind::text;
  MarkdownSourceRange range;
  std::string literal;      // text, code, code block
  std::string destination;  // link, image
  std::string title;        // link, image
  std::string fenceInfo;    // code block; empty for an indented one
  bool isFenced = false;    // code block
  int headingLevel = 0;     // heading, 1-6
  bool isOrdered = false;   // list
  int listStart = 0;        // ordered list
  bool isTight = false;     // list
  std::optional<bool> taskChecked;  // item of a task list
  std::vector<MarkdownTableAlignment> alignments;  // table
  bool isHeaderRow = false;                        // table row
  std::vector<MarkdownNodePtr> children;

  // A copy of `node` with other children.
  static MarkdownNodePtr withChildren(const MarkdownNode& node, std::vector<MarkdownNodePtr> children);
  static MarkdownNodePtr textNode(std::string text, MarkdownSourceRange range = {});
  // The node's text with markup dropped (breaks as "\n"); iterative.
  std::string plainText() const;
};

inline constexpr int kMaxMarkdownDepth = 64;

struct MarkdownParseOptions {
  // Off: an image reads as its alternative text.
  bool images = false;
};

// Parsing on the user interface's main thread would stall it.
class MarkdownMainThreadError : public IllegalStateError {
 public:
  using IllegalStateError::IllegalStateError;
};

// The document of `text`. Throws MarkdownMainThreadError on the main thread (when the user
// interface has installed one).
MarkdownNodePtr parseMarkdown(std::string_view text, const MarkdownParseOptions& options = {});

// The blocks of a document, in order.
const std::vector<MarkdownNodePtr>& topLevelBlocks(const MarkdownNode& document);
bool isTable(const MarkdownNode& node);
bool isCodeBlock(const MarkdownNode& node);
MarkdownNodePtr documentOf(std::vector<MarkdownNodePtr> blocks);

// A rebuilding visit: `visitNode` is called once per node and gives back the node that takes its
// place; the default rebuilds a node with children from the children's visits and returns a
// leaf as it is.
class MarkdownRewriter {
 public:
  virtual ~MarkdownRewriter() = default;
  virtual MarkdownNodePtr visit(const MarkdownNodePtr& node);

 protected:
  // The node rebuilt with each child replaced by `rewriteChild`'s nodes.
  MarkdownNodePtr visitChildren(const MarkdownNodePtr& node);
  virtual std::vector<MarkdownNodePtr> rewriteChild(const MarkdownNodePtr& child) { return {visit(child)}; }
};

// Counts of what cmark was handed, for tests and benchmarks of the budget.
std::uint64_t markdownBytesParsed();

}  // namespace platform
