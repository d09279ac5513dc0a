#pragma once
// A stored conversation as the chat screen's rows: a user row per user message, an agent row
// per reply with something to show (its events replayed through a fresh StreamAccumulator, as a
// live reply is folded), and a divider row per compaction. Row ids are "human-", "agent-" or
// "system-" followed by the message id.

#include <string_view>
#include <vector>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/dto/conversation_rows.hpp"

namespace vorla::model {

// The label of a compaction divider whose stored label is blank.
inline constexpr std::string_view DEFAULT_COMPACTION_LABEL = "Conversation compacted";

// Messages keep their given order; a message without events, of another role, a reply with
// nothing visible (or only thinking), or a system message without compaction gives no row.
// Times are read against `clock` in `zone`; the clock also times the replayed thinking.
//
// Fails, with the error raised inside, on malformed stored data: an agent event payload with an
// object or array where a single value belongs, or a blob reference object that is no valid
// reference. Everything else unreadable is skipped or left empty.
std::vector<ChatMessage> buildChatMessages(const std::vector<dto::MessageRow>& messages,
                                           const std::vector<dto::EventRow>& events, std::string_view username,
                                           std::string_view agentName, const platform::WallClock& clock,
                                           const platform::TimeZone& zone);

// Against the system clock and the current zone, read at this call.
std::vector<ChatMessage> buildChatMessages(const std::vector<dto::MessageRow>& messages,
                                           const std::vector<dto::EventRow>& events, std::string_view username,
                                           std::string_view agentName);

}  // namespace vorla::model
