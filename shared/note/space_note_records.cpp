/*
 * Connects a space's notes to the general record reader and writer: reads go out in chunks,
 * listings are paged, and a write is encoded and then put under the expected revision. It caches
 * nothing, so a note can change between a call to revisions and the read that follows it.
 */
#include "shared/note/space_note_records.hpp"

#include <utility>

#include "shared/note/record_listing.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::note {

SpaceNoteRecords::SpaceNoteRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                   std::shared_ptr<space::SpaceRecordWriter> writer)
    : reader_(std::move(reader)), writer_(std::move(writer)) {}

std::vector<NoteRecord> SpaceNoteRecords::read(const std::string& accountId, const std::string& spaceId,
                                               const std::vector<std::string>& objectIds) {
  return readInChunks<NoteRecord>(objectIds, [&](const std::vector<std::string>& chunk) {
    return reader_->readByIds(accountId, spaceId, space::SpaceRecordKind::NOTE, chunk, std::nullopt,
                              [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& bytes) {
                                // Unlike the decoder for homes, this one catches nothing: a
                                // refused body leaves as an exception into the reader.
                                return NoteCodec::shared().decode(metadata, bytes);
                              });
  });
}

std::map<std::string, std::int64_t> SpaceNoteRecords::revisions(const std::string& accountId,
                                                                 const std::string& spaceId) {
  return listRevisions(*reader_, accountId, spaceId, space::SpaceRecordKind::NOTE, MAX_PAGES, "Too many notes");
}

void SpaceNoteRecords::write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                             std::int64_t expectedRevision, const NotePayload& payload, const Json& preserved) {
  const space::SpaceRecordAddress address{spaceId, objectId, space::SpaceRecordKind::NOTE, std::nullopt};
  // Encoding stays ahead of the put, so a refused payload throws while the stored note is still
  // untouched.
  platform::Bytes body = NoteCodec::shared().encode(payload, preserved);
  writer_->put(accountId, address, expectedRevision, body);
}

}  // namespace vorla::note
