/*
 * Rejects an open reply whose parts do not belong together, and works out which ids a partly
 * answered batch still owes. The reply's own ids are checked before the root, and the root's space
 * then becomes the one each message must lie in, while the private record is tied to the personal
 * space. Nothing is kept between calls, and the first broken rule throws.
 */
#include "shared/space/conversation_open.hpp"

#include <algorithm>
#include <set>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

family::ServingDevice ConversationOpenResponse::servingDevice() const {
  return family::ServingDevice{accountId, deviceKeyId, personalSpaceId};
}

void checkOpenResponse(const ConversationOpenResponse& reply, const std::string& accountId,
                       const std::string& conversationId, const std::string& privateObjectId,
                       const family::FamilyDeviceIdentity& identity) {
  require(identity.accountId == accountId);

  model::requireCanonicalUuid(reply.accountId);
  model::requireCanonicalUuid(reply.personalSpaceId);
  if (reply.familyId) {
    model::requireCanonicalUuid(*reply.familyId);
    require(*reply.familyId != reply.personalSpaceId);
  }

  if (!reply.root) throw platform::IllegalStateError("Conversation not found");
  const SpaceRecordContext root = reply.root->metadata().context();
  // An absent familyId equals no space id, so without a family only the personal space passes.
  require(root.objectId() == conversationId && root.kind() == SpaceRecordKind::CONVERSATION && !root.parentId() &&
          (root.spaceId() == reply.personalSpaceId || root.spaceId() == reply.familyId));

  require(reply.messages.size() <= kMaxRecordsPerRead);
  std::set<std::string> ids;
  for (const EncryptedSpaceRecord& message : reply.messages) require(ids.insert(message.objectId).second);

  if (reply.messagesTruncated) require(reply.messages.empty());

  for (const EncryptedSpaceRecord& message : reply.messages) {
    const SpaceRecordContext context = message.metadata().context();
    require(context.kind() == SpaceRecordKind::MESSAGE_EVENT && context.parentId() == conversationId &&
            context.spaceId() == root.spaceId());
  }

  // The flag and the record exclude each other, but a reply with neither is accepted.
  if (reply.privateOmitted) {
    require(!reply.privateRecord);
  } else if (reply.privateRecord) {
    const SpaceRecordContext context = reply.privateRecord->metadata().context();
    require(context.kind() == SpaceRecordKind::PRIVATE_CONVERSATION && !context.parentId() &&
            context.spaceId() == reply.personalSpaceId && context.objectId() == privateObjectId &&
            reply.privateRecord->createdBy == accountId);
  }
}

std::vector<std::string> idsAfterCursor(const std::vector<std::string>& pending, const std::string& nextAfter) {
  const auto at = std::find(pending.begin(), pending.end(), nextAfter);
  // Must precede at + 1, which is undefined on end(). For pending a, b, c a cursor of b leaves c,
  // and a cursor of c leaves nothing; each batch therefore shortens the list.
  require(at != pending.end());
  return std::vector<std::string>(at + 1, pending.end());
}

}  // namespace vorla::space
