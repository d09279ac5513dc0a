#include "app/markdown/markdown_stream.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/markdown/address_links.hpp"
#include "app/markdown/neutral_lines.hpp"
#include "app/markdown/source_link_labels.hpp"
#include "app/markdown/text_scan.hpp"
#include "platform/markdown/latex_math.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/markdown_text.hpp"

namespace vorla::app {

using platform::MarkdownNode;
using platform::MarkdownNodeKind;
using platform::MarkdownNodePtr;

namespace {

// Offsets just after each "\n", before the end. Only these can be cuts: a lone "\r" may still
// be followed by the "\n" of its pair, and the link patterns do not stop at "\r".
std::vector<std::size_t> lineStartsAfterFeeds(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// Line breaks as the parser counts them: "\n", "\r" and "\r\n" (one).
std::size_t lineBreaks(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++count;
  }
  return count;
}

// The offset where line `line` (from 1) of `text` starts, or kNone.
std::size_t lineStart(std::string_view text, std::size_t line) {
  if (line == 1) return 0;
  std::size_t seen = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool isBreak = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (isBreak && ++seen == line) return i + 1;
  }
  return kNone;
}

MarkdownNodePtr shifted(const MarkdownNodePtr& node, std::size_t lines) {
  if (lines == 0) return node;
  std::vector<MarkdownNodePtr> children;
  children.reserve(node->children.size());
  for (const MarkdownNodePtr& child : node->children) children.push_back(shifted(child, lines));
  MarkdownNode copy = *node;
  const int by = static_cast<int>(lines);
  if (copy.range.startLine > 0) copy.range.startLine += by;
  if (copy.range.endLine > 0) copy.range.endLine += by;
  copy.children = std::move(children);
  return std::make_shared<const MarkdownNode>(std::move(copy));
}

MarkdownNodePtr paragraphOf(std::string text) {
  MarkdownNode paragraph;
  paragraph.kind = MarkdownNodeKind::paragraph;
  return MarkdownNode::withChildren(paragraph, {MarkdownNode::textNode(std::move(text))});
}

std::string_view withoutTrailingBreaks(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The fence a line opens: its character and length, or length 0.
std::pair<char, std::size_t> fenceOpening(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return {0, 0};
  const char c = line[i];
  std::size_t run = i;
  while (run < line.size() && line[run] == c) ++run;
  return run - i >= 3 ? std::pair{c, run - i} : std::pair{char(0), std::size_t(0)};
}

// A piece too large to parse, as plain text: a code block when it opens a fence, else a
// paragraph.
MarkdownNodePtr plainBlock(std::string_view piece) {
  const std::size_t firstEnd = std::min(piece.find('\n'), piece.size());
  const std::string_view first = withoutTrailingBreaks(piece.substr(0, firstEnd));
  const auto [fenceChar, fenceLength] = fenceOpening(first);
  if (fenceLength == 0) return paragraphOf(std::string(withoutTrailingBreaks(piece)));
  MarkdownNode block;
  block.kind = MarkdownNodeKind::codeBlock;
  block.isFenced = true;
  block.fenceInfo = platform::trim(first.substr(first.find_first_not_of(' ') + fenceLength));
  std::size_t at = firstEnd < piece.size() ? firstEnd + 1 : piece.size();
  while (at < piece.size()) {
    const std::size_t end = std::min(piece.find('\n', at), piece.size());
    const std::string_view line = withoutTrailingBreaks(piece.substr(at, end - at));
    const auto [c, length] = fenceOpening(line);
    if (c == fenceChar && length >= fenceLength && platform::trim(line).size() == length) break;
    block.literal.append(line).push_back('\n');
    at = end + 1;
  }
  return std::make_shared<const MarkdownNode>(std::move(block));
}

// `text` without a last character that has not fully arrived.
std::string_view completeCharacters(std::string_view text) {
  std::size_t back = 0;
  while (back < 4 && back < text.size() && (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back < text.size()) {
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1) return text.substr(0, text.size() - 1 - back);
  }
  return text;
}

}  // namespace

MarkdownStream::MarkdownStream(MarkdownPreparation preparation, MarkdownStreamOptions options)
    : preparation_(preparation), options_(options) {}

void MarkdownStream::reset() {
  rawCut_ = 0;
  linesBeforeCut_ = 0;
  committed_.clear();
  tailBlocks_.clear();
  parsedTail_ = 0;
  documentRange_ = {};
  referencesSeen_ = false;
  cached_ = nullptr;
}

MarkdownNodePtr MarkdownStream::update(std::string_view text) {
  if (text.size() < raw_.size() || text.compare(0, raw_.size(), raw_) != 0) {
    reset();
    raw_.clear();
  }
  if (text.size() == raw_.size() && cached_) return cached_;
  raw_.append(text.substr(raw_.size()));
  cached_ = nullptr;
  const std::size_t tail = raw_.size() - rawCut_;
  if (parsedTail_ == 0 || tail >= 2 * parsedTail_) parseTail();
  return document();
}

MarkdownNodePtr MarkdownStream::complete() {
  if (raw_.size() - rawCut_ > parsedTail_) {
    cached_ = nullptr;
    parseTail();
  }
  return document();
}

MarkdownStream::PreparedTail MarkdownStream::prepareTail(std::string_view rawTail) const {
  struct Point {
    std::size_t raw;
    std::size_t at;  // in the text of the current stage
  };
  std::vector<Point> points;
  for (std::size_t start : lineStartsAfterFeeds(rawTail)) points.push_back({start, start});
  std::string text(rawTail);
  // One pass: the line starts neutral for it are kept, and the pass runs piece by piece
  // between them, so that each kept line start's place in its output is known.
  auto stage = [&](auto&& neutral, auto&& pass) {
    std::vector<std::size_t> at;
    at.reserve(points.size());
    for (const Point& point : points) at.push_back(point.at);
    const std::vector<bool> keep = neutral(std::string_view(text), at);
    std::vector<Point> kept;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (keep[i]) kept.push_back(points[i]);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    for (Point& point : kept) {
      out += pass(std::string_view(text).substr(start, point.at - start));
      start = point.at;
      point.at = out.size();
    }
    out += pass(std::string_view(text).substr(start));
    text = std::move(out);
    points = std::move(kept);
  };
  stage(imageNeutralLineStarts, [](std::string_view piece) { return model::stripMarkdownImages(piece); });
  stage(linkNeutralLineStarts, [](std::string_view piece) { return model::linkifyMarkdown(piece); });
  switch (preparation_) {
    case MarkdownPreparation::chat:
      stage(sourceLabelNeutralLineStarts, [](std::string_view piece) { return shortenedLinkLabels(piece); });
      break;
    case MarkdownPreparation::addresses:
      stage(addressNeutralLineStarts, [](std::string_view piece) { return linkedAddresses(piece); });
      break;
    case MarkdownPreparation::plain:
      break;
  }
  // The parser pairs math delimiters over the whole text it is handed: no cut while one is open.
  stage(platform::mathNeutralLineStarts, [](std::string_view piece) { return std::string(piece); });
  PreparedTail tail;
  tail.text = std::move(text);
  for (const Point& point : points) tail.cuts.push_back({point.raw, point.at});
  return tail;
}

std::vector<MarkdownNodePtr> MarkdownStream::parsePiece(std::string_view prepared,
                                                        platform::MarkdownSourceRange* documentRange) const {
  MarkdownNodePtr document = documentOfPrepared(prepared);
  if (documentRange) {
    // The document runs from the start of the whole text to the end of this piece.
    *documentRange = document->range;
    if (documentRange->endLine > 0) documentRange->endLine += static_cast<int>(linesBeforeCut_);
    if (documentRange->startLine > 0) documentRange->startLine = 1;
  }
  std::vector<MarkdownNodePtr> blocks;
  blocks.reserve(document->children.size());
  for (const MarkdownNodePtr& block : platform::topLevelBlocks(*document)) {
    blocks.push_back(shifted(block, linesBeforeCut_));
  }
  return blocks;
}

void MarkdownStream::commit(std::vector<MarkdownNodePtr> blocks, std::string_view prepared, std::size_t rawLength) {
  for (MarkdownNodePtr& block : blocks) committed_.push_back(std::move(block));
  linesBeforeCut_ += lineBreaks(prepared);
  rawCut_ += rawLength;
}

void MarkdownStream::parseTail() {
  cached_ = nullptr;
  std::string_view rawTail = std::string_view(raw_).substr(rawCut_);
  PreparedTail tail = prepareTail(rawTail);
  // A link reference definition counts for the whole text, before it and after it: from the
  // first one on, the text is parsed in one piece again while the budget allows.
  if (!referencesSeen_ && tail.text.find("]:") != std::string::npos) {
    referencesSeen_ = true;
    if (rawCut_ > 0 && raw_.size() <= options_.parseBudget) {
      rawCut_ = 0;
      linesBeforeCut_ = 0;
      committed_.clear();
      rawTail = raw_;
      tail = prepareTail(rawTail);
    }
  }
  const std::size_t budget = options_.parseBudget;
  std::size_t preparedAt = 0;
  std::size_t rawAt = 0;
  auto cutAfter = [&](std::size_t prepared) {
    return std::upper_bound(tail.cuts.begin(), tail.cuts.end(), prepared,
                            [](std::size_t at, const Cut& cut) { return at < cut.prepared; });
  };
  // Where the blocks parsed from `piece` (at preparedAt in the tail) stop being final: the start
  // of the last block, which more text may still extend (a list whose next item has not come),
  // or of the one before when the last one's first line has not fully arrived (a half-arrived
  // row may still join a table). Only at a cut every block before has ended above; none: nothing.
  struct Held {
    std::size_t block;
    Cut cut;
  };
  auto heldBack = [&](const std::vector<MarkdownNodePtr>& blocks, std::string_view piece) -> std::optional<Held> {
    for (std::size_t k = blocks.size(); !referencesSeen_ && k-- > 1 && k + 2 >= blocks.size();) {
      const platform::MarkdownSourceRange start = blocks[k]->range;
      const bool endedAbove = std::all_of(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(k),
                                          [&](const MarkdownNodePtr& block) {
                                            return block->range.isKnown() && block->range.endLine > 0 &&
                                                   block->range.endLine < start.startLine;
                                          });
      if (!start.isKnown() || !endedAbove) continue;
      const std::size_t local = lineStart(piece, static_cast<std::size_t>(start.startLine) - linesBeforeCut_);
      if (local == kNone || local == 0 || piece.find('\n', local) == kNone) continue;
      auto cut = std::lower_bound(tail.cuts.begin(), tail.cuts.end(), preparedAt + local,
                                  [](const Cut& c, std::size_t at) { return c.prepared < at; });
      if (cut == tail.cuts.end() || cut->prepared != preparedAt + local) continue;
      return Held{k, *cut};
    }
    return std::nullopt;
  };
  while (tail.text.size() - preparedAt > budget || rawTail.size() - rawAt > budget) {
    // The furthest neutral line start within the budget ends a piece that is parsed and kept
    // whole; with none, the text up to the next one is plain.
    auto next = cutAfter(preparedAt);
    auto fits = next;
    for (auto it = next; it != tail.cuts.end() && it->prepared - preparedAt <= budget && it->raw - rawAt <= budget;
         ++it) {
      fits = it + 1;
    }
    const std::string_view rest = std::string_view(tail.text).substr(preparedAt);
    if (fits != next) {
      Cut cut = *(fits - 1);
      std::string_view piece = rest.substr(0, cut.prepared - preparedAt);
      std::vector<MarkdownNodePtr> blocks = parsePiece(piece);
      // The piece's end may cut its last block: that block is parsed again with the next piece.
      if (const auto held = heldBack(blocks, piece)) {
        blocks.resize(held->block);
        cut = held->cut;
        piece = rest.substr(0, cut.prepared - preparedAt);
      }
      commit(std::move(blocks), piece, cut.raw - rawAt);
      preparedAt = cut.prepared;
      rawAt = cut.raw;
    } else if (next != tail.cuts.end()) {
      const std::string_view piece = rest.substr(0, next->prepared - preparedAt);
      commit({plainBlock(piece)}, piece, next->raw - rawAt);
      preparedAt = next->prepared;
      rawAt = next->raw;
    } else {
      tailBlocks_ = {plainBlock(rest)};
      documentRange_ = {};
      parsedTail_ = rawTail.size() - rawAt;
      return;
    }
  }
  const std::string_view rest = std::string_view(tail.text).substr(preparedAt);
  std::vector<MarkdownNodePtr> blocks = parsePiece(rest, &documentRange_);
  parsedTail_ = rawTail.size() - rawAt;
  // The cut goes to where the blocks stop being final.
  if (const auto held = heldBack(blocks, rest)) {
    std::vector<MarkdownNodePtr> kept(blocks.begin() + static_cast<std::ptrdiff_t>(held->block), blocks.end());
    blocks.resize(held->block);
    commit(std::move(blocks), rest.substr(0, held->cut.prepared - preparedAt), held->cut.raw - rawAt);
    parsedTail_ = rawTail.size() - held->cut.raw;
    tailBlocks_ = std::move(kept);
    return;
  }
  tailBlocks_ = std::move(blocks);
}

MarkdownNodePtr MarkdownStream::document() const {
  if (cached_) return cached_;
  // The final blocks are shared with the last document, not copied: this stays independent of
  // the length of the text before the cut.
  std::vector<MarkdownNodePtr> tail = tailBlocks_;
  const std::size_t pending = rawCut_ + parsedTail_;
  if (pending < raw_.size()) {
    const std::string_view fresh = completeCharacters(std::string_view(raw_).substr(pending));
    if (!platform::isBlank(fresh)) tail.push_back(paragraphOf(std::string(withoutTrailingBreaks(fresh))));
  }
  MarkdownNode document;
  document.kind = MarkdownNodeKind::document;
  document.range = documentRange_;
  document.children = platform::MarkdownChildren(committed_, std::move(tail));
  cached_ = std::make_shared<const MarkdownNode>(std::move(document));
  return cached_;
}

}  // namespace vorla::app
