#include "shared/model/agent_tool/draft_tool_mentions.hpp"

#include <algorithm>

#include "platform/text/common_ends.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

namespace {

// The "@" of the query that the cursor ends, and the query; the position is in UTF-16 units.
struct QueryAt {
  std::size_t atIndex;
  std::u16string query;
};

std::optional<QueryAt> findQuery(const std::u16string& text, std::int64_t cursor) {
  std::size_t end = static_cast<std::size_t>(std::clamp<std::int64_t>(cursor, 0, static_cast<std::int64_t>(text.size())));
  std::size_t at = end;
  // A query is never longer than its limit: the "@" is looked for that far back only.
  while (at > 0 && text[at - 1] != u'@' && end - at <= ToolMentionQuery::MAX_QUERY_LENGTH) --at;
  if (at == 0 || text[at - 1] != u'@') return std::nullopt;
  --at;
  // A lone surrogate unit is never white space.
  if (at > 0 && !platform::isWhitespace(static_cast<char32_t>(text[at - 1]))) return std::nullopt;
  std::u16string query = text.substr(at + 1, end - at - 1);
  if (query.size() > ToolMentionQuery::MAX_QUERY_LENGTH || query.find(u'\n') != std::u16string::npos) {
    return std::nullopt;
  }
  return QueryAt{at, std::move(query)};
}

}  // namespace

std::vector<DraftToolMention> DraftToolMentions::afterEdit(std::string_view before, std::string_view after,
                                                           const std::vector<DraftToolMention>& mentions) {
  // Without mentions there is nothing to move: a keystroke costs no pass over the draft.
  if (mentions.empty() || before == after) return mentions;
  std::u16string oldText = platform::toUtf16(before);
  std::u16string newText = platform::toUtf16(after);
  const auto [prefix, suffix] = platform::commonEnds<char16_t>(oldText, newText);
  auto changedEnd = static_cast<std::int64_t>(oldText.size() - suffix);
  auto delta = static_cast<std::int64_t>(newText.size()) - static_cast<std::int64_t>(oldText.size());

  std::vector<DraftToolMention> out;
  for (const auto& mention : mentions) {
    if (mention.end <= static_cast<std::int64_t>(prefix)) {
      out.push_back(mention);
    } else if (mention.start < changedEnd) {
      continue;
    } else {
      out.push_back(DraftToolMention{mention.capability, static_cast<std::int32_t>(mention.start + delta),
                                     static_cast<std::int32_t>(mention.end + delta)});
    }
  }
  return out;
}

std::optional<std::string> ToolMentionQuery::query(std::string_view text, std::int32_t cursor) {
  // The "@" is looked for at most MAX_QUERY_LENGTH + 1 units before the cursor and the unit
  // before it read: the characters ending at the cursor decide, and only they are converted
  // (a keystroke in a long draft converts none of the rest). Every character is at least one
  // unit, so MAX_QUERY_LENGTH + 3 of them reach far enough.
  const std::size_t length = platform::utf16Length(text);
  const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(cursor, 0, static_cast<std::int64_t>(length)));
  const std::optional<std::size_t> endByte = end == length ? text.size() : platform::utf8OffsetOfUtf16Index(text, end);
  std::optional<QueryAt> found;
  std::size_t start = endByte.value_or(0);
  for (std::size_t characters = 0; start > 0 && characters < MAX_QUERY_LENGTH + 3; ++characters) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  const std::string_view window = text.substr(start, endByte.value_or(0) - start);
  if (endByte && platform::isValidUtf8(window)) {
    const std::u16string units = platform::toUtf16(window);
    found = findQuery(units, static_cast<std::int64_t>(units.size()));
  } else {
    // A cursor inside a surrogate pair, or text that is not UTF-8: the whole text, as it reads.
    found = findQuery(platform::toUtf16(text), cursor);
  }
  if (!found) return std::nullopt;
  return platform::fromUtf16(found->query);
}

std::string ToolMentionQuery::removeQuery(std::string_view text) {
  std::u16string units = platform::toUtf16(text);
  auto found = findQuery(units, static_cast<std::int64_t>(units.size()));
  if (!found) return std::string(text);
  // The "@" starts a character: its offset always exists.
  return std::string(text.substr(0, *platform::utf8OffsetOfUtf16Index(text, found->atIndex)));
}

}  // namespace vorla::model
