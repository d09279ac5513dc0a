#pragma once
// Markdown documents: GitHub-flavoured Markdown (tables, strikethrough, task lists) parsed into
// immutable nodes of our own. No input makes the tree deep: nesting beyond kMaxMarkdownDepth
// levels is flattened to plain text. Raw HTML is kept as literal text, never passed through.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/index_iterator.hpp"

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
  math,       // inline LaTeX, its source in `literal`
  mathBlock,  // display LaTeX standing alone as a paragraph, its source in `literal`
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

// The children of a node, read like a vector. A long sequence keeps its elements in shared chunks
// that never change, so a copy that gains a few more nodes (a streamed document that grows by a
// block at a time) shares all but its last few elements with the original instead of copying
// them: copying costs the number of chunks (logarithmic) plus the few elements after them.
class MarkdownChildren {
 public:
  using const_iterator = platform::IndexIterator<MarkdownChildren, MarkdownNodePtr>;
  using value_type = MarkdownNodePtr;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const MarkdownNodePtr&;
  using const_reference = const MarkdownNodePtr&;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  // Appending shares the elements past the last chunk once there are this many.
  static constexpr std::size_t kOpenLength = 32;

  MarkdownChildren() = default;
  MarkdownChildren(std::vector<MarkdownNodePtr> nodes);  // NOLINT(google-explicit-constructor): stands for a vector
  MarkdownChildren(std::initializer_list<MarkdownNodePtr> nodes) : MarkdownChildren(std::vector(nodes)) {}
  // `shared` followed by `more`, which stay this sequence's own (nothing of `shared` is copied
  // or regrouped, whatever its length).
  MarkdownChildren(const MarkdownChildren& shared, std::vector<MarkdownNodePtr> more);

  std::size_t size() const { return sharedSize_ + open_.size(); }
  bool empty() const { return size() == 0; }
  const MarkdownNodePtr& operator[](std::size_t index) const {
    return index >= sharedSize_ ? open_[index - sharedSize_] : sharedAt(index);
  }
  const MarkdownNodePtr& front() const { return (*this)[0]; }
  const MarkdownNodePtr& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(MarkdownNodePtr node);
  void clear() { *this = {}; }

 private:
  struct Chunk {
    std::size_t start = 0;  // index of the first element
    std::shared_ptr<const std::vector<MarkdownNodePtr>> nodes;
  };
  const MarkdownNodePtr& sharedAt(std::size_t index) const;
  void share();

  std::vector<Chunk> chunks_;  // each larger than the next
  std::size_t sharedSize_ = 0;
  std::vector<MarkdownNodePtr> open_;
};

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
  bool isDisplayMath = false;                      // math between "$$" or "\[" "\]"
  MarkdownChildren children;

  // A copy of `node` with other children.
  static MarkdownNodePtr withChildren(const MarkdownNode& node, MarkdownChildren children);
  static MarkdownNodePtr textNode(std::string text, MarkdownSourceRange range = {});
  // The node's text with markup dropped (breaks as "\n"); iterative.
  std::string plainText() const;
};

inline constexpr int kMaxMarkdownDepth = 64;
// What the tables of one parse may make. The parser pads every row of a table to its header's
// width, so a wide header over many short rows would make cells by the million; a table wider
// than kMaxMarkdownTableColumns, or one whose cells would take the parse past
// kMaxMarkdownTableCells, is left as the text it was written as (a paragraph).
inline constexpr std::size_t kMaxMarkdownTableColumns = 128;
inline constexpr std::size_t kMaxMarkdownTableCells = 32 * 1024;

struct MarkdownParseOptions {
  // Off: an image reads as its alternative text.
  bool images = false;
  // LaTeX math (latex_math.hpp): inline "\(...\)", display "$$...$$" and "\[...\]" outside
  // code become math nodes holding their source; off, they stay the text they were written as.
  bool latexMath = true;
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
const MarkdownChildren& topLevelBlocks(const MarkdownNode& document);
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
