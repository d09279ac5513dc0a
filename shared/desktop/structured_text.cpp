/*
 * Cuts the text of one document into evidence units, pieces of text that carry a locator naming
 * their lines, section or rows. structuredTextUnits picks the route by format: HTML is first
 * rewritten with "#" headings so that the Markdown splitter can read it, and JSON is laid out anew
 * so that it has line ends to cut at. Those routes and plain text end in chunkLines, which keeps
 * pieces near LINE_CHUNK_LIMIT, while delimited tables go by rows. A JSON text that fails to
 * parse, or an HTML replacement step that throws RegexError, leaves its input as it was. The
 * compiled HTML patterns are the one thing kept between calls.
 */
#include "shared/desktop/structured_text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/json/strict_parse.hpp"
#include "platform/text/lines.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/evidence_budget.hpp"

namespace vorla::desktop {
namespace {

using model::DocumentEvidenceUnit;

// Nesting deeper than this is left as text: the writer recurses once per level.
constexpr std::size_t JSON_DEPTH_LIMIT = 512;
// The writer puts every member on a line of its own, indented four spaces per level, so a
// short text nested deeply would grow a thousandfold; a text whose layout would add more
// than this is left as it is.
constexpr std::size_t JSON_LAYOUT_GROWTH_FACTOR = 16;
constexpr std::size_t JSON_LAYOUT_GROWTH_FLOOR = 65536;
// Bound on the engine's work for one replacement step over a whole page.
constexpr std::chrono::milliseconds HTML_STEP_TIME_LIMIT{10000};

std::string joinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

DocumentEvidenceUnit textUnit(std::string locator, std::string embeddedText) {
  DocumentEvidenceUnit unit;
  unit.locator = std::move(locator);
  unit.embeddedText = std::move(embeddedText);
  return unit;
}

std::string lineRangeLocator(std::size_t first, std::size_t last) {
  if (first == last) return "Line " + std::to_string(first);
  return "Lines " + std::to_string(first) + "\u2013" + std::to_string(last);
}

// Compares single bytes, so a no-break space (two bytes in UTF-8) does not count: a "#" followed
// by one is no heading.
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n' || c == '\r'; }

// Characters that "." of the engine refuses (its line terminators) and that can stand inside
// a line: VT, FF, NEL, LS, PS.
bool holdsDotRefusal(std::string_view text) {
  // Works on UTF-8 bytes: NEL is C2 85, LS is E2 80 A8 and PS is E2 80 A9. The bounds checks come
  // before the look-ahead, so a sequence cut off at the end of the text is not read past.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\v' || c == '\f' || c == '\n' || c == '\r') return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      return true;
    }
  }
  return false;
}

// The title of a heading line: the whole line matching "^#{1,6}\s+(.+?)\s*$", the group
// trimmed. Matched by hand because the lazy group backtracks quadratically over long runs of
// white space.
std::optional<std::string> headingTitle(std::string_view line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  // All leading hashes are counted before the check, so seven of them make an ordinary line and
  // not a level-six heading whose title starts with "#".
  if (hashes < 1 || hashes > 6) return std::nullopt;
  std::string_view rest = line.substr(hashes);
  std::size_t lead = 0;
  while (lead < rest.size() && isPatternSpace(rest[lead])) ++lead;
  // At least one white-space character must follow the hashes: "#tag" is text.
  if (lead == 0) return std::nullopt;
  if (lead == rest.size()) {
    // All white space: the group takes one character of it, which "." must accept.
    for (std::size_t i = 1; i < rest.size(); ++i) {
      // The search starts at 1 because the pattern's "\s+" needs the first character for itself.
      // "#" with two spaces is therefore a heading with an empty title, while "#" with one space
      // is none.
      if (rest[i] == ' ' || rest[i] == '\t') return std::string();
    }
    return std::nullopt;
  }
  std::size_t end = rest.size();
  while (end > lead && isPatternSpace(rest[end - 1])) --end;
  std::string_view group = rest.substr(lead, end - lead);
  if (holdsDotRefusal(group)) return std::nullopt;
  return platform::trim(group);
}

// The characters the four-space writer adds around the members of `value` at `depth`: a
// line feed and the indent before each member and before the closing bracket, and the space
// after each key's colon.
std::size_t addedLayout(const platform::OrderedJson& value, std::size_t depth) {
  if (!value.is_structured() || value.empty()) return 0;
  std::size_t added = 1 + 4 * depth;
  const std::size_t perMember = 1 + 4 * (depth + 1) + (value.is_object() ? 1 : 0);
  for (const auto& member : value) added += perMember + addedLayout(member, depth + 1);
  return added;
}

// A group repeats the header and names every value by its column, so a long header over many
// short rows would make texts thousands of times longer than the table. The evidence budget
// reads no more than a unit's first and last `budget` characters (its share of the document's
// budget, at most UNIT_BUDGET_CAP), which lie within 3 × budget bytes at either end; a longer
// group text is made of its two ends only.
std::size_t groupTextEndBytes(std::size_t groups) {
  // `groups` must not be zero, as it is a divisor; delimitedRowUnits calls this with at least one
  // data row and so at least one group.
  auto budget = std::min<std::int64_t>(UNIT_BUDGET_CAP, EVIDENCE_BUDGET / static_cast<std::int64_t>(groups) + 1);
  // A UTF-16 unit takes at most three bytes in UTF-8, since a four-byte character counts as two
  // units. The extra 4 covers the one character that groupText may drop at a cut.
  return static_cast<std::size_t>(3 * budget + 4);
}

// In UTF-8 the bytes after a character's first have the form 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Joins the pieces, or just the first and last `endBytes` bytes of what they would join to. The
// total is summed first, so an oversized text is never built in full. The pieces are views, and
// what they point at must live until this returns.
std::string groupText(const std::vector<std::string_view>& pieces, std::size_t endBytes) {
  std::size_t total = 0;
  for (auto piece : pieces) total += piece.size();
  std::string text;
  // Past this test the total is more than twice `endBytes`, so the two ends taken below cannot
  // overlap or repeat any text.
  if (total <= 2 * endBytes) {
    text.reserve(total);
    for (auto piece : pieces) text += piece;
    return platform::trim(text);
  }
  for (auto piece : pieces) {
    if (text.size() >= endBytes) break;
    text += piece.substr(0, endBytes - text.size());
  }
  // Ends on a whole character (dropping the last one even when it was whole).
  while (!text.empty() && isContinuationByte(text.back())) text.pop_back();
  // The loop above has removed the trailing continuation bytes, so a byte with the high bit set
  // here is a lead byte left without its character. An ASCII byte is whole and stays.
  if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80) != 0) text.pop_back();
  std::vector<std::string_view> tailParts;
  std::size_t tailSize = 0;
  // Walks from the last piece backwards, so tailParts is in reverse order and is turned round
  // again when the tail is joined. The piece that crosses the limit gives its end, not its start.
  for (auto it = pieces.rbegin(); it != pieces.rend() && tailSize < endBytes; ++it) {
    std::size_t want = endBytes - tailSize;
    tailParts.push_back(it->size() > want ? it->substr(it->size() - want) : *it);
    tailSize += tailParts.back().size();
  }
  std::string tail;
  tail.reserve(tailSize);
  for (auto it = tailParts.rbegin(); it != tailParts.rend(); ++it) tail += *it;
  // Continuation bytes at the start of the tail belong to a character whose lead byte lies before
  // the cut, so they are skipped to keep the result valid UTF-8.
  std::size_t start = 0;
  while (start < tail.size() && isContinuationByte(tail[start])) ++start;
  text.append(tail, start);
  return platform::trim(text);
}

std::vector<DocumentEvidenceUnit> wholeTableUnit(std::string_view text) {
  auto count = platform::splitLines(text).size();
  return {textUnit("Lines 1\u2013" + std::to_string(count), std::string(text))};
}

// Applies a replacement step to the part of the text where a match can end: up to the last
// occurrence of `closer` (ASCII, compared without case when asked). An opener without a later
// closer would otherwise make the engine scan to the end once per opener.
std::string replaceUpToLastCloser(std::string_view text, const platform::Regex& regex, std::string_view replacement,
                                  std::string_view closer, bool ignoreCase) {
  std::size_t found = std::string_view::npos;
  // Lowering ASCII letters byte for byte keeps the length, so an offset found in `lower` is also
  // right in `text`. `closer` itself is not lowered and must be passed in lower case.
  if (ignoreCase) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    found = lower.rfind(closer);
  } else {
    found = text.rfind(closer);
  }
  if (found == std::string_view::npos) return std::string(text);
  std::size_t cut = found + closer.size();
  try {
    std::string result = regex.replace(text.substr(0, cut), replacement);
    // What follows the last closer is put back untouched: in "a<!--b-->c<!--d" the comment "b" is
    // replaced and "c<!--d" stays.
    result += text.substr(cut);
    return result;
  } catch (const platform::RegexError&) {
    // A step that throws is skipped as a whole, and the caller goes on with the text as it was
    // before it.
    return std::string(text);
  }
}

std::string replaceAll(std::string_view text, const platform::Regex& regex, std::string_view replacement) {
  try {
    return regex.replace(text, replacement);
  } catch (const platform::RegexError&) {
    return std::string(text);
  }
}

// Replaces from left to right without looking again at inserted text. `from` must not be empty, or
// `pos` would never move on and the loop would not end.
std::string replaceLiteral(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    result.append(text.substr(pos, at - pos));
    result.append(to);
    pos = at + from.size();
  }
  result.append(text.substr(pos));
  return result;
}

// The patterns of htmlToStructuredText. The "\b" after a tag name keeps longer names out, so "<li"
// does not match "<link>" and "<h1" does not match "<h10>". A tag that misses its own pattern,
// such as a br with attributes, is later caught by anyTag and becomes a space.
struct HtmlSteps {
  platform::RegexOptions plain() const { return {.timeLimit = HTML_STEP_TIME_LIMIT}; }
  platform::RegexOptions anyCase() const { return {.ignoreCase = true, .timeLimit = HTML_STEP_TIME_LIMIT}; }

  platform::Regex comment{R"(<!--[\s\S]*?-->)", plain()};
  platform::Regex script{R"(<script\b[\s\S]*?</script>)", anyCase()};
  platform::Regex style{R"(<style\b[\s\S]*?</style>)", anyCase()};
  // The group holds the level digit, which the replacement callback turns into that many hashes.
  platform::Regex headingOpen{R"(<h([1-6])\b[^>]*>)", anyCase()};
  platform::Regex headingClose{R"(</h[1-6]>)", anyCase()};
  platform::Regex itemOpen{R"(<li\b[^>]*>)", anyCase()};
  platform::Regex itemClose{R"(</li>)", anyCase()};
  platform::Regex lineBreak{R"(<(br|hr)\s*/?>)", anyCase()};
  platform::Regex blockClose{R"(</(p|div|section|article|header|footer|nav|ul|ol|table|tr)>)", anyCase()};
  platform::Regex cellOpen{R"(<(th|td)\b[^>]*>)", anyCase()};
  platform::Regex cellClose{R"(</(th|td)>)", anyCase()};
  platform::Regex anyTag{R"(<[^>]+>)", plain()};
  platform::Regex blanks{R"([ \t]+)", plain()};
  platform::Regex spacedBreak{R"( *\n *)", plain()};
  platform::Regex breakRun{R"(\n{3,})", plain()};
};

const HtmlSteps& htmlSteps() {
  // Built on the first call and shared from then on, so the patterns are compiled once; the
  // language makes this first construction thread-safe.
  static const HtmlSteps steps;
  return steps;
}

}  // namespace

// Fills a chunk until the next line would take it past LINE_CHUNK_LIMIT, counting one extra unit
// per line for its line feed. Lines of 3000 and 999 units cost 3001 + 1000 = 4001 and so land in
// two chunks. Lines are never split: one longer than the limit gets a chunk of its own. No lines
// give no chunks.
std::vector<std::vector<std::string>> chunkLines(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> chunks;
  std::size_t cost = 0;
  for (const auto& line : lines) {
    std::size_t lineCost = platform::utf16Length(line) + 1;
    if (chunks.empty() || (cost + lineCost > LINE_CHUNK_LIMIT && !chunks.back().empty())) {
      chunks.emplace_back();
      cost = 0;
    }
    chunks.back().push_back(line);
    cost += lineCost;
  }
  return chunks;
}

std::vector<DocumentEvidenceUnit> lineUnits(std::string_view text) {
  std::vector<DocumentEvidenceUnit> units;
  std::size_t covered = 0;
  for (const auto& chunk : chunkLines(platform::splitLines(text))) {
    std::string embedded = platform::trim(joinLines(chunk));
    if (!platform::isBlank(embedded)) {
      units.push_back(textUnit(lineRangeLocator(covered + 1, covered + chunk.size()), std::move(embedded)));
    }
    // Counted for blank chunks too, though they give no unit; otherwise the line numbers in later
    // locators would fall behind the text.
    covered += chunk.size();
  }
  return units;
}

// Starts a section at each heading line and keeps that line in the section's text. Text before the
// first heading forms a section without a title. Long sections are divided by chunkLines, with the
// title repeated on every part.
std::vector<DocumentEvidenceUnit> markdownSectionUnits(std::string_view text) {
  struct Section {
    std::optional<std::string> title;
    std::vector<std::string> lines;
  };
  std::vector<Section> sections;
  std::optional<std::string> title;
  std::vector<std::string> current;
  auto close = [&] {
    // A section of blank lines is dropped, such as empty lines before the first heading. A section
    // with a heading always has text, because the heading line is in it.
    bool anyText = std::any_of(current.begin(), current.end(), [](const auto& l) { return !platform::isBlank(l); });
    if (anyText) sections.push_back(Section{title, std::move(current)});
    // Needed in both cases: blank lines must not leak into the next section, and a vector that was
    // moved from has no guaranteed content.
    current = {};
  };
  for (auto& line : platform::splitLines(text)) {
    if (auto heading = headingTitle(line)) {
      // Must run before `title` changes, because the section being closed takes its title from
      // that variable.
      close();
      title = std::move(heading);
    }
    current.push_back(std::move(line));
  }
  close();
  // Reached when all lines are blank, since any other line makes a section.
  if (sections.empty()) return lineUnits(text);

  std::vector<DocumentEvidenceUnit> units;
  for (const auto& section : sections) {
    std::string label = section.title ? "Section \u201C" + *section.title + "\u201D" : "Opening section";
    auto chunks = chunkLines(section.lines);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      // Parts are numbered from 1, and just when there are two or more; a section that fits one
      // chunk keeps its plain label.
      std::string locator = chunks.size() >= 2 ? label + ", part " + std::to_string(i + 1) : label;
      auto unit = textUnit(std::move(locator), platform::trim(joinLines(chunks[i])));
      unit.sectionTitle = section.title;
      units.push_back(std::move(unit));
    }
  }
  return units;
}

// Replaces six fixed references first, then decimal ones below 65536: "&#8212;" becomes an em
// dash. Hexadecimal references and other names stay as written.
std::string decodeHtmlEntities(std::string_view text) {
  std::string result = replaceLiteral(text, "&nbsp;", " ");
  result = replaceLiteral(result, "&amp;", "&");
  result = replaceLiteral(result, "&lt;", "<");
  result = replaceLiteral(result, "&gt;", ">");
  result = replaceLiteral(result, "&quot;", "\"");
  result = replaceLiteral(result, "&#39;", "'");

  std::string out;
  out.reserve(result.size());
  std::size_t pos = 0;
  while (pos < result.size()) {
    std::size_t at = result.find("&#", pos);
    if (at == std::string::npos) break;
    std::size_t digitsEnd = at + 2;
    while (digitsEnd < result.size() && result[digitsEnd] >= '0' && result[digitsEnd] <= '9') ++digitsEnd;
    // Without digits or the closing ";" this is no reference: the "&#" is copied as text and the
    // scan goes on right behind it.
    if (digitsEnd == at + 2 || digitsEnd >= result.size() || result[digitsEnd] != ';') {
      out.append(result, pos, at + 2 - pos);
      pos = at + 2;
      continue;
    }
    // The digits as a signed 32-bit number; a longer number stays as written.
    std::int64_t value = 0;
    bool fits = true;
    for (std::size_t i = at + 2; i < digitsEnd; ++i) {
      value = value * 10 + (result[i] - '0');
      // Checked after each digit, so `value` never exceeds INT32_MAX before the next
      // multiplication and cannot overflow 64 bits however long the number is.
      if (value > INT32_MAX) {
        fits = false;
        break;
      }
    }
    out.append(result, pos, at - pos);
    // The number is decoded as a single UTF-16 unit, so higher ones such as "&#128512;" are copied
    // unchanged.
    if (fits && value < 65536) {
      // A lone surrogate has no UTF-8 form: it reads as the replacement character.
      char32_t codePoint = (value >= 0xD800 && value <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(value);
      out += platform::fromUtf16(std::u16string(1, static_cast<char16_t>(codePoint)));
    } else {
      out.append(result, at, digitsEnd + 1 - at);
    }
    pos = digitsEnd + 1;
  }
  out.append(result, pos);
  return out;
}

// The order of the steps matters. Comments, scripts and styles go first with their content, so
// that tags inside them are not taken for structure. Headings, items, breaks and cells are turned
// into text marks before anyTag removes the remaining tags. "<h2 id=a>Title</h2>" becomes "##
// Title" on a line of its own, which markdownSectionUnits then reads as a heading.
std::string htmlToStructuredText(std::string_view html) {
  const auto& s = htmlSteps();
  std::string text = replaceUpToLastCloser(html, s.comment, " ", "-->", false);
  text = replaceUpToLastCloser(text, s.script, " ", "</script>", true);
  text = replaceUpToLastCloser(text, s.style, " ", "</style>", true);
  try {
    std::size_t last = text.rfind('>');
    if (last != std::string::npos) {
      std::string head = s.headingOpen.replace(std::string_view(text).substr(0, last + 1), [](const auto& match) {
        return "\n" + std::string(static_cast<std::size_t>(match.groups[1]->value[0] - '0'), '#') + " ";
      });
      // Assigned after the replacement has succeeded, so when it throws `text` still holds the
      // earlier step's result.
      text = head + text.substr(last + 1);
    }
  } catch (const platform::RegexError&) {
  }
  text = replaceAll(text, s.headingClose, "\n");
  text = replaceUpToLastCloser(text, s.itemOpen, "\n- ", ">", false);
  text = replaceAll(text, s.itemClose, "");
  text = replaceAll(text, s.lineBreak, "\n");
  text = replaceAll(text, s.blockClose, "\n");
  text = replaceUpToLastCloser(text, s.cellOpen, " | ", ">", false);
  text = replaceAll(text, s.cellClose, "");
  text = replaceUpToLastCloser(text, s.anyTag, " ", ">", false);
  // Comes after the tags are removed, so that "&lt;b&gt;" survives as the visible text "<b>" and
  // is not deleted as a tag.
  text = decodeHtmlEntities(text);
  // Runs after decoding because "&nbsp;" has become a space by then. It also turns tabs into
  // spaces, which the next pattern relies on as it accepts just spaces around a break. With those
  // gone, breaks stand side by side and three or more shrink to one blank line.
  text = replaceAll(text, s.blanks, " ");
  text = replaceAll(text, s.spacedBreak, "\n");
  text = replaceAll(text, s.breakRun, "\n\n");
  return platform::trim(text);
}

std::string prettyJson(std::string_view text) {
  try {
    auto tree = platform::parseStrict(text, platform::StrictParseOptions{JSON_DEPTH_LIMIT});
    // Checked before dump, so the large text is never allocated. A text of 100 bytes may grow by
    // 16 × 100 + 65536 = 67136 characters.
    if (addedLayout(tree, 0) > JSON_LAYOUT_GROWTH_FACTOR * text.size() + JSON_LAYOUT_GROWTH_FLOOR) {
      return std::string(text);
    }
    return tree.dump(4);
  } catch (...) {
    return std::string(text);
  }
}

// `complete` matters for delimited text alone: true gives the table as one unit, false gives
// groups of rows. Formats that are not handled as text here give no units.
std::vector<DocumentEvidenceUnit> structuredTextUnits(std::string_view fileName, std::string_view text,
                                                      model::DocumentFormat format, bool complete) {
  using model::DocumentFormat;
  switch (format) {
    case DocumentFormat::MARKDOWN:
      return markdownSectionUnits(text);
    case DocumentFormat::HTML:
      return markdownSectionUnits(htmlToStructuredText(text));
    case DocumentFormat::PLAIN_TEXT:
    case DocumentFormat::XML:
      return lineUnits(text);
    case DocumentFormat::JSON:
      return lineUnits(prettyJson(text));
    case DocumentFormat::DELIMITED_TEXT:
      return complete ? wholeTableUnit(text) : delimitedRowUnits(fileName, text);
    case DocumentFormat::PDF:
    case DocumentFormat::RICH_TEXT:
    case DocumentFormat::UNSUPPORTED:
      return {};
  }
  return {};
}

// Splits one line into trimmed cells and drops the quotes around them. The line a,"b,""c""",d
// gives three cells: a, then b,"c" and then d. An unclosed quote takes the rest of the line,
// delimiters included, into its cell. There is always at least one cell, even for an empty line.
std::vector<std::string> parseDelimitedLine(std::string_view line, char delimiter) {
  std::vector<std::string> cells;
  std::string buffer;
  bool inQuotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Tested before the plain quote case, or a doubled quote would close and reopen the quoting
    // and its character would be lost.
    if (inQuotes && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      buffer += '"';
      ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == delimiter && !inQuotes) {
      cells.push_back(platform::trim(buffer));
      buffer.clear();
    } else {
      buffer += c;
    }
  }
  cells.push_back(platform::trim(buffer));
  return cells;
}

// Writes the rows in groups of ROWS_PER_UNIT, with the header line on top of each group and every
// value named by its column, so a group can be read without the others. Row numbers count the
// lines that are not blank, the header being row 1, and can therefore differ from line numbers.
std::vector<DocumentEvidenceUnit> delimitedRowUnits(std::string_view fileName, std::string_view text) {
  bool tabs = false;
  if (fileName.size() >= 4) {
    std::string ending(fileName.substr(fileName.size() - 4));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    tabs = ending == ".tsv";
  }
  const char delimiter = tabs ? '\t' : ',';
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : platform::splitLines(text)) {
    if (!platform::isBlank(line)) rows.push_back(parseDelimitedLine(line, delimiter));
  }
  if (rows.empty()) return {};
  const auto& header = rows.front();
  auto joinCells = [](const std::vector<std::string>& cells) {
    std::string joined;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) joined += " | ";
      joined += cells[i];
    }
    return joined;
  };
  if (rows.size() == 1) return {textUnit("Row 1", "Columns: " + joinCells(header))};

  std::size_t widest = 0;
  // Taken over all rows, not just the header, so that columnNames has an entry for every cell even
  // where a row is longer than the header. Such a cell gets a name like "Column 3".
  for (const auto& row : rows) widest = std::max(widest, row.size());
  std::vector<std::string> columnNames(widest);
  for (std::size_t i = 0; i < widest; ++i) {
    columnNames[i] = i < header.size() && !platform::isBlank(header[i]) ? header[i] : "Column " + std::to_string(i + 1);
  }
  const std::string headerLine = "Columns: " + joinCells(header);
  std::vector<DocumentEvidenceUnit> units;
  const std::size_t dataRows = rows.size() - 1;
  // Rounds up: 41 data rows give (41 + 19) / 20 = 3 groups.
  const std::size_t endBytes = groupTextEndBytes((dataRows + ROWS_PER_UNIT - 1) / ROWS_PER_UNIT);
  for (std::size_t first = 0; first < dataRows; first += ROWS_PER_UNIT) {
    std::size_t count = std::min(ROWS_PER_UNIT, dataRows - first);
    std::vector<std::string> labels;
    // Required, not just faster: `pieces` holds views into these strings, and a reallocation while
    // labels are added would leave the earlier views dangling. Exactly `count` labels are added.
    labels.reserve(count);
    std::vector<std::string_view> pieces{headerLine, "\n"};
    for (std::size_t r = first; r < first + count; ++r) {
      const auto& row = rows[r + 1];
      labels.push_back("Row " + std::to_string(r + 2) + ": ");
      pieces.push_back(labels.back());
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) pieces.push_back(" | ");
        // With the header id,size the row 7,30 reads "Row 2: id = 7 | size = 30".
        pieces.insert(pieces.end(), {columnNames[i], " = ", row[i]});
      }
      pieces.push_back("\n");
    }
    // `first` counts data rows from 0, so 2 is added for the header and for counting from 1. The
    // second full group has first = 20 and count = 20 and is named "Rows 22–41".
    std::size_t firstNumber = first + 2;
    std::size_t lastNumber = first + count + 1;
    std::string locator = count == 1 ? "Row " + std::to_string(firstNumber)
                                     : "Rows " + std::to_string(firstNumber) + "\u2013" + std::to_string(lastNumber);
    auto unit = textUnit(std::move(locator), groupText(pieces, endBytes));
    unit.documentStructure = unit.embeddedText;
    units.push_back(std::move(unit));
  }
  return units;
}

}  // namespace vorla::desktop
