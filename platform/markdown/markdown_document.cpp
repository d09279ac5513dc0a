/*
 * Parses Markdown with cmark-gfm and converts the result into a tree of constant, shared nodes.
 * parseMarkdown first disarms tables over the budget, then disguises math as code spans, feeds the
 * parser, and has convert build our nodes from the iterator's enter and exit events. During
 * conversion the disguised code spans become math again. Trees and child lists share their parts:
 * a changed node is a new node pointing at the old children, and a longer list can reuse the
 * chunks of a shorter one. The byte counter and the extension registry are the state shared
 * between parses.
 */
#include "platform/markdown/markdown_document.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/markdown/latex_math.hpp"

namespace platform {
namespace {

// Counts the caller's text, before any backslash is added. It orders no other memory, so relaxed
// access is enough.
std::atomic<std::uint64_t> bytesParsed{0};

// The extension registry of cmark-gfm is a plain global list: register it once, before any
// parser looks an extension up.
void ensureExtensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Owns the tree that cmark_parser_finish hands over, which the parser no longer frees.
struct CmarkDocument {
  cmark_node* root = nullptr;
  ~CmarkDocument() {
    if (root) cmark_node_free(root);
  }
};

struct CmarkParser {
  cmark_parser* parser;
  explicit CmarkParser(int options) : parser(cmark_parser_new(options)) {
    if (!parser) throw std::bad_alloc();
  }
  ~CmarkParser() { cmark_parser_free(parser); }
};

struct CmarkIter {
  cmark_iter* iter;
  explicit CmarkIter(cmark_node* root) : iter(cmark_iter_new(root)) {
    if (!iter) throw std::bad_alloc();
  }
  ~CmarkIter() { cmark_iter_free(iter); }
};

std::string literalOf(cmark_node* node) {
  // cmark returns null for node types without a literal, and a std::string must not be built from
  // null.
  const char* text = cmark_node_get_literal(node);
  return text ? std::string(text) : std::string();
}

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

bool isBlockType(cmark_node* node) {
  // The class is encoded in the type's own bits, so this also works for node types that extensions
  // add.
  return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

// The plain text of a cmark subtree, walked with an iterator of its own (never recursion).
std::string cmarkPlainText(cmark_node* root) {
  std::string out;
  CmarkIter it(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(it.iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it.iter);
    if (event != CMARK_EVENT_ENTER) {
      // The end of an inner block breaks the line once, and the last breaks are trimmed below: a
      // quote holding paragraphs "a" and "b" gives "a\nb".
      if (node != root && isBlockType(node) && !out.empty() && out.back() != '\n') out.push_back('\n');
      continue;
    }
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out.push_back('\n');
        break;
      default:
        // Containers have no literal and add nothing here; their text comes with the events of
        // their children.
        out += literalOf(node);
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

MarkdownSourceRange rangeOf(cmark_node* node) {
  return {cmark_node_get_start_line(node), cmark_node_get_start_column(node), cmark_node_get_end_line(node),
          cmark_node_get_end_column(node)};
}

MarkdownNode paragraphOfText(std::string text, MarkdownSourceRange range) {
  MarkdownNode paragraph;
  paragraph.kind = MarkdownNodeKind::paragraph;
  paragraph.range = range;
  paragraph.children.push_back(MarkdownNode::textNode(std::move(text), range));
  return paragraph;
}

// A code span made of a marked math span (withLatexMathMarked) becomes the math it was.
void asMath(MarkdownNode& code) {
  const std::string& literal = code.literal;
  // Both marks must be there, so a literal of one mark byte alone stays code.
  if (literal.size() < 2 || literal.front() != literal.back()) return;
  if (literal.front() != kInlineMathMark && literal.front() != kDisplayMathMark) return;
  code.isDisplayMath = literal.front() == kDisplayMathMark;
  std::string_view source = std::string_view(literal).substr(1, literal.size() - 2);
  // cmark has already turned the line breaks inside a code span into spaces, so trimming spaces is
  // enough.
  const std::size_t first = source.find_first_not_of(' ');
  source = first == std::string_view::npos ? std::string_view() : source.substr(first, source.find_last_not_of(' ') - first + 1);
  code.kind = MarkdownNodeKind::math;
  // `source` looks into code.literal, so the new string is built in full before the assignment
  // replaces that buffer.
  code.literal = std::string(source);
}

// A paragraph holding nothing but display math is that math as a block.
MarkdownNode displayMathBlockOr(MarkdownNode paragraph) {
  // Called for each finished container, so anything but a paragraph goes back unchanged. Exactly
  // one child is required: math with text or a line break beside it stays inline in its paragraph.
  if (paragraph.kind != MarkdownNodeKind::paragraph || paragraph.children.size() != 1) return paragraph;
  const MarkdownNode& only = *paragraph.children.front();
  if (only.kind != MarkdownNodeKind::math || !only.isDisplayMath) return paragraph;
  MarkdownNode block;
  block.kind = MarkdownNodeKind::mathBlock;
  block.range = paragraph.range;
  block.literal = only.literal;
  block.isDisplayMath = true;
  return block;
}

// A cmark node as ours without its children; `nullopt` kind means "not one of ours", which the
// caller flattens to text.
std::optional<MarkdownNode> shallowNode(cmark_node* node, const MarkdownParseOptions& options) {
  MarkdownNode out;
  out.range = rangeOf(node);
  // The extensions' node types are numbered when they are registered and cannot be case labels, so
  // those nodes are told apart by name after the switch. A task item is an ordinary item whose
  // type name differs.
  const std::string typeName = textOf(cmark_node_get_type_string(node));
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: out.kind = MarkdownNodeKind::document; return out;
    case CMARK_NODE_BLOCK_QUOTE: out.kind = MarkdownNodeKind::blockQuote; return out;
    case CMARK_NODE_LIST:
      out.kind = MarkdownNodeKind::list;
      out.isOrdered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
      // cmark's start number has a meaning for ordered lists alone; bullet lists get 0.
      out.listStart = out.isOrdered ? cmark_node_get_list_start(node) : 0;
      out.isTight = cmark_node_get_list_tight(node) != 0;
      return out;
    case CMARK_NODE_ITEM:
      out.kind = MarkdownNodeKind::item;
      if (typeName == "tasklist") out.taskChecked = cmark_gfm_extensions_get_tasklist_item_checked(node);
      return out;
    case CMARK_NODE_CODE_BLOCK:
      out.kind = MarkdownNodeKind::codeBlock;
      out.literal = literalOf(node);
      {
        // The call requires these three outputs, but only its yes or no is kept.
        int fenceLength = 0;
        int fenceOffset = 0;
        char fenceChar = 0;
        out.isFenced = cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceChar) != 0;
      }
      out.fenceInfo = textOf(cmark_node_get_fence_info(node));
      return out;
    // Raw HTML is shown as its source. This is the one case that returns a node already holding a
    // child, so convert must append it as complete instead of opening it.
    case CMARK_NODE_HTML_BLOCK: {
      std::string text = literalOf(node);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return paragraphOfText(std::move(text), out.range);
    }
    case CMARK_NODE_PARAGRAPH: out.kind = MarkdownNodeKind::paragraph; return out;
    case CMARK_NODE_HEADING:
      out.kind = MarkdownNodeKind::heading;
      out.headingLevel = cmark_node_get_heading_level(node);
      return out;
    case CMARK_NODE_THEMATIC_BREAK: out.kind = MarkdownNodeKind::thematicBreak; return out;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
      out.kind = MarkdownNodeKind::text;
      out.literal = literalOf(node);
      return out;
    case CMARK_NODE_SOFTBREAK: out.kind = MarkdownNodeKind::softBreak; return out;
    case CMARK_NODE_LINEBREAK: out.kind = MarkdownNodeKind::lineBreak; return out;
    case CMARK_NODE_CODE:
      out.kind = MarkdownNodeKind::code;
      out.literal = literalOf(node);
      if (options.latexMath) asMath(out);
      return out;
    case CMARK_NODE_EMPH: out.kind = MarkdownNodeKind::emphasis; return out;
    case CMARK_NODE_STRONG: out.kind = MarkdownNodeKind::strong; return out;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
      // With images off the description stands in for the image. It already includes the text of
      // all descendants, so convert must not visit them again.
      if (cmark_node_get_type(node) == CMARK_NODE_IMAGE && !options.images) {
        out.kind = MarkdownNodeKind::text;
        out.literal = cmarkPlainText(node);
        return out;
      }
      out.kind = cmark_node_get_type(node) == CMARK_NODE_LINK ? MarkdownNodeKind::link : MarkdownNodeKind::image;
      out.destination = textOf(cmark_node_get_url(node));
      out.title = textOf(cmark_node_get_title(node));
      return out;
    default:
      break;
  }
  if (typeName == "table") {
    out.kind = MarkdownNodeKind::table;
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
    const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
    // The array may be null, which leaves the list of alignments empty. A column without colons
    // has none of the three letters and takes the default.
    for (uint16_t i = 0; alignments && i < columns; ++i) {
      switch (alignments[i]) {
        case 'l': out.alignments.push_back(MarkdownTableAlignment::left); break;
        case 'c': out.alignments.push_back(MarkdownTableAlignment::center); break;
        case 'r': out.alignments.push_back(MarkdownTableAlignment::right); break;
        default: out.alignments.push_back(MarkdownTableAlignment::none);
      }
    }
    return out;
  }
  if (typeName == "table_row" || typeName == "table_header") {
    out.kind = MarkdownNodeKind::tableRow;
    out.isHeaderRow = typeName == "table_header";
    return out;
  }
  if (typeName == "table_cell") {
    out.kind = MarkdownNodeKind::tableCell;
    return out;
  }
  if (typeName == "strikethrough") {
    out.kind = MarkdownNodeKind::strikethrough;
    return out;
  }
  return std::nullopt;
}

// Whether cmark's iterator will send an exit event for this node.
bool hasExitEvent(cmark_node* node) {
  // This list must match the leaves of cmark's iterator. convert keeps a node on its stack until
  // its exit event: a leaf missing here would stay there and take in the nodes that follow, and a
  // container listed here would have its exit pop some other node.
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
      return false;
    default:
      return true;
  }
}

// --- Table budget -------------------------------------------------------------------------
//
// Tables are found before the parser sees the text: it pads rows while it reads them, so a
// bound checked afterwards would come too late. The scan is line by line and conservative: a
// delimiter row ("| --- | :-: |") after a non-blank line starts a table, its rows are the lines
// up to the next blank one (the parser may end a table sooner, never later), and block quote
// markers and indentation in front of a line are skipped. Fenced code is passed over. A table
// over the budget loses its delimiter row: a backslash before the row's first "-" (an escape
// that still shows the "-") leaves header, row and body one paragraph of their own text.

struct Line {
  // Offsets into the scanned text. A "\r" before the line feed stays inside the line, which is why
  // the helpers below count it as white space.
  std::size_t begin = 0;
  std::size_t end = 0;  // before the line break
};

std::string_view withoutContainerPrefix(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>')) ++i;
  return line.substr(i);
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The columns of a delimiter row, or 0 when the line is none.
std::size_t delimiterColumns(std::string_view line) {
  line = withoutContainerPrefix(line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty() || line.find('-') == std::string_view::npos) return 0;
  // Cheap refusal of nearly all lines before they are split into cells.
  if (line.find_first_not_of("|-: \t") != std::string_view::npos) return 0;
  const bool leadingPipe = line.front() == '|';
  const bool trailingPipe = line.size() > 1 && line.back() == '|';
  // The outer pipes are optional and enclose no cell of their own: "| --- | :-: |" is cut to " ---
  // | :-: ", which splits into two cells, so the result is 2.
  if (leadingPipe) line.remove_prefix(1);
  if (trailingPipe && !line.empty()) line.remove_suffix(1);
  std::size_t columns = 0;
  bool sawPipe = leadingPipe || trailingPipe;
  std::size_t start = 0;
  while (true) {
    const std::size_t pipe = line.find('|', start);
    std::string_view cell = line.substr(start, pipe == std::string_view::npos ? std::string_view::npos : pipe - start);
    const std::size_t first = cell.find_first_not_of(" \t");
    // An empty cell rules the row out: "| --- | |" gives 0.
    if (first == std::string_view::npos) return 0;
    cell = cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
    // A colon is allowed at either end but needs a dash beside it: ":-:" leaves "-", while ":"
    // leaves nothing and the line is refused.
    if (cell.front() == ':') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return 0;
    ++columns;
    if (pipe == std::string_view::npos) break;
    sawPipe = true;
    start = pipe + 1;
  }
  // Without a pipe a row of dashes is a heading's underline or a rule, never a table.
  return sawPipe ? columns : 0;
}

// The opening fence of a code block ("```" or "~~~", three or more), as character and length.
std::optional<std::pair<char, std::size_t>> fenceOf(std::string_view line) {
  line = withoutContainerPrefix(line);
  if (line.size() < 3 || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  const std::size_t length = line.find_first_not_of(line[0]);
  // No other character found means that the whole line is the fence.
  const std::size_t n = length == std::string_view::npos ? line.size() : length;
  if (n < 3) return std::nullopt;
  return std::make_pair(line[0], n);
}

// The text with every table over the budget turned into plain paragraphs, or nothing when all
// tables fit (the common case: the text goes to the parser as it is).
std::optional<std::string> withTablesInBudget(std::string_view text) {
  // delimiterColumns demands a pipe, so without one the scan would find nothing.
  if (text.find('|') == std::string_view::npos) return std::nullopt;
  std::vector<Line> lines;
  // Text that ends in a line feed gets a last empty line: "a\n" gives the ranges 0 to 1 and 2 to
  // 2.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    lines.push_back({at, end});
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  auto lineText = [&](std::size_t i) { return text.substr(lines[i].begin, lines[i].end - lines[i].begin); };

  std::vector<std::size_t> insertAt;  // offsets that get a backslash, ascending
  // The sum over all tables accepted so far: the cell budget belongs to the whole text, not to one
  // table.
  std::size_t cells = 0;
  std::optional<std::pair<char, std::size_t>> openFence;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lineText(i);
    // A fence closes only with the same character, at least the same length and nothing but white
    // space after it. Within a "```" block, "~~~" and "```cpp" are therefore content.
    if (auto fence = fenceOf(line)) {
      if (!openFence) {
        openFence = fence;
      } else if (fence->first == openFence->first && fence->second >= openFence->second &&
                 withoutContainerPrefix(line).find_first_not_of(std::string(1, fence->first) + " \t\r") ==
                     std::string_view::npos) {
        openFence.reset();
      }
      continue;
    }
    // The line above would be the header, so the first line and a line after a blank one start no
    // table.
    if (openFence || i == 0 || isBlank(lineText(i - 1))) continue;
    const std::size_t columns = delimiterColumns(line);
    if (columns == 0) continue;
    std::size_t rows = 1;  // the header
    std::size_t next = i + 1;
    // Quote markers are taken off first, so a bare ">" ends the table as an empty line does.
    while (next < lines.size() && !isBlank(withoutContainerPrefix(lineText(next)))) {
      ++rows;
      ++next;
    }
    // Dividing avoids the overflow that rows times columns could have. `cells` never passes the
    // limit, so the subtraction cannot wrap, and `columns` is not 0 here. With 100 cells left and
    // 30 columns, 3 rows fit, the header included.
    const bool fits = columns <= kMaxMarkdownTableColumns && rows <= (kMaxMarkdownTableCells - cells) / columns;
    if (fits) {
      cells += rows * columns;
    } else {
      // delimiterColumns accepts no row without a "-", so the search succeeds. A refused table
      // uses none of the budget, and a smaller one after it may still fit.
      insertAt.push_back(lines[i].begin + line.find('-'));
    }
    // The loop's own increment then lands on the line that ended the table.
    i = next - 1;  // the table's rows are no headers of another
  }
  if (insertAt.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size() + insertAt.size());
  std::size_t from = 0;
  // Copies up to each offset and goes on from that same offset, so the dash follows the backslash:
  // "| --- |" becomes "| \--- |".
  for (std::size_t at : insertAt) {
    out.append(text.substr(from, at - from));
    out.push_back('\\');
    from = at;
  }
  out.append(text.substr(from));
  return out;
}

MarkdownNodePtr convert(cmark_node* root, const MarkdownParseOptions& options) {
  // The containers entered but not yet left, outermost first. A node becomes constant and shared
  // at its exit, when all its children are in place. Using this stack instead of recursion keeps
  // deep nesting off the call stack.
  std::vector<MarkdownNode> stack;
  MarkdownNodePtr result;
  auto append = [&](MarkdownNodePtr node) {
    if (stack.empty()) {
      result = std::move(node);
    } else {
      stack.back().children.push_back(std::move(node));
    }
  };
  CmarkIter it(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(it.iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it.iter);
    if (event == CMARK_EVENT_EXIT) {
      // Taken off the stack before append runs, since append adds to whatever is then on top: the
      // parent, or `result` for the root.
      MarkdownNode done = std::move(stack.back());
      stack.pop_back();
      if (options.latexMath) done = displayMathBlockOr(std::move(done));
      append(std::make_shared<const MarkdownNode>(std::move(done)));
      continue;
    }
    std::optional<MarkdownNode> shallow;
    // At the depth limit a node with children is flattened to text, while a childless one still
    // converts normally, as it leads no deeper.
    const bool tooDeep = stack.size() >= static_cast<std::size_t>(kMaxMarkdownDepth) && cmark_node_first_child(node);
    if (!tooDeep) shallow = shallowNode(node, options);
    // True where `shallow` already holds everything to be shown: flattened nodes, images reduced
    // to text and HTML blocks. These are never pushed on the stack.
    const bool replaced = !shallow || (shallow->kind == MarkdownNodeKind::text && cmark_node_get_type(node) == CMARK_NODE_IMAGE) ||
                          cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK;
    if (!shallow) {
      // Too deep, or nothing of ours: its text, as a paragraph where a block stood.
      std::string text = cmarkPlainText(node);
      shallow = isBlockType(node) ? paragraphOfText(std::move(text), rangeOf(node))
                                  : *MarkdownNode::textNode(std::move(text), rangeOf(node));
    }
    if (replaced || !hasExitEvent(node)) {
      append(std::make_shared<const MarkdownNode>(std::move(*shallow)));
      // Makes the node's exit the current event, so the next step goes to what follows it. Its
      // children would otherwise appear a second time, and its exit would pop a node that it never
      // pushed.
      if (hasExitEvent(node)) cmark_iter_reset(it.iter, node, CMARK_EVENT_EXIT);
      continue;
    }
    stack.push_back(std::move(*shallow));
  }
  return result;
}

}  // namespace

MarkdownChildren::MarkdownChildren(std::vector<MarkdownNodePtr> nodes) {
  // A short list stays open for appending; a longer one becomes a single chunk starting at index
  // 0.
  if (nodes.size() < kOpenLength) {
    open_ = std::move(nodes);
    return;
  }
  sharedSize_ = nodes.size();
  chunks_.push_back({0, std::make_shared<const std::vector<MarkdownNodePtr>>(std::move(nodes))});
}

MarkdownChildren::MarkdownChildren(const MarkdownChildren& shared, std::vector<MarkdownNodePtr> more)
    : chunks_(shared.chunks_), sharedSize_(shared.sharedSize_) {
  // The chunks are shared by pointer and only the open tail is copied, so `shared` itself does not
  // change. The tail may reach kOpenLength here; the next push_back turns it into a chunk.
  open_.reserve(shared.open_.size() + more.size());
  open_.insert(open_.end(), shared.open_.begin(), shared.open_.end());
  open_.insert(open_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

const MarkdownNodePtr& MarkdownChildren::sharedAt(std::size_t index) const {
  // Finds the first chunk starting beyond `index`; the one before it holds the element. With
  // starts 0, 64 and 96, index 70 gives element 6 of the second chunk. The index must be below
  // sharedSize_, and since the first chunk starts at 0, `after` is never the beginning.
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                      [](std::size_t at, const Chunk& chunk) { return at < chunk.start; });
  const Chunk& chunk = *(after - 1);
  return (*chunk.nodes)[index - chunk.start];
}

void MarkdownChildren::push_back(MarkdownNodePtr node) {
  open_.push_back(std::move(node));
  if (open_.size() >= kOpenLength) share();
}

// The open elements become a shared chunk; a chunk no larger than the one after it absorbs it,
// so chunk sizes fall geometrically (few chunks) and each element is copied a logarithmic number
// of times over all appends.
void MarkdownChildren::share() {
  // The chunk starts where the shared elements ended, so sharedSize_ must be read here before it
  // grows.
  chunks_.push_back({sharedSize_, std::make_shared<const std::vector<MarkdownNodePtr>>(std::move(open_))});
  sharedSize_ += chunks_.back().nodes->size();
  open_ = {};
  // Counted in units of one open run, sizes 4, 2, 1 and a new 1 merge to 4, 2, 2, then 4, 4, then
  // 8.
  while (chunks_.size() >= 2 && chunks_[chunks_.size() - 2].nodes->size() <= chunks_.back().nodes->size()) {
    const std::vector<MarkdownNodePtr>& earlier = *chunks_[chunks_.size() - 2].nodes;
    const std::vector<MarkdownNodePtr>& later = *chunks_.back().nodes;
    // Merged into a new vector because other lists may still point at both old chunks.
    std::vector<MarkdownNodePtr> merged;
    merged.reserve(earlier.size() + later.size());
    merged.insert(merged.end(), earlier.begin(), earlier.end());
    merged.insert(merged.end(), later.begin(), later.end());
    // `earlier` and `later` may dangle from here on. The chunk that remains keeps its start, which
    // is also the start of the merged one.
    chunks_.pop_back();
    chunks_.back().nodes = std::make_shared<const std::vector<MarkdownNodePtr>>(std::move(merged));
  }
}

std::string_view markdownNodeKindName(MarkdownNodeKind kind) {
  // Indexed by the kind's numeric value, so the names must stay in the order of the enum.
  static constexpr std::string_view kNames[] = {
      "document", "blockQuote", "list", "item", "codeBlock", "paragraph", "heading", "thematicBreak", "table",
      "tableRow", "tableCell", "text", "softBreak", "lineBreak", "code", "emphasis", "strong", "strikethrough",
      "link", "image", "math", "mathBlock"};
  return kNames[static_cast<std::size_t>(kind)];
}

MarkdownNodePtr MarkdownNode::withChildren(const MarkdownNode& node, MarkdownChildren children) {
  // Copied field by field so that the old child list, about to be replaced, is not copied too. A
  // field added to MarkdownNode must be added here as well, or rewritten nodes lose it.
  MarkdownNode copy;
  copy.kind = node.kind;
  copy.range = node.range;
  copy.literal = node.literal;
  copy.destination = node.destination;
  copy.title = node.title;
  copy.fenceInfo = node.fenceInfo;
  copy.isFenced = node.isFenced;
  copy.headingLevel = node.headingLevel;
  copy.isOrdered = node.isOrdered;
  copy.listStart = node.listStart;
  copy.isTight = node.isTight;
  copy.taskChecked = node.taskChecked;
  copy.alignments = node.alignments;
  copy.isHeaderRow = node.isHeaderRow;
  copy.isDisplayMath = node.isDisplayMath;
  copy.children = std::move(children);
  return std::make_shared<const MarkdownNode>(std::move(copy));
}

MarkdownNodePtr MarkdownNode::textNode(std::string text, MarkdownSourceRange range) {
  MarkdownNode node;
  node.kind = MarkdownNodeKind::text;
  node.literal = std::move(text);
  node.range = range;
  return std::make_shared<const MarkdownNode>(std::move(node));
}

std::string MarkdownNode::plainText() const {
  std::string out;
  // An explicit stack, so depth costs no call stack. Children go on in reverse so that the first
  // comes off first. Blocks are not separated here: paragraphs "a" and "b" give "ab".
  std::vector<const MarkdownNode*> pending{this};
  while (!pending.empty()) {
    const MarkdownNode* node = pending.back();
    pending.pop_back();
    if (node->kind == MarkdownNodeKind::softBreak || node->kind == MarkdownNodeKind::lineBreak) out.push_back('\n');
    out += node->literal;
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(child->get());
  }
  return out;
}

MarkdownNodePtr parseMarkdown(std::string_view text, const MarkdownParseOptions& options) {
  // Without a main dispatcher there is nothing to compare with, and the parse goes ahead on any
  // thread.
  if (auto main = Dispatchers::main(); main && main->isMainThread()) {
    throw MarkdownMainThreadError("Markdown is parsed off the main thread");
  }
  ensureExtensions();
  // Never CMARK_OPT_UNSAFE; raw HTML becomes text in the conversion anyway.
  CmarkParser parser(CMARK_OPT_SOURCEPOS);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    // An extension that is not found is left out, and its syntax is then read as ordinary text.
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.parser, extension);
    }
  }
  bytesParsed.fetch_add(text.size(), std::memory_order_relaxed);
  std::optional<std::string> bounded = withTablesInBudget(text);
  // `input` only views the text, `bounded` or `marked`, so both strings are declared out here to
  // outlive the feeding. Marking works on the bounded text, so its offsets already count the added
  // backslashes.
  std::string_view input = bounded ? std::string_view(*bounded) : text;
  // Same length in and out, so every source position stays.
  std::string marked;
  if (options.latexMath && withLatexMathMarked(input, marked)) input = marked;
  cmark_parser_feed(parser.parser, input.data(), input.size());
  CmarkDocument document{cmark_parser_finish(parser.parser)};
  if (!document.root) throw std::bad_alloc();
  return convert(document.root, options);
}

const MarkdownChildren& topLevelBlocks(const MarkdownNode& document) { return document.children; }

bool isTable(const MarkdownNode& node) { return node.kind == MarkdownNodeKind::table; }

bool isCodeBlock(const MarkdownNode& node) { return node.kind == MarkdownNodeKind::codeBlock; }

MarkdownNodePtr documentOf(std::vector<MarkdownNodePtr> blocks) {
  MarkdownNode document;
  document.kind = MarkdownNodeKind::document;
  // The vector converts to a MarkdownChildren here, so a long list of blocks becomes one shared
  // chunk.
  return MarkdownNode::withChildren(document, std::move(blocks));
}

MarkdownNodePtr MarkdownRewriter::visit(const MarkdownNodePtr& node) {
  // A node without children is returned as the same pointer, not a copy.
  return node->children.empty() ? node : visitChildren(node);
}

MarkdownNodePtr MarkdownRewriter::visitChildren(const MarkdownNodePtr& node) {
  std::vector<MarkdownNodePtr> children;
  children.reserve(node->children.size());
  for (const MarkdownNodePtr& child : node->children) {
    // The replacements are spliced in where the child stood: none drops it, and several take its
    // place in order.
    for (MarkdownNodePtr& replacement : rewriteChild(child)) children.push_back(std::move(replacement));
  }
  // A new node is made even when no child changed, so pointer equality does not show whether the
  // content is the same.
  return MarkdownNode::withChildren(*node, std::move(children));
}

std::uint64_t markdownBytesParsed() { return bytesParsed.load(std::memory_order_relaxed); }

}  // namespace platform
