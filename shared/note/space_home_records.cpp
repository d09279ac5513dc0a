/*
 * Lists a space's homes page by page and reads a single one by id. A body that breaks the home
 * contract becomes a callback and an empty result instead of an exception.
 */
#include "shared/note/space_home_records.hpp"

#include <utility>
#include <vector>

#include "shared/note/home_codec.hpp"
#include "shared/note/record_listing.hpp"
#include "shared/space/space_record_reader.hpp"

namespace vorla::note {

SpaceHomeRecords::SpaceHomeRecords(std::shared_ptr<space::SpaceRecordReader> reader, OnUnusable onUnusable)
    : reader_(std::move(reader)), onUnusable_(std::move(onUnusable)) {}

std::map<std::string, std::int64_t> SpaceHomeRecords::revisions(const std::string& accountId,
                                                                 const std::string& spaceId) {
  return listRevisions(*reader_, accountId, spaceId, space::SpaceRecordKind::HOME, MAX_PAGES, "Too many homes");
}

std::optional<HomeRecord> SpaceHomeRecords::read(const std::string& accountId, const std::string& spaceId,
                                                 const std::string& objectId) {
  std::vector<std::optional<HomeRecord>> read = reader_->readByIds(
      accountId, spaceId, space::SpaceRecordKind::HOME, {objectId}, std::nullopt,
      [this](const space::SpaceRecordMetadata& metadata, const platform::Bytes& bytes) -> std::optional<HomeRecord> {
        try {
          return HomeCodec::shared().decode(metadata, bytes);
        } catch (const platform::IllegalStateError& unusable) {
          // Only IllegalStateError is absorbed here; another exception type, such as a character
          // coding error, leaves the decoder and is not reported through this callback.
          onUnusable_(unusable);
          return std::nullopt;
        }
      });
  // Covers a result without an entry for the id. An entry can also be empty itself, after a
  // refused body, and both reach the caller as none.
  if (read.size() != 1) return std::nullopt;
  return std::move(read.front());
}

}  // namespace vorla::note
