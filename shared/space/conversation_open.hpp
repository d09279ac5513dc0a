#pragma once
// The replies of the two reads of a conversation's history: "conversation_open" (which
// device the read was served for, the root, the messages when they fit, the reading account's
// private record, and the space keys that open them) and "records_by_ids" (records by id, a
// cursor where the backend stopped, and the space keys). Both print redacted.
//
// The rules an open reply must satisfy before anything in it is used, and the cursor rule of
// a batch, live here too; the envelopes are accepted by the opened conversation.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/family/device/family_device_access.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

// At most this many ids go into one "records_by_ids" call, and at most this many messages
// come with an open reply.
inline constexpr std::size_t kMaxRecordsPerRead = 100;

struct ConversationOpenResponse {
  using IsSecret = void;

  std::string accountId;
  std::string deviceKeyId;
  std::string personalSpaceId;
  std::optional<std::string> familyId;
  std::optional<EncryptedSpaceRecord> root;
  std::vector<EncryptedSpaceRecord> messages;
  bool messagesTruncated = false;
  std::optional<EncryptedSpaceRecord> privateRecord;
  bool privateOmitted = false;
  std::vector<DeviceSpaceEnvelope> envelopes;

  bool operator==(const ConversationOpenResponse&) const = default;

  // The device the backend says it served the read for.
  family::ServingDevice servingDevice() const;
};

struct SpaceRecordBatch {
  using IsSecret = void;

  std::vector<EncryptedSpaceRecord> records;
  // Null when the request is answered; otherwise the object id of the last record, after
  // which the request goes on.
  std::optional<std::string> nextAfter;
  std::vector<DeviceSpaceEnvelope> envelopes;

  bool operator==(const SpaceRecordBatch&) const = default;
};

// Every key required; null only for "family_id", "root", "private" and "next_after_object_id".
inline auto jsonSchema(std::type_identity<ConversationOpenResponse>) {
  using namespace model::codec;
  using R = ConversationOpenResponse;
  return recordSchema<R>("space.ConversationOpenResponse", requiredField("account_id", &R::accountId),
                         requiredField("device_key_id", &R::deviceKeyId),
                         requiredField("personal_space_id", &R::personalSpaceId),
                         requiredField("family_id", &R::familyId), requiredField("root", &R::root),
                         requiredField("messages", &R::messages),
                         requiredField("messages_truncated", &R::messagesTruncated),
                         requiredField("private", &R::privateRecord),
                         requiredField("private_omitted", &R::privateOmitted),
                         requiredField("envelopes", &R::envelopes));
}

inline auto jsonSchema(std::type_identity<SpaceRecordBatch>) {
  using namespace model::codec;
  using R = SpaceRecordBatch;
  return recordSchema<R>("space.SpaceRecordBatch", requiredField("records", &R::records),
                         requiredField("next_after_object_id", &R::nextAfter),
                         requiredField("envelopes", &R::envelopes));
}

// Checks an open reply for the account that asked, the conversation it asked for and the
// private object id it sent, with the identity the served read lent (the envelopes are the
// opened conversation's to accept). A null root is IllegalStateError "Conversation not
// found"; every other rule IllegalArgumentError "Failed requirement.", except an id that is
// no hexadecimal identifier at all ("value is not a 128-bit hexadecimal identifier") and the
// record contexts' own failures.
void checkOpenResponse(const ConversationOpenResponse& reply, const std::string& accountId,
                       const std::string& conversationId, const std::string& privateObjectId,
                       const family::FamilyDeviceIdentity& identity);

// The ids still to fetch after a batch that stopped at nextAfter: those after it in pending.
// nextAfter must be one of them ("Failed requirement.").
std::vector<std::string> idsAfterCursor(const std::vector<std::string>& pending, const std::string& nextAfter);

}  // namespace vorla::space
