#pragma once
// The document of a reply that streams in a few bytes at a time, at a cost linear in its
// length. Everything before a cut is prepared, parsed and final; only the tail after it is
// prepared and parsed again, and only once it has doubled since its last parse (until then the
// new characters follow as a plain paragraph). The cut moves to the start of the tail's last
// block when every block before it has ended above it and every text pass is neutral there.
// After complete() the document equals markdownDocument of the whole text, unless a piece was
// over the parse budget: such a piece is plain text (a code block inside a fence).
// Off the main thread only, like parsing; one stream is used by one thread at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/markdown/markdown_preparation.hpp"
#include "platform/markdown/markdown_document.hpp"

namespace vorla::app {

struct MarkdownStreamOptions {
  // No parse is handed more than this (raw or prepared): the parser has inputs that take it
  // most of a second at 64 KB.
  std::size_t parseBudget = 64 * 1024;
};

class MarkdownStream {
 public:
  explicit MarkdownStream(MarkdownPreparation preparation, MarkdownStreamOptions options = {});

  // The document of the whole `text`. A text that does not extend the last one starts afresh.
  platform::MarkdownNodePtr update(std::string_view text);
  // Parses what is pending and gives the document.
  platform::MarkdownNodePtr complete();

  const std::string& text() const { return raw_; }

 private:
  struct Cut {
    std::size_t raw = 0;       // offset in the tail's raw text
    std::size_t prepared = 0;  // offset in the tail's prepared text
  };
  struct PreparedTail {
    std::string text;
    std::vector<Cut> cuts;  // neutral line starts, ascending, none at 0
  };

  void reset();
  void parseTail();
  PreparedTail prepareTail(std::string_view rawTail) const;
  // Parses prepared[0, end) of the tail (within the budget) and returns its shifted blocks.
  std::vector<platform::MarkdownNodePtr> parsePiece(std::string_view prepared,
                                                    platform::MarkdownSourceRange* documentRange = nullptr) const;
  void commit(std::vector<platform::MarkdownNodePtr> blocks, std::string_view prepared, std::size_t rawLength);
  platform::MarkdownNodePtr document() const;

  MarkdownPreparation preparation_;
  MarkdownStreamOptions options_;
  std::string raw_;
  std::size_t rawCut_ = 0;            // raw bytes before the cut
  std::size_t linesBeforeCut_ = 0;    // line breaks in the prepared text before the cut
  platform::MarkdownChildren committed_;  // shared by every document made since they were final
  std::vector<platform::MarkdownNodePtr> tailBlocks_;  // of the last parse, whole-text positions
  std::size_t parsedTail_ = 0;        // raw bytes after the cut that the last parse covered
  platform::MarkdownSourceRange documentRange_;  // of the whole text as of the last parse
  bool referencesSeen_ = false;       // a "]:" that may define a link reference
  mutable platform::MarkdownNodePtr cached_;
};

}  // namespace vorla::app
