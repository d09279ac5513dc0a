#pragma once
// The notes of a space as the notes repository lists, reads and writes them: each note one
// space record of kind NOTE, without a parent, its body under the note contract.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/note/note_codec.hpp"

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::note {

class INoteRecords {
 public:
  virtual ~INoteRecords() = default;
  // Blocks. The notes of objectIds that exist and could be read, in that order.
  virtual std::vector<NoteRecord> read(const std::string& accountId, const std::string& spaceId,
                                       const std::vector<std::string>& objectIds) = 0;
  // Blocks. Object id to revision of every note of the space.
  virtual std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) = 0;
  // Blocks. Stores the note as revision expectedRevision + 1 (0: a note not stored yet).
  virtual void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                     std::int64_t expectedRevision, const NotePayload& payload, const Json& preserved) = 0;
};

// A note that cannot be decrypted, verified or decoded is left out of a read and reported by
// the reader as skipped.
class SpaceNoteRecords final : public INoteRecords {
 public:
  static constexpr int MAX_PAGES = 50;

  SpaceNoteRecords(std::shared_ptr<space::SpaceRecordReader> reader, std::shared_ptr<space::SpaceRecordWriter> writer);

  std::vector<NoteRecord> read(const std::string& accountId, const std::string& spaceId,
                               const std::vector<std::string>& objectIds) override;
  // IllegalStateError "Too many notes" when a 51st page would be needed.
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override;
  // The codec's IllegalArgumentError before anything is sent; the writer's failures unchanged.
  void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
             std::int64_t expectedRevision, const NotePayload& payload, const Json& preserved) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<space::SpaceRecordWriter> writer_;
};

}  // namespace vorla::note
