/*
 * Turns a reply's ending, the context usage, a metrics line and Markdown text into the words,
 * colour names and lengths that a chat row shows. The functions keep nothing between calls, so a
 * result depends on the arguments alone. A metrics line takes the longest path:
 * parseInferenceStats cuts it into trimmed pieces, rowOf splits a piece into name and value, and
 * inferenceStatsHeadline then searches the resulting rows. Pieces and words are views into the
 * caller's text until they are copied into the summary's strings.
 */
#include "app/chat/chat_row_rules.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <sstream>

#include "shared/sharedviewmodel/notes/note_markdown.hpp"

namespace vorla::app::chat {

using model::ReplyRecoveryKind;

std::string_view replyRecoveryText(ReplyRecoveryKind kind) {
  switch (kind) {
    case ReplyRecoveryKind::MANUALLY_STOPPED: return "Stopped when requested by you.";
    case ReplyRecoveryKind::CONVERSATION_SWITCHED: return "Stopped when you switched conversations.";
    case ReplyRecoveryKind::BACKGROUND_INTERRUPTED: return "Stopped when Vorla went to the background.";
    case ReplyRecoveryKind::APP_TERMINATED: return "Stopped when Vorla quit.";
    case ReplyRecoveryKind::MEMORY_PRESSURE_INTERRUPTED: return "Stopped so your device could free memory.";
    case ReplyRecoveryKind::PROVIDER_FAILED: return "The model ran into a problem.";
    case ReplyRecoveryKind::SPEND_CAP: return "Your family has reached this month\u2019s hosted usage limit.";
    case ReplyRecoveryKind::CONTEXT_LIMIT:
      return "This conversation is too long for the model. Start a new chat to keep going.";
    case ReplyRecoveryKind::TOOL_BUDGET:
      return "The model reached its step limit for one reply. Try asking a narrower question.";
    case ReplyRecoveryKind::PROVIDER_UNAVAILABLE: return "The model service is unavailable right now.";
    case ReplyRecoveryKind::PROVIDER_BUSY: return "Vorla is busy right now. Try again in a moment.";
    case ReplyRecoveryKind::PROVIDER_UNAUTHORIZED:
      return "Vorla couldn\u2019t authorize this reply with the model service.";
    case ReplyRecoveryKind::PROVIDER_DEADLINE: return "The model took too long to answer.";
    case ReplyRecoveryKind::ACCESS_REVOKED: return "Stopped when access to your chats was turned off.";
    case ReplyRecoveryKind::REPLY_LIMIT_REACHED: return "Stopped at the reply limit.";
  }
  // Reached only by a value that no case names; the switch has no default, so a compiler can warn
  // when a new kind lacks its sentence.
  return "";
}

bool offersRetry(ReplyRecoveryKind kind) {
  switch (kind) {
    case ReplyRecoveryKind::PROVIDER_FAILED:
    case ReplyRecoveryKind::PROVIDER_UNAVAILABLE:
    case ReplyRecoveryKind::PROVIDER_BUSY:
    case ReplyRecoveryKind::PROVIDER_UNAUTHORIZED:
    case ReplyRecoveryKind::PROVIDER_DEADLINE:
      return true;
    // A kind not listed above, a newly added one included, gets no retry until it is given a case.
    default:
      return false;
  }
}

std::string_view contextRingColor(double fraction, bool subdued) {
  // The higher threshold has to be tested first, since 0.95 passes the 0.75 test too. `subdued`
  // matters only once both tests have failed.
  if (fraction >= 0.9) return "errorColor";
  if (fraction >= 0.75) return kAmberRing;
  return subdued ? "secondaryTextColor" : "accent";
}

// Nothing is clamped: 0.125 gives 13 and 1.2 gives 120.
int roundedPercentage(double fraction) { return static_cast<int>(std::round(fraction * 100.0)); }

std::optional<std::string> contextPercentLabel(const vorla::chat::ContextUsage& usage) {
  if (usage.usedTokens < 1) return std::nullopt;
  const int percent = roundedPercentage(static_cast<double>(usage.fraction()));
  // Some tokens are in use here, so a plain 0% would mislead: a fraction of 0.004 rounds to 0 and
  // reads "<1%", while 0.006 reads "1%".
  if (percent == 0) return std::string("<1%");
  return std::to_string(percent) + "%";
}

namespace {

constexpr std::string_view kMiddleDot = "\u00B7";

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims white space and line breaks, Unicode's included, from both ends.
std::string_view trimmed(std::string_view text) {
  auto whiteAt = [&](std::size_t at, UChar32& c, std::int32_t& next) {
    std::int32_t i = static_cast<std::int32_t>(at);
    // U8_NEXT moves i past one whole code point and sets c negative on ill-formed UTF-8, which
    // ends the trimming at that place.
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    next = i;
    return c >= 0 && (u_isUWhiteSpace(c) || isBlank(static_cast<unsigned char>(c)));
  };
  std::size_t start = 0;
  UChar32 c = 0;
  std::int32_t next = 0;
  while (start < text.size() && whiteAt(start, c, next)) start = static_cast<std::size_t>(next);
  std::size_t end = text.size();
  while (end > start) {
    std::int32_t i = static_cast<std::int32_t>(end);
    UChar32 last = 0;
    // U8_PREV steps i back to the first byte of the last code point; `end` follows only if that
    // one is dropped, so a multi-byte character is never cut in half.
    U8_PREV(text.data(), 0, i, last);
    if (last < 0 || !(u_isUWhiteSpace(last) || isBlank(static_cast<unsigned char>(last)))) break;
    end = static_cast<std::size_t>(i);
  }
  return text.substr(start, end - start);
}

// The numeric type takes in more than decimal digits: "½" counts as well as "7". The sign check
// keeps the negative result of a failed decode from the property lookup.
bool isNumeric(UChar32 c) { return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool hasNumeric(std::string_view text) {
  std::int32_t i = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  while (i < size) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, size, c);
    if (isNumeric(c)) return true;
  }
  return false;
}

// `word` must not be empty, because U8_NEXT reads its first byte unchecked; rowOf collects only
// words of at least one byte.
bool startsNumeric(std::string_view word) {
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(word.data(), i, static_cast<std::int32_t>(word.size()), c);
  return isNumeric(c);
}

std::string joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// "Prompt 120 tokens" gives the name "Prompt" and the value "120 tokens"; "42 tok/s" starts with
// its number and is named "Speed"; "12 s" stays unnamed.
InferenceStatsRow rowOf(std::string_view piece) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at <= piece.size()) {
    const std::size_t space = piece.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? piece.size() : space;
    // Neighbouring spaces give an empty span, which is skipped, so joined puts single spaces
    // between the words.
    if (end > at) words.push_back(piece.substr(at, end - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!startsNumeric(words[i])) continue;
    InferenceStatsRow row;
    row.value = joined(words, i, words.size());
    if (i > 0) {
      row.name = joined(words, 0, i);
    } else if (row.value.ends_with("tok/s")) {
      row.name = "Speed";
    }
    return row;
  }
  // No word starts with a number, as in "~42 tok/s": the whole piece becomes an unnamed value.
  return {std::nullopt, std::string(piece)};
}

}  // namespace

// "Local · 42 tok/s · Total 3 s" gives the source "Local" and the rows Speed "42 tok/s" and Total
// "3 s".
InferenceStatsSummary parseInferenceStats(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = line.find(kMiddleDot, at);
    const std::string_view piece = trimmed(line.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string_view::npos) break;
    // The dot takes more than one byte in UTF-8, so the step is its size and not 1.
    at = dot + kMiddleDot.size();
  }
  InferenceStatsSummary summary;
  std::size_t first = 0;
  // A number anywhere in the first piece makes it a row: "Model 7B" becomes the name "Model" with
  // the value "7B", and the summary has no source.
  if (!pieces.empty() && !hasNumeric(pieces.front())) {
    summary.source = std::string(pieces.front());
    first = 1;
  }
  for (std::size_t i = first; i < pieces.size(); ++i) summary.rows.push_back(rowOf(pieces[i]));
  return summary;
}

std::optional<std::string> inferenceStatsHeadline(const InferenceStatsSummary& summary) {
  for (const auto& row : summary.rows) {
    if (row.name && *row.name == "Total") return row.value;
  }
  // A second pass, so that a "Total" row wins even when a rate stands before it.
  for (const auto& row : summary.rows) {
    if (row.value.ends_with("tok/s")) return row.value;
  }
  return std::nullopt;
}

std::string upperCased(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the device's language; under Turkish rules "i"
  // would become a dotted capital.
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

double actionGlyphSize(double scale) { return 16.0 * scale; }
// Centres the glyph in a length of 44: scale 1 leaves 14 on each side, scale 2 leaves 6, and above
// 2.75 the inset turns negative.
double actionGlyphInset(double scale) { return (44.0 - actionGlyphSize(scale)) / 2.0; }

std::string replyGist(std::string_view markdown) {
  std::size_t at = 0;
  while (at <= markdown.size()) {
    // Without a further line break find gives npos, which min turns into the text's size.
    const std::size_t end = std::min(markdown.find('\n', at), markdown.size());
    const std::string_view line = markdown.substr(at, end - at);
    // Moved on before any `continue`, so a skipped line is never read again; after the last line
    // `at` passes the size and the loop ends.
    at = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    // A code fence's own line has no words of the reply.
    if (line.substr(first).starts_with("```") || line.substr(first).starts_with("~~~")) continue;
    std::istringstream words(sharedviewmodel::NoteMarkdown::plainText(line));
    std::string word;
    std::string gist;
    int count = 0;
    while (words >> word) {
      // The mark is added only when a ninth word has been read, so a line of exactly eight words
      // ends without it.
      if (count == kReplyGistWords) {
        gist += "\u2026";
        break;
      }
      if (count > 0) gist += ' ';
      gist += word;
      ++count;
    }
    // A line can hold characters and still yield no words as plain text; the next line is then
    // tried.
    if (count == 0) continue;
    return gist;
  }
  return {};
}

}  // namespace vorla::app::chat
