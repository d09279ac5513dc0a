#pragma once
// Keeping a draft's tool mentions aligned with its text, and the "@" query the user is typing.
// Positions count UTF-16 units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/agent_tool/draft_tool_mention.hpp"

namespace vorla::model {

struct DraftToolMentions {
  // The mentions of `before` carried over to `after`, the change taken as one replaced span:
  // mentions before it stay, mentions after it move by the change in length, mentions it
  // touches (or an insertion inside) are dropped. Equal texts give an equal list.
  static std::vector<DraftToolMention> afterEdit(std::string_view before, std::string_view after,
                                                 const std::vector<DraftToolMention>& mentions);
};

struct ToolMentionQuery {
  static constexpr std::size_t MAX_QUERY_LENGTH = 80;

  // The text between the last "@" before the cursor and the cursor, when that "@" starts the
  // text or follows white space, and the query has at most 80 units and no line feed; it may
  // be empty or hold spaces. The cursor is clamped to the text.
  static std::optional<std::string> query(std::string_view text, std::int32_t cursor);
  // The text without the query that ends it (from its "@" on); unchanged when none does.
  static std::string removeQuery(std::string_view text);
};

}  // namespace vorla::model
