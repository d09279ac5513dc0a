#pragma once
// How the conversation list shows the latest turn of a conversation.

#include "shared/model/chat_message.hpp"
#include "shared/runner/conversation_records.hpp"

namespace vorla::space {

// GENERATING, AWAITING_REVIEW and FAILED as they are; PUBLISHED, DENIED and CANCELLED are ENDED.
model::ThreadTurnState threadTurnStateOf(runner::RunnerTurnStatus status);

// A turn whose reply is, or is about to be, part of the conversation: the generated title
// follows it.
bool isPublishedOrAwaitingReview(runner::RunnerTurnStatus status);

}  // namespace vorla::space
