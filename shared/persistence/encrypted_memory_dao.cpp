/*
 * Seals a memory's summary and detail before writing and opens them after reading. Single reads,
 * lists and the observed flow share one opening step that yields nothing for an unreadable row,
 * and the list forms drop such rows. Deletes and counts work on the stored rows without the
 * cipher.
 */
#include "shared/persistence/encrypted_memory_dao.hpp"

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::persistence {

EncryptedMemoryDao::EncryptedMemoryDao(RawMemoryReads& raw, DomainWriteDao& writer,
                                       std::shared_ptr<encryption::ContentCipher> cipher,
                                       std::shared_ptr<lumar::IErrorReportingService> errorReporting)
    : raw_(raw), writer_(writer), cipher_(std::move(cipher)), errorReporting_(std::move(errorReporting)) {}

// Counts stored rows, readable or not: with three rows of which one cannot be opened this gives 3,
// while getAll returns two.
std::int32_t EncryptedMemoryDao::count() { return raw_.countMemories(); }

void EncryptedMemoryDao::deleteMemory(const std::string& id) { writer_.deleteMemory(id); }

void EncryptedMemoryDao::deleteAll() { writer_.deleteAllMemories(); }

std::vector<MemoryEntity> EncryptedMemoryDao::getAll() { return decryptReadable(raw_.getMemories()); }

// An empty result means either that no such row exists or that it could not be opened.
std::optional<MemoryEntity> EncryptedMemoryDao::getById(const std::string& id) {
  const std::optional<MemoryEntity> row = raw_.getMemory(id);
  if (!row) return std::nullopt;
  return decrypt(*row);
}

platform::Flow<std::vector<MemoryEntity>> EncryptedMemoryDao::observeAll() {
  return platform::map(raw_.observeMemories(),
                       [this](const std::vector<MemoryEntity>& rows) { return decryptReadable(rows); });
}

void EncryptedMemoryDao::upsert(const MemoryEntity& memory) {
  // Both values are sealed before the writer is called: a failed seal writes nothing.
  MemoryEntity sealed = memory;
  sealed.summary = cipher_->pack(memory.summary);
  // A memory without detail stays without one, so absence remains visible in the table.
  if (memory.detail) sealed.detail = cipher_->pack(*memory.detail);
  writer_.upsertMemory(sealed);
}

std::optional<MemoryEntity> EncryptedMemoryDao::decrypt(const MemoryEntity& row) {
  try {
    // Both values are opened in a copy: if the detail fails, the opened summary is dropped with it
    // and no half-opened memory gets out.
    MemoryEntity opened = row;
    opened.summary = cipher_->unpack(row.summary);
    if (row.detail) opened.detail = cipher_->unpack(*row.detail);
    return opened;
  } catch (...) {
    // Cancellation and failures of the runtime itself go on; anything else the cipher or its
    // key source raised makes this one memory unreadable.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    errorReporting_->captureException(std::current_exception());
    return std::nullopt;
  }
}

// Keeps the order of the readable rows, but the result may be shorter than the input.
std::vector<MemoryEntity> EncryptedMemoryDao::decryptReadable(const std::vector<MemoryEntity>& rows) {
  std::vector<MemoryEntity> readable;
  readable.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto opened = decrypt(row)) readable.push_back(std::move(*opened));
  }
  return readable;
}

}  // namespace vorla::persistence
