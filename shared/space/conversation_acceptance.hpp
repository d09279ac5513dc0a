#pragma once
// The rules under which a decoded conversation record is accepted for the reading account:
// the root, a message of it, and the account's private record with a turn's draft. Each check
// only reads; the first rule broken raises its failure ("Check failed." unless named).

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

// The reply renderer: returns when it accepts a reply's text and events JSON, throws otherwise.
// `allowEmptyText` lets a reply with events but an empty text pass.
using ReplyRenderCheck =
    std::function<void(const std::string& text, const std::optional<std::string>& eventsJson, bool allowEmptyText)>;
// The digest that binds a draft's text and events (64 lower-case hex digits).
using DraftDigest = std::function<std::string(const std::string& text, const std::optional<std::string>& eventsJson)>;

inline constexpr std::size_t kMaxUserTextBytes = 65'536;
inline constexpr std::size_t kMaxAssistantTextBytes = 1'048'576;

// The root of a CONVERSATION record without parent, for `access`. Malformed UTF-8 is
// CharacterCodingError; undecodable JSON "Conversation history could not be decoded";
// identifiers break with "Failed requirement."; every other rule "Check failed.".
PublicHistory acceptRoot(const ConversationHistoryAccess& access, const SpaceRecordMetadata& record,
                         const platform::Bytes& plaintext);

// The message at `expectedIndex` of an accepted root's message ids. A message time without a
// root activity time is IllegalArgumentError "Required value was null."; a turn the root does
// not hold is NoSuchElementError; the renderer's own failure passes out.
runner::RunnerMessage acceptMessage(encryption::ICryptoBox& crypto, const PublicHistory& root,
                                    std::int32_t expectedIndex, const SpaceRecordMetadata& record,
                                    const platform::Bytes& plaintext, const ReplyRenderCheck& render);

namespace private_draft {

// The draft that belongs to the turn. Prints "Found(REDACTED)".
struct Found {
  using IsSecret = void;
  std::string text;
  std::optional<std::string> eventsJson;
  std::string digest;
  bool operator==(const Found&) const = default;
};
// The turn has no draft, or only a stale one.
struct None {
  bool operator==(const None&) const = default;
};
BOOST_DESCRIBE_STRUCT(None, (), ())
// The private record holds what this build does not read: the draft is held back.
struct HeldBack {
  bool operator==(const HeldBack&) const = default;
};
BOOST_DESCRIBE_STRUCT(HeldBack, (), ())

}  // namespace private_draft

using PrivateDraft = std::variant<private_draft::Found, private_draft::None, private_draft::HeldBack>;

// The account's private record of an accepted root, and the draft of the root's turn `turnId`
// (which must be a key of its turns). The binding is checked like a root; reading the drafts
// is guarded: a version other than 2, a key the strict form does not know, an undecodable draft
// or one the renderer refuses holds the draft back instead of failing the read.
PrivateDraft acceptPrivateRecord(const ConversationHistoryAccess& access, const PublicHistory& root,
                                 const std::string& turnId, const SpaceRecordMetadata& record,
                                 const platform::Bytes& plaintext, const ReplyRenderCheck& render,
                                 const DraftDigest& digest);

}  // namespace vorla::space
