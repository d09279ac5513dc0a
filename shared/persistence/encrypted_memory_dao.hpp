#pragma once
// Memory access over the plain tables with summary and detail sealed by the store's content
// cipher. A memory that cannot be opened is left out of every read, and every such read
// reports the failure again (there is no report-once set here).

#include <memory>

#include "shared/encryption/content_cipher.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/memory_dao.hpp"
#include "shared/persistence/raw_sync_dao.hpp"

namespace vorla::persistence {

class EncryptedMemoryDao final : public MemoryDao {
 public:
  // `raw` and `writer` belong to the store's database and must outlive this object.
  EncryptedMemoryDao(RawMemoryReads& raw, DomainWriteDao& writer, std::shared_ptr<encryption::ContentCipher> cipher,
                     std::shared_ptr<lumar::IErrorReportingService> errorReporting);

  std::int32_t count() override;
  void deleteMemory(const std::string& id) override;
  void deleteAll() override;
  std::vector<MemoryEntity> getAll() override;
  std::optional<MemoryEntity> getById(const std::string& id) override;
  platform::Flow<std::vector<MemoryEntity>> observeAll() override;
  void upsert(const MemoryEntity& memory) override;

 private:
  std::optional<MemoryEntity> decrypt(const MemoryEntity& row);
  std::vector<MemoryEntity> decryptReadable(const std::vector<MemoryEntity>& rows);

  RawMemoryReads& raw_;
  DomainWriteDao& writer_;
  std::shared_ptr<encryption::ContentCipher> cipher_;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
};

}  // namespace vorla::persistence
