/*
 * Parses the plain text of the third-party notices into a flat list of typed rows. rows first
 * evens out line breaks, then cuts the text at lines of 80 equals signs: the part before the first
 * gives title and intro, each later part a section. Within a section, the first line of 80 hyphens
 * divides the title and library list from the body. noticeBlocks cuts intro and bodies into blocks
 * at blank lines and decides which keep their line breaks, and addRow numbers the rows in order.
 */
#include "shared/model/presentation/third_party_notices.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/code_points.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

namespace {

const std::string kMajorRule(80, '=');
const std::string kMinorRule(80, '-');

struct NoticePatterns {
  // Accepts a bullet or a short label such as "1.", "(a)" or "iv)", followed by white space.
  platform::Regex listItem{"^(?:[-*\u2022+]|\\(?[0-9a-zA-Z]{1,4}[.)])\\s"};
  platform::Regex ruleLine{"^[=\\-*_#~]{3,}$"};
  platform::Regex blockBreak{"\\n[ \\t]*\\n"};
};

const NoticePatterns& patterns() {
  static const NoticePatterns value;
  return value;
}

struct NoticeBlock {
  // True when the line breaks carry meaning, as in a list: the text then keeps line feeds,
  // otherwise its lines are joined with blanks.
  bool preformatted = false;
  std::string text;
};

// The pieces between line breaks (CR LF, LF or CR).
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Runs even when nothing is left, so the result has at least one line and callers may use
  // front(): "" gives one empty line, "a\n" gives "a" and "".
  lines.emplace_back(text.substr(start));
  return lines;
}

// Gives one piece more than the separators found, so there is a first piece even for an empty
// text.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// A `from` at the end gives an empty text, which covers a head that has a title and no intro.
std::string joined(const std::vector<std::string>& lines, std::size_t from, std::string_view separator) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += separator;
    out += lines[i];
  }
  return out;
}

// Leading white-space characters, and their bytes.
std::pair<std::size_t, std::size_t> leadingWhitespace(std::string_view line) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  while (bytes < line.size()) {
    auto decoded = platform::decodeCodePoint(line, bytes);
    if (!platform::isWhitespace(decoded.value)) break;
    bytes += decoded.byteLength;
    ++count;
  }
  return {count, bytes};
}

bool startsWithWhitespace(std::string_view line) { return leadingWhitespace(line).first > 0; }

// A RegexError counts as no match, so it does not stop the parse; the line just gives no reason to
// keep its block preformatted.
bool safely(bool (platform::Regex::*test)(std::string_view) const, const platform::Regex& regex,
            std::string_view text) {
  try {
    return (regex.*test)(text);
  } catch (const platform::RegexError&) {
    return false;
  }
}

std::vector<NoticeBlock> noticeBlocks(std::string_view text) {
  const NoticePatterns& p = patterns();
  std::vector<std::string> pieces;
  try {
    pieces = p.blockBreak.split(text);
  } catch (const platform::RegexError&) {
    // The text goes on as one piece, so its words are kept, though its paragraphs merge into one
    // block.
    pieces = {std::string(text)};
  }
  std::vector<NoticeBlock> blocks;
  for (const auto& piece : pieces) {
    std::vector<std::string> lines;
    for (const auto& line : linesOf(piece)) {
      std::string trimmed = platform::trimEnd(line);
      if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    if (lines.empty()) continue;

    std::size_t indent = std::numeric_limits<std::size_t>::max();
    // Indentation common to the whole block is removed, so relative indentation decides below.
    // Indents of 4 and 6 leave 0 and 2, and the second line then makes the block preformatted.
    for (const auto& line : lines) indent = std::min(indent, leadingWhitespace(line).first);
    for (auto& line : lines) {
      std::size_t bytes = 0;
      // Counts characters but erases bytes, since a Unicode space can take several. Each line
      // begins with at least `indent` white-space characters, so decoding stays inside it.
      for (std::size_t n = 0; n < indent; ++n) bytes += platform::decodeCodePoint(line, bytes).byteLength;
      line.erase(0, bytes);
    }

    bool preformatted = false;
    for (std::size_t i = 0; i < lines.size() && !preformatted; ++i) {
      // The first line is exempt, because a wrapped paragraph may open with a label. "1. Foo"
      // followed by "bar" is joined into one line; followed by "2. Bar" it keeps its break.
      if (i > 0 && (startsWithWhitespace(lines[i]) ||
                    safely(&platform::Regex::containsMatchIn, p.listItem, lines[i]))) {
        preformatted = true;
      } else if (safely(&platform::Regex::matches, p.ruleLine, platform::trim(lines[i]))) {
        preformatted = true;
      }
    }
    blocks.push_back(NoticeBlock{preformatted, joined(lines, 0, preformatted ? "\n" : " ")});
  }
  return blocks;
}

void addRow(std::vector<ThirdPartyNoticeRow>& rows, ThirdPartyNoticeRowKind kind, std::string text) {
  // Blank texts are dropped before numbering, so the numbers run from 0 without gaps and equal the
  // row's index.
  if (platform::isBlank(text)) return;
  rows.push_back(ThirdPartyNoticeRow{static_cast<std::int32_t>(rows.size()), kind, std::move(text)});
}

}  // namespace

const ThirdPartyNotices& ThirdPartyNotices::shared() {
  static const ThirdPartyNotices instance;
  return instance;
}

std::vector<ThirdPartyNoticeRow> ThirdPartyNotices::rows(std::string_view raw) const {
  using Kind = ThirdPartyNoticeRowKind;
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Drops a CR before an LF, as the separators and blockBreak look for line feeds alone. A lone
    // CR stays and is still a break for linesOf.
    if (raw[i] != '\r' || i + 1 >= raw.size() || raw[i + 1] != '\n') text += raw[i];
  }

  std::vector<ThirdPartyNoticeRow> rows;
  // The line feeds on both sides tie the rule to a whole line: a row of 81 equals signs does not
  // start a section.
  const auto sections = splitAt(text, "\n" + kMajorRule + "\n");

  const auto head = linesOf(platform::trim(sections.front()));
  addRow(rows, Kind::TITLE, platform::trim(head.front()));
  for (auto& block : noticeBlocks(joined(head, 1, "\n"))) addRow(rows, Kind::INTRO, std::move(block.text));

  const std::string minorSeparator = "\n" + kMinorRule + "\n";
  for (std::size_t s = 1; s < sections.size(); ++s) {
    const std::string& section = sections[s];
    const std::size_t separator = section.find(minorSeparator);
    // Without a minor rule, separator is npos, so the entire section is header and the body stays
    // empty. Further minor rules remain in the body, where ruleLine makes their block
    // preformatted.
    const std::string_view header = std::string_view(section).substr(0, separator);
    const std::string_view body = separator == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(section).substr(separator + minorSeparator.size());

    const auto lines = linesOf(header);
    addRow(rows, Kind::SECTION_TITLE, platform::trim(lines.front()));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      // The size is in bytes, 4 here, as the bullet takes three in UTF-8.
      if (line.starts_with("\u2022 ")) line.remove_prefix(std::string_view("\u2022 ").size());
      addRow(rows, Kind::LIBRARY, platform::trim(line));
    }
    for (auto& block : noticeBlocks(body)) {
      addRow(rows, block.preformatted ? Kind::PREFORMATTED : Kind::PARAGRAPH, std::move(block.text));
    }
  }
  return rows;
}

}  // namespace vorla::model
