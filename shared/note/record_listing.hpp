#pragma once
// How the record stores of the notes list a kind's revisions page by page and read records in
// batches the reader accepts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/space/space_record_reader.hpp"

namespace vorla::note {

// Object id to revision of every top-level record of `kind` in the space, listed page by
// page; IllegalStateError `tooMany` before a page past `maxPages` would be listed.
inline std::map<std::string, std::int64_t> listRevisions(space::SpaceRecordReader& reader,
                                                         const std::string& accountId, const std::string& spaceId,
                                                         space::SpaceRecordKind kind, int maxPages,
                                                         const char* tooMany) {
  std::map<std::string, std::int64_t> revisions;
  std::optional<std::string> cursor;
  for (int pages = 0;; ++pages) {
    if (pages == maxPages) throw platform::IllegalStateError(tooMany);
    space::SpaceRecordDirectory page = reader.listIds(accountId, spaceId, kind, cursor);
    for (const space::SpaceRecordMetadata& record : page.records) revisions[record.objectId] = record.revision;
    if (!page.nextAfter) return revisions;
    cursor = std::move(page.nextAfter);
  }
}

// `readChunk`'s values for consecutive chunks of at most one reader page of `objectIds`, in
// order; no call for no ids.
template <class T, class ReadChunk>
std::vector<T> readInChunks(const std::vector<std::string>& objectIds, ReadChunk&& readChunk) {
  constexpr std::size_t chunkSize = space::SpaceRecordReader::PAGE_LIMIT;
  std::vector<T> out;
  for (std::size_t start = 0; start < objectIds.size(); start += chunkSize) {
    const std::size_t end = std::min(objectIds.size(), start + chunkSize);
    const std::vector<std::string> chunk(objectIds.begin() + static_cast<std::ptrdiff_t>(start),
                                         objectIds.begin() + static_cast<std::ptrdiff_t>(end));
    for (auto& value : readChunk(chunk)) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::optional<T>>) {
        if (value) out.push_back(std::move(*value));
      } else {
        out.push_back(std::move(value));
      }
    }
  }
  return out;
}

// The records of a refresh: those of `known` still listed at the same revision, and
// `readChanged`'s records for the listed ids that are new or at another revision (no call when
// there are none).
template <class Record, class ReadChanged>
std::map<std::string, Record> refreshedByRevision(const std::map<std::string, Record>& known,
                                                  const std::map<std::string, std::int64_t>& listed,
                                                  ReadChanged&& readChanged) {
  std::vector<std::string> changed;
  for (const auto& [objectId, revision] : listed) {
    const auto found = known.find(objectId);
    if (found == known.end() || found->second.revision != revision) changed.push_back(objectId);
  }
  const std::vector<Record> fetched = changed.empty() ? std::vector<Record>{} : readChanged(changed);
  const std::set<std::string> asked(changed.begin(), changed.end());
  std::map<std::string, Record> merged;
  for (const auto& [objectId, record] : known) {
    if (listed.count(objectId) != 0 && asked.count(objectId) == 0) merged.emplace(objectId, record);
  }
  for (const Record& record : fetched) merged.insert_or_assign(record.objectId, record);
  return merged;
}

}  // namespace vorla::note
