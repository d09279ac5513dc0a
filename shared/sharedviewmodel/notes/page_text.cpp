/*
 * Collects Markdown lines with their inline tags removed and joins them into one text. addTextLine
 * appends to a list the caller owns, adding empty lines freely, and joinPendingText later reduces
 * the surplus.
 */
#include "shared/sharedviewmodel/notes/page_text.hpp"

#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::sharedviewmodel {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

const platform::Regex& inlineTagPattern() {
  static const platform::Regex pattern(R"re(</?[A-Za-z][A-Za-z0-9]*(?:\s[^<>]*)?/?>)re");
  return pattern;
}

// Looks only at the first characters, so an unclosed "<b" counts too, while "< b" and "<3" do not.
bool beginsWithTag(std::string_view line) {
  if (line.size() < 2 || line[0] != '<') return false;
  if (isAsciiLetter(line[1])) return true;
  return line[1] == '/' && line.size() >= 3 && isAsciiLetter(line[2]);
}

void addTextLine(std::vector<std::string>& pending, std::string_view line) {
  // Without a "<" no tag can match; the text only needs the engine's repair of ill-formed bytes.
  std::string stripped;
  if (line.find('<') == std::string_view::npos) {
    stripped = platform::toValidUtf8(line);
  } else {
    try {
      stripped = inlineTagPattern().replace(line, "");
    } catch (const platform::RegexError&) {
      stripped = std::string(line);
    }
  }
  // Tests the line as it came, since the stripped copy no longer shows whether a tag stood in
  // front.
  if (beginsWithTag(line)) {
    pending.emplace_back();
    pending.push_back(platform::trim(stripped));
    pending.emplace_back();
  } else {
    pending.push_back(std::move(stripped));
  }
}

std::optional<std::string> joinPendingText(const std::vector<std::string>& pending) {
  std::vector<const std::string*> kept;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // A blank line stays only directly after a non-blank one: "a", "", "", "b" gives "a", "", "b".
    // The loops below then drop a blank left at the end.
    if (!platform::isBlank(pending[i]) || (i > 0 && !platform::isBlank(pending[i - 1]))) kept.push_back(&pending[i]);
  }
  std::size_t first = 0;
  std::size_t last = kept.size();
  while (first < last && platform::isBlank(*kept[first])) ++first;
  while (last > first && platform::isBlank(*kept[last - 1])) --last;
  std::string text;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) text += '\n';
    text += *kept[i];
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace vorla::sharedviewmodel
