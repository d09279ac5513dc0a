#include "app/markdown/neutral_lines.hpp"

#include <algorithm>
#include <string>

#include "app/markdown/address_links.hpp"
#include "app/markdown/source_link_labels.hpp"
#include "app/markdown/text_scan.hpp"

namespace vorla::app {
namespace {

// Brackets a "[label](destination)" pattern could still close: a "[" with no "]" after it, or a
// "](" (also "]\(") with no ")" after it. Any match running over a line start leaves one of
// these open before it.
class OpenBrackets {
 public:
  void see(std::string_view text, std::size_t i) {
    const auto at = static_cast<long long>(i);
    switch (text[i]) {
      case '[': lastOpen_ = at; break;
      case ']': lastClose_ = at; break;
      case '(':
        if ((i >= 1 && text[i - 1] == ']') || (i >= 2 && text[i - 1] == '\\' && text[i - 2] == ']')) {
          lastDestination_ = at;
        }
        break;
      case ')': lastParenClose_ = at; break;
      default: break;
    }
  }
  bool isOpen() const { return lastOpen_ > lastClose_ || lastDestination_ > lastParenClose_; }
  void reset() { *this = OpenBrackets(); }

 private:
  long long lastOpen_ = -1;
  long long lastClose_ = -1;
  long long lastDestination_ = -1;
  long long lastParenClose_ = -1;
};

// Marks every line start in [from, to) as not neutral, starting the search at `next`.
void markInside(const std::vector<std::size_t>& lineStarts, std::vector<bool>& neutral, std::size_t& next,
                std::size_t from, std::size_t to) {
  while (next < lineStarts.size() && lineStarts[next] <= from) ++next;
  while (next < lineStarts.size() && lineStarts[next] < to) neutral[next++] = false;
}

}  // namespace

std::vector<bool> imageNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts) {
  // The image pattern runs on the pieces between "```" occurrences, every other piece.
  std::vector<bool> neutral(lineStarts.size(), false);
  OpenBrackets brackets;
  bool insideFence = false;
  std::size_t next = 0;
  std::size_t i = 0;
  while (next < lineStarts.size()) {
    while (next < lineStarts.size() && lineStarts[next] <= i) {
      if (lineStarts[next] == i) neutral[next] = !insideFence && !brackets.isOpen();
      ++next;
    }
    if (i >= text.size()) break;
    if (text.compare(i, 3, "```") == 0) {
      insideFence = !insideFence;
      brackets.reset();
      i += 3;
      continue;
    }
    brackets.see(text, i);
    ++i;
  }
  return neutral;
}

std::vector<bool> linkNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts) {
  // Code regions: a run of three or more "`" or "~", or any run of "`", up to the next equal
  // run or the end. The link patterns run on the text between them; the escaped-link pattern
  // allows white space (line breaks too) between "]" and "(".
  std::vector<bool> neutral(lineStarts.size(), true);
  OpenBrackets brackets;
  char lastSignificant = 0;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (next < lineStarts.size() && lineStarts[next] <= i) {
      if (lineStarts[next] == i) neutral[next] = !brackets.isOpen() && lastSignificant != ']';
      ++next;
    }
    const char c = text[i];
    if (c == '`' || c == '~') {
      std::size_t run = i;
      while (run < text.size() && text[run] == c) ++run;
      const std::size_t length = run - i;
      if (length >= 3 || c == '`') {
        const std::size_t close = text.find(std::string(length, c), run);
        const std::size_t end = close == kNone ? text.size() : close + length;
        markInside(lineStarts, neutral, next, i, close == kNone ? kNone : end);
        brackets.reset();
        lastSignificant = 0;
        i = end;
        continue;
      }
    }
    brackets.see(text, i);
    // Bytes of other scripts may be white space to the pattern: only ASCII counts.
    if (!isAsciiSpace(c) && static_cast<unsigned char>(c) < 0x80) lastSignificant = c;
    ++i;
  }
  while (next < lineStarts.size()) {
    if (lineStarts[next] == text.size()) neutral[next] = !brackets.isOpen() && lastSignificant != ']';
    ++next;
  }
  return neutral;
}

std::vector<bool> addressNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts) {
  std::vector<bool> neutral(lineStarts.size(), true);
  std::size_t next = 0;
  for (const auto& [start, end] : protectedSpans(text)) markInside(lineStarts, neutral, next, start, end);
  // A "[" scans for its "]" over spans too, so the brackets are followed over the whole text.
  OpenBrackets brackets;
  std::size_t i = 0;
  for (std::size_t k = 0; k < lineStarts.size(); ++k) {
    for (; i < lineStarts[k] && i < text.size(); ++i) brackets.see(text, i);
    if (brackets.isOpen()) neutral[k] = false;
  }
  return neutral;
}

std::vector<bool> sourceLabelNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts) {
  std::vector<std::size_t> quiet;
  shortenedLinkLabels(text, &quiet);
  std::vector<bool> neutral(lineStarts.size(), false);
  std::size_t q = 0;
  for (std::size_t k = 0; k < lineStarts.size(); ++k) {
    while (q < quiet.size() && quiet[q] < lineStarts[k]) ++q;
    neutral[k] = q < quiet.size() && quiet[q] == lineStarts[k];
  }
  return neutral;
}

}  // namespace vorla::app
