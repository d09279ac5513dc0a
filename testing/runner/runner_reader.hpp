#pragma once
// What a reader receives of a conversation, by who she is, as the service answers each member:
// - the turn's author is shown everything of her turn's attempt: its previews as it generates,
//   the tool request it waits on, the completion or failure it ends with, its timing and context,
//   and the draft of a reply held for her review;
// - another member of the conversation's family is shown the turn itself (its status and
//   revision), never its previews, request, draft or figures: a reply reaches her once its author
//   shared it, as a published message of the conversation;
// - an account that does not see the conversation (another account's personal one, or a family
//   she is no longer a member of) is shown nothing of it.
// Only the author's reading follows the generation (`followsGeneration`); the others' readings
// report where it stands.

#include <cstdint>
#include <string>

#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/runner_reply.hpp"
#include "testing/runner/runner_conversation.hpp"

namespace vorla::localservices::runner_stand_in {

// Who a request reads as: the account it speaks for, and the family whose conversations it sees
// (empty when the account is a member of none the request's enrollment serves).
struct Reader {
  std::string accountId;
  std::string familyId;
};

enum class ReaderRole { Author, OtherMember };

// The personal conversation's own account, or a current member of the conversation's family.
bool sees(const Conversation& conversation, const Reader& reader);
ReaderRole roleOf(const Turn& turn, const Reader& reader);
// Whether the reader's reading of the turn moves its generation on (the author's does).
bool followsGeneration(const Turn& turn, const Reader& reader);

// The turn's progress as it stands, as the reader is shown it.
runner::reply::Progress progressFor(const Conversation& conversation, const Turn& turn, const Reader& reader);
// A preview of the first `count` events of a generating turn, for its author.
runner::reply::Progress previewFor(const Conversation& conversation, const Turn& turn, std::size_t count);
// The turn as the reader is shown it: the author sees the draft of a reply waiting for her review,
// with its digest.
runner::RunnerTurnView turnViewFor(encryption::ICryptoBox& crypto, const Turn& turn, const Reader& reader);

// The conversation's list entry and its snapshot page: the same for every member (published
// messages and the turns' summaries).
runner::RunnerConversationSummary summaryFor(const Conversation& conversation);
runner::RunnerSnapshot snapshotFor(const Conversation& conversation, std::int64_t afterMessage);

}  // namespace vorla::localservices::runner_stand_in
