#pragma once
// The home records of a space: their revisions, and one of them read and decoded. Which of
// several is shown is the notes repository's choice.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/errors.hpp"
#include "shared/note/home_records.hpp"

namespace vorla::space {
class SpaceRecordReader;
}

namespace vorla::note {

class IHomeRecords {
 public:
  virtual ~IHomeRecords() = default;
  // Blocks. Object id to revision of every top-level home record of the space (at most 200).
  virtual std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) = 0;
  // Blocks. The record, or none when there is none, it is ignored or it was refused.
  virtual std::optional<HomeRecord> read(const std::string& accountId, const std::string& spaceId,
                                         const std::string& objectId) = 0;
};

class SpaceHomeRecords final : public IHomeRecords {
 public:
  // Told of each record whose body breaks the home contract.
  using OnUnusable = std::function<void(const platform::IllegalStateError&)>;

  static constexpr int MAX_PAGES = 2;

  SpaceHomeRecords(std::shared_ptr<space::SpaceRecordReader> reader, OnUnusable onUnusable);

  // IllegalStateError "Too many homes" when a third page would be needed.
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override;
  std::optional<HomeRecord> read(const std::string& accountId, const std::string& spaceId,
                                 const std::string& objectId) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  OnUnusable onUnusable_;
};

}  // namespace vorla::note
