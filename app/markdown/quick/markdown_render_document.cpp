/*
 * Flattens a parsed Markdown tree into a linear list of styled blocks. renderDocumentOf walks the
 * top-level nodes and hands them to renderBlocksOf, which runs a fresh BlockWriter over one node.
 * The writer recurses through containers such as quotes and lists, which make no block of their
 * own; they only change the depths, the numbering flag and the pending marker that started()
 * stamps on the next block. Inline content is flattened the same way, into runs that carry the
 * styles and link gathered on the way down. plainText() reads the finished blocks back as text.
 */
#include "app/markdown/quick/markdown_render_document.hpp"

#include <algorithm>

namespace vorla::app {

using platform::MarkdownNode;
using platform::MarkdownNodeKind;

namespace {

// The styles and link in force at one point of the inline tree. inline_ changes a copy, so a style
// ends with its node and does not reach the siblings after it.
struct InlineContext {
  unsigned styles = 0;
  std::string link;
};

class BlockWriter {
 public:
  explicit BlockWriter(bool citations) : citations_(citations) {}

  void block(const MarkdownNode& node) {
    switch (node.kind) {
      case MarkdownNodeKind::document:
        for (const auto& child : node.children) block(*child);
        return;
      case MarkdownNodeKind::paragraph: {
        MarkdownRenderBlock out = started(MarkdownBlockKind::paragraph);
        inlines(node, {}, out.runs);
        push(std::move(out));
        return;
      }
      case MarkdownNodeKind::heading: {
        MarkdownRenderBlock out = started(MarkdownBlockKind::heading);
        out.headingLevel = std::clamp(node.headingLevel, 1, 6);
        inlines(node, {}, out.runs);
        push(std::move(out));
        return;
      }
      case MarkdownNodeKind::codeBlock: {
        MarkdownRenderBlock out = started(MarkdownBlockKind::codeBlock);
        out.code = node.literal;
        // Drops one line break only: "a\n\n" becomes "a\n", so a blank last line of the code
        // survives.
        if (!out.code.empty() && out.code.back() == '\n') out.code.pop_back();
        // With no blank in the info, find_first_of gives npos and substr takes the whole string;
        // "cpp title" gives "cpp", and an empty info gives an empty language.
        const std::size_t word = node.fenceInfo.find_first_of(" \t");
        out.language = node.fenceInfo.substr(0, word);
        push(std::move(out));
        return;
      }
      case MarkdownNodeKind::mathBlock: {
        MarkdownRenderBlock out = started(MarkdownBlockKind::mathBlock);
        out.code = node.literal;
        push(std::move(out));
        return;
      }
      case MarkdownNodeKind::thematicBreak:
        push(started(MarkdownBlockKind::thematicBreak));
        return;
      case MarkdownNodeKind::table: {
        MarkdownRenderBlock out = started(MarkdownBlockKind::table);
        out.alignments = node.alignments;
        for (const auto& row : node.children) {
          if (row->kind != MarkdownNodeKind::tableRow) continue;
          // The first row kept decides the flag, so this must run before that row is pushed.
          if (out.rows.empty()) out.hasHeaderRow = row->isHeaderRow;
          std::vector<MarkdownRuns> cells;
          for (const auto& cell : row->children) {
            MarkdownRuns runs;
            inlines(*cell, {}, runs);
            cells.push_back(std::move(runs));
          }
          out.rows.push_back(std::move(cells));
        }
        push(std::move(out));
        return;
      }
      case MarkdownNodeKind::blockQuote:
        // The depth must be raised before the children are written and lowered after them, because
        // started() copies it into the blocks at that moment.
        ++quoteDepth_;
        for (const auto& child : node.children) block(*child);
        --quoteDepth_;
        return;
      case MarkdownNodeKind::list: {
        ++listDepth_;
        // A nested list overwrites the flag, so the outer value is put back at the end. Without
        // that, a paragraph after a bullet list inside a numbered item would no longer count as
        // being in a numbered list.
        const bool wasNumbered = numbered_;
        numbered_ = node.isOrdered;
        int number = node.listStart;
        for (const auto& item : node.children) {
          // The marker is only left pending here; the first block started inside the item takes
          // it, and the item's later blocks get none. A task box replaces the number, but the
          // count still goes on: a list starting at 3 whose second item is an unchecked task shows
          // "3.", "☐", "5.".
          if (item->taskChecked) {
            marker_ = *item->taskChecked ? "\u2611" : "\u2610";
          } else {
            marker_ = node.isOrdered ? std::to_string(number) + "." : "\u2022";
          }
          ++number;
          for (const auto& child : item->children) block(*child);
          // A marker still pending means that no block was started for this item. The empty
          // paragraph shows it, and also keeps it from landing on a block after the list.
          if (!marker_.empty()) push(started(MarkdownBlockKind::paragraph));  // an empty item
        }
        numbered_ = wasNumbered;
        --listDepth_;
        return;
      }
      default: {
        // Inline content where a block stands: a paragraph of it.
        MarkdownRenderBlock out = started(MarkdownBlockKind::paragraph);
        // Calls inline_ on the node itself, not inlines on its children, so that a bare strong or
        // link node keeps its own style or destination.
        inline_(node, {}, out.runs);
        push(std::move(out));
        return;
      }
    }
  }

  // Moves the blocks out, so the writer is not meant to be used after this.
  std::vector<MarkdownRenderBlockPtr> take() { return std::move(blocks_); }

  void inlines(const MarkdownNode& node, const InlineContext& context, MarkdownRuns& runs) {
    for (const auto& child : node.children) inline_(*child, context, runs);
  }

 private:
  // Makes a block with the current surroundings and uses up the pending marker. Call it before
  // writing nested content and only for a block that will be pushed, or the marker is lost.
  MarkdownRenderBlock started(MarkdownBlockKind kind) {
    MarkdownRenderBlock out;
    out.kind = kind;
    out.quoteDepth = quoteDepth_;
    out.listDepth = listDepth_;
    out.inNumberedList = numbered_ && listDepth_ > 0;
    out.listMarker = std::move(marker_);
    // A moved-from string has an unspecified value. The clear makes it surely empty, which the
    // test for an empty item relies on.
    marker_.clear();
    return out;
  }

  void push(MarkdownRenderBlock block) { blocks_.push_back(std::make_shared<const MarkdownRenderBlock>(std::move(block))); }

  // Joins text to the last run when style and link match, so "a", a soft break and "b" become the
  // single run "a b". A citation run is never extended, since the text would become part of its
  // title.
  static void append(MarkdownRuns& runs, std::string text, const InlineContext& context) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().styles == context.styles && runs.back().link == context.link &&
        !runs.back().citation) {
      runs.back().text += text;
      return;
    }
    runs.push_back({std::move(text), context.styles, context.link, std::nullopt});
  }

  void inline_(const MarkdownNode& node, const InlineContext& context, MarkdownRuns& runs) {
    InlineContext inner = context;
    switch (node.kind) {
      case MarkdownNodeKind::text: append(runs, node.literal, context); return;
      case MarkdownNodeKind::softBreak: append(runs, " ", context); return;
      case MarkdownNodeKind::lineBreak: append(runs, "\n", context); return;
      case MarkdownNodeKind::code:
        inner.styles |= kRunCode;
        append(runs, node.literal, inner);
        return;
      case MarkdownNodeKind::math:
        inner.styles |= kRunMath;
        append(runs, node.literal, inner);
        return;
      // Reached when a math block sits among inline content: it becomes a math run there, not a
      // block.
      case MarkdownNodeKind::mathBlock:
        inner.styles |= kRunMath;
        append(runs, node.literal, inner);
        return;
      // Returns without visiting the children, so text nested in the image is dropped too.
      case MarkdownNodeKind::image: return;  // never drawn
      case MarkdownNodeKind::emphasis: inner.styles |= kRunEmphasis; break;
      case MarkdownNodeKind::strong: inner.styles |= kRunStrong; break;
      case MarkdownNodeKind::strikethrough: inner.styles |= kRunStrikethrough; break;
      case MarkdownNodeKind::link:
        if (citations_) {
          // A destination that is not a citation falls through and is treated as an ordinary link.
          if (std::optional<MarkdownCitation> citation = citationOf(node.destination)) {
            // The title is copied out before the citation is moved into the run below. An empty
            // title falls back to the link's own text.
            std::string title = citation->title.empty() ? node.plainText() : citation->title;
            // Pushed directly, not through append, so two citations side by side stay two runs.
            // The link's children are not visited, so styles inside it are lost and only the
            // surrounding ones apply.
            runs.push_back({std::move(title), context.styles, node.destination, std::move(citation)});
            return;
          }
        }
        inner.link = node.destination;
        break;
      // Other kinds add nothing themselves; their children are written with the context unchanged.
      default: break;
    }
    for (const auto& child : node.children) inline_(*child, inner, runs);
  }

  bool citations_;
  int quoteDepth_ = 0;
  int listDepth_ = 0;
  bool numbered_ = false;
  std::string marker_;
  std::vector<MarkdownRenderBlockPtr> blocks_;
};

void appendRuns(const MarkdownRuns& runs, std::string& out) {
  for (const MarkdownRun& run : runs) out += run.text;
}

}  // namespace

// The new writer starts at depth zero with no marker, so the result depends only on the node and
// the flag, not on the nodes before it. That is what lets the blocks be reused.
std::vector<MarkdownRenderBlockPtr> renderBlocksOf(const MarkdownNode& node, bool citations) {
  BlockWriter writer(citations);
  writer.block(node);
  return writer.take();
}

MarkdownRenderDocumentPtr renderDocumentOf(const MarkdownNode& document, const MarkdownRenderConfig& config) {
  auto out = std::make_shared<MarkdownRenderDocument>();
  for (const platform::MarkdownNodePtr& node : platform::topLevelBlocks(document)) {
    std::vector<MarkdownRenderBlockPtr> blocks = renderBlocksOf(*node, config.citations.enabled);
    // Copies the pointers only; the blocks themselves are shared and const.
    out->blocks.insert(out->blocks.end(), blocks.begin(), blocks.end());
  }
  return out;
}

std::string MarkdownRenderDocument::plainText() const {
  std::string out;
  for (const MarkdownRenderBlockPtr& block : blocks) {
    // Tests the text so far, not the block's position, so leading blocks without text add no blank
    // lines.
    if (!out.empty()) out += "\n\n";
    if (!block->listMarker.empty()) out += block->listMarker + " ";
    switch (block->kind) {
      case MarkdownBlockKind::codeBlock:
      case MarkdownBlockKind::mathBlock: out += block->code; break;
      case MarkdownBlockKind::table:
        // Cells are parted by tabs and a line break ends each row, the last one included: two rows
        // of two cells give "a\tb\nc\td\n".
        for (const auto& row : block->rows) {
          for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) out += "\t";
            appendRuns(row[i], out);
          }
          out += "\n";
        }
        break;
      case MarkdownBlockKind::thematicBreak: out += "---"; break;
      default: appendRuns(block->runs, out);
    }
  }
  return out;
}

}  // namespace vorla::app
