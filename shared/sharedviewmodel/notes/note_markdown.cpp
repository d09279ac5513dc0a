/*
 * Strips light Markdown one line at a time, so no mark is matched across a line break. A line that
 * is not a rule has its escaped marks hidden, passes through the rewrites in order, and then gets
 * those marks back as plain characters.
 */
#include "shared/sharedviewmodel/notes/note_markdown.hpp"

#include <functional>
#include <vector>

#include "platform/text/code_points.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/sharedviewmodel/notes/markdown_scanners.hpp"
#include "shared/sharedviewmodel/notes/text_lines.hpp"

namespace vorla::sharedviewmodel {
namespace {

using platform::Regex;

const Regex& escapePattern() {
  static const Regex pattern(R"re(\\([\\`*_{}\[\]()#+\-.!>|~]))re");
  return pattern;
}
const Regex& rulePattern() {
  // The back reference asks for the same mark at least three times: "***" and "- - -" are rules,
  // "--" and "--*" are not.
  static const Regex pattern(R"re(^\s{0,3}([-*_])(\s*\1){2,}\s*$)re");
  return pattern;
}

struct PatternRewrite {
  Regex pattern;
  const char* replacement;
};

// The rewrites whose expressions run in linear time stay expressions; the others are
// scanners that give the same results.
const std::vector<std::function<std::string(const std::string&)>>& rewrites() {
  static const auto list = [] {
    const auto pattern = [](const char* expression, const char* replacement) {
      return [rewrite = PatternRewrite{Regex(expression), replacement}](const std::string& line) {
        return rewrite.pattern.replace(line, rewrite.replacement);
      };
    };
    const auto scanner = [](std::string (*scan)(std::string_view)) {
      return [scan](const std::string& line) { return scan(line); };
    };
    // The order matters, since the line-start patterns see only what earlier steps left: "> - [x]
    // **Milk**" loses the quote mark, the list mark, the task mark and then the stars. Double
    // marks go before the single-mark scanners, which then no longer meet those pairs.
    return std::vector<std::function<std::string(const std::string&)>>{
        pattern(R"re(^(>\s?)+)re", ""),
        scanner(&markdown_scan::headingText),
        pattern(R"re(^([-*+]|\d{1,9}[.)])\s+)re", ""),
        pattern(R"re(^\[[ xX]]\s+)re", ""),
        scanner(&markdown_scan::linksAndImages),
        pattern(R"re(`([^`]*)`)re", "$1"),
        pattern(R"re((\*\*|__|~~)(.+?)\1)re", "$2"),
        scanner(&markdown_scan::asteriskEmphasis),
        scanner(&markdown_scan::underscoreEmphasis),
    };
  }();
  return list;
}

// A step the engine gives up on keeps its input.
template <class Step>
std::string orUnchanged(const std::string& text, Step step) {
  try {
    return step(text);
  } catch (const platform::RegexError&) {
    return text;
  }
}

bool isRule(std::string_view line) {
  try {
    return rulePattern().containsMatchIn(line);
  } catch (const platform::RegexError&) {
    // A line that cannot be checked counts as text, so it is kept.
    return false;
  }
}

std::string hideEscapes(const std::string& line) {
  return escapePattern().replace(line, [](const platform::RegexMatch& match) {
    std::string hidden;
    // An escaped * has code 42 and becomes 57386, which no rewrite takes for a mark; revealEscapes
    // subtracts 57344 to get 42 back.
    platform::appendUtf8(hidden, NoteMarkdown::kEscapeStart + static_cast<unsigned char>(match.groups[1]->value[0]));
    return hidden;
  });
}

std::string revealEscapes(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  platform::forEachCodePoint(line, [&](const platform::DecodedCodePoint& c, std::size_t) {
    const bool hidden = c.value >= NoteMarkdown::kEscapeStart && c.value < NoteMarkdown::kEscapeStart + NoteMarkdown::kEscapeCount;
    platform::appendUtf8(out, hidden ? c.value - NoteMarkdown::kEscapeStart : c.value);
  });
  return out;
}

std::string plainLine(std::string_view line) {
  // Trimmed first because the list and task patterns match only at the line's start; an indented
  // "- item" would keep its dash.
  std::string text = platform::trim(orUnchanged(std::string(line), hideEscapes));
  for (const auto& rewrite : rewrites()) text = orUnchanged(text, rewrite);
  // Trimmed again, since removing marks can expose spaces, as in "` a `".
  return platform::trim(revealEscapes(text));
}

}  // namespace

std::string NoteMarkdown::plainText(std::string_view markdown) {
  std::string out;
  for (std::string_view line : splitLines(markdown)) {
    // Checked before the rewrites, which would strip the first dash of "- - -" as a list mark and
    // leave "- -" as text.
    if (isRule(line)) continue;
    std::string plain = plainLine(line);
    if (platform::isBlank(plain)) continue;
    if (!out.empty()) out += '\n';
    out += plain;
  }
  return out;
}

}  // namespace vorla::sharedviewmodel
