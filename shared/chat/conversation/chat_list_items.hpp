#pragma once
// Chat-list items: a listed conversation joined with what is known about it outside the list
// (agent origins, replies in progress, undelivered commands, read markers). Pure functions of
// the row, the inputs and the time.

#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/shared_vector.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/dto/conversation_list_row.hpp"

namespace vorla::chat {

struct ActivityInputs {
  // Conversation id to the opening agent's link id ("": an origin without a single known link).
  std::map<std::string, std::string> agentOrigins;
  // Conversations whose reply is being produced for this device now.
  std::set<std::string> replying;
  // Conversations holding a command the runner has not confirmed yet.
  std::set<std::string> undelivered;
  // Absent until the read markers have been read.
  std::optional<ConversationReadDoc> read;

  bool operator==(const ActivityInputs&) const = default;
};
BOOST_DESCRIBE_STRUCT(ActivityInputs, (), (agentOrigins, replying, undelivered, read))

// The item of one row, its last activity formatted against `now` in `zone`.
model::ChatListItem chatListItem(const model::dto::ConversationListRow& row, const ActivityInputs& inputs,
                                 platform::Instant now, const platform::TimeZone& zone);
// One item per row, in order; the wall clock and the current zone are read anew for each item.
std::vector<model::ChatListItem> chatListItems(const std::vector<model::dto::ConversationListRow>& rows,
                                               const ActivityInputs& inputs);
std::vector<model::ChatListItem> chatListItems(const platform::SharedVector<model::dto::ConversationListRow>& rows,
                                               const ActivityInputs& inputs);

}  // namespace vorla::chat
