#pragma once
// Only "~~text~~" strikes text through here; the dialect also strikes "~text~", which replies
// use for "about" ("~5 minutes"). This rewrite gives such a strikethrough back its two "~".
#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/markdown_document.hpp"

namespace vorla::app {

// The UTF-8 bytes of each line of `text`, split at "\n", "\r" and "\r\n" (the breaks belong to
// no line); a text ending with a break has a final empty line, "" is one empty line. Entry n-1
// is the parser's line n.
std::vector<std::string> sourceLines(std::string_view text);

class SingleWaveStrikethroughs : public platform::MarkdownRewriter {
 public:
  // `lines`: sourceLines of exactly the text that was parsed.
  explicit SingleWaveStrikethroughs(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Whether `range` starts at a lone "~" of the source.
  static bool isSingleWaveOpening(const platform::MarkdownSourceRange& range, const std::vector<std::string>& lines);

  const std::vector<std::string>& lines() const { return lines_; }

 protected:
  std::vector<platform::MarkdownNodePtr> rewriteChild(const platform::MarkdownNodePtr& child) override;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vorla::app
