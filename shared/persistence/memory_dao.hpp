#pragma once
// The memory access a store hands out: rows carry plaintext summaries and details. Every
// member but `observeAll` blocks the calling task; `observeAll` returns a cold stream at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/persistence/entities.hpp"

namespace vorla::persistence {

class MemoryDao {
 public:
  virtual ~MemoryDao() = default;

  // Every stored memory, readable or not.
  virtual std::int32_t count() = 0;
  virtual void deleteMemory(const std::string& id) = 0;
  virtual void deleteAll() = 0;
  // Readable memories, newest change first, then by id.
  virtual std::vector<MemoryEntity> getAll() = 0;
  // Absent when there is no such memory or it cannot be read.
  virtual std::optional<MemoryEntity> getById(const std::string& id) = 0;
  virtual platform::Flow<std::vector<MemoryEntity>> observeAll() = 0;
  virtual void upsert(const MemoryEntity& memory) = 0;
};

}  // namespace vorla::persistence
