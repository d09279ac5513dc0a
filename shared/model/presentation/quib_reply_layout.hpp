#pragma once
// A reply shown as sections: in each, the receipts of the finished tool calls and thoughts
// (merged by kind), then one block shown in full (a text block or a rich tool card). Pure
// functions; any thread.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/content_block.hpp"
#include "shared/model/presentation/quib_activity.hpp"

namespace vorla::model {

struct QuibSection {
  std::int32_t id = 0;  // index of the section's first block; 0 for an empty section
  std::vector<QuibReceipt> receipts;
  std::optional<ContentBlock> content;

  bool operator==(const QuibSection&) const = default;
};
BOOST_DESCRIBE_STRUCT(QuibSection, (), (id, receipts, content))

struct QuibReplyLayout {
  // A completed "get_location" or "resolve_location" with a non-empty result.
  static bool hasLocationResult(const content_block::ToolUse& tool);
  // A completed weather, places or sports card with its data, while the interface draws rich cards.
  static bool hasRichResult(const content_block::ToolUse& tool, bool richCards);
  // The activity when it belongs to the message.
  static std::optional<QuibActivity> liveActivity(std::string_view messageId,
                                                  const std::optional<QuibActivity>& activity);
  // The message's own writing activity rides beneath the message.
  static bool ridesBeneath(std::string_view messageId, const std::optional<QuibActivity>& activity);
  // Never empty: a section closes after a text block or a rich tool use.
  static std::vector<QuibSection> sections(const std::vector<ContentBlock>& blocks, std::string_view messageId,
                                           const std::optional<QuibActivity>& activity, bool richCards);
};

}  // namespace vorla::model
