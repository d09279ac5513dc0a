#pragma once
// A streaming reply as a chat row: the live preview while it streams, the finished row after.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/model/chat_message.hpp"
#include "shared/model/content_block.hpp"

namespace vorla::model {

// The id of the preview row while the reply has no id yet, and its text while nothing has arrived.
inline constexpr std::string_view STREAMING_RESPONSE_ID = "agent-streaming";
inline constexpr std::string_view PREPARING_RESPONSE_TEXT = "Preparing...";

// The finished reply as one row: processing blocks and thinking that says nothing are left out;
// the time is formatted against the system clock at the moment of the call.
ChatMessage toCompletedAgentMessage(const StreamState& state, std::string id, std::int64_t timestampMillis,
                                    std::string_view agentName);

// The live row of a reply in flight, with all of the state's blocks; its timestamp is the
// largest 64-bit value, so it sorts after every stored row.
ChatMessage toPreviewChatMessage(const StreamState& state, std::string_view agentName);

}  // namespace vorla::model
