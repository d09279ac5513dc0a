// The read-state records over the space's sealed records; the codec stands apart
// (conversation_read_doc.cpp), so that its fuzz target links it alone.
#include "shared/chat/conversation/conversation_read_doc.hpp"

#include <utility>
#include <vector>

#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::chat {

SpaceConversationReadRecords::SpaceConversationReadRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                                           std::shared_ptr<space::SpaceRecordWriter> writer)
    : reader_(std::move(reader)), writer_(std::move(writer)) {}

std::optional<ConversationReadRecord> SpaceConversationReadRecords::read(const std::string& accountId,
                                                                         const std::string& spaceId) {
  // The space id serves as the object id as well, matching the address that write() uses.
  std::vector<ConversationReadRecord> found = reader_->readByIds(
      accountId, spaceId, space::SpaceRecordKind::CONVERSATION_READ_STATE, {spaceId}, std::nullopt,
      [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext) {
        // A document of another version still yields a record, with its revision and an absent
        // doc, so the caller can tell it from no record and avoid overwriting it.
        return ConversationReadRecord{metadata.revision, ConversationReadCodec::decode(plaintext)};
      });
  if (found.size() != 1) return std::nullopt;
  // The move hands over the document's marks instead of copying them out of the vector.
  return std::move(found.front());
}

void SpaceConversationReadRecords::write(const std::string& accountId, const std::string& spaceId,
                                         std::int64_t expectedRevision, const ConversationReadDoc& doc) {
  // Has to name the same space, object id and kind that read() asks for, or a saved document would
  // not be found again.
  const space::SpaceRecordAddress address{spaceId, spaceId, space::SpaceRecordKind::CONVERSATION_READ_STATE,
                                          std::nullopt};
  platform::Bytes plaintext = ConversationReadCodec::encode(doc);
  writer_->put(accountId, address, expectedRevision, plaintext);
}

}  // namespace vorla::chat
