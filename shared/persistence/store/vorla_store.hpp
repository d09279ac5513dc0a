#pragma once
// One vault's local store: its open database, the encrypting data-access objects over it and
// its attachment blobs. Stores are handed out as std::shared_ptr<const VorlaStore> and compared
// by pointer: a store opened anew is a new store, even for the same vault.

#include <memory>
#include <string>

#include "shared/persistence/conversation_dao.hpp"
#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/memory_dao.hpp"
#include "shared/persistence/message_dao.hpp"
#include "shared/persistence/raw_sync_dao.hpp"
#include "shared/persistence/store/attachment_blob_store.hpp"
#include "shared/persistence/vorla_database.hpp"

namespace vorla::persistence {

class VorlaStore {
 public:
  virtual ~VorlaStore() = default;
  // Null when the platform keeps no blob files for this vault.
  virtual std::shared_ptr<AttachmentBlobStore> attachmentBlobs() const = 0;
  virtual ConversationDao& conversationDao() const = 0;
  virtual VorlaDatabase& database() const = 0;
  virtual DomainWriteDao& domainWriteDao() const = 0;
  virtual MemoryDao& memoryDao() const = 0;
  virtual MessageDao& messageDao() const = 0;
  virtual RawSyncDao& rawSyncDao() const = 0;
  virtual const std::string& vaultId() const = 0;
  virtual std::string toText() const = 0;
};

using VorlaStorePtr = std::shared_ptr<const VorlaStore>;

class RoomVorlaStore final : public VorlaStore {
 public:
  // Everything it is built from, by name.
  struct Collaborators {
    std::string vaultId;
    std::shared_ptr<VorlaDatabase> database;
    std::shared_ptr<ConversationDao> conversationDao;
    std::shared_ptr<MessageDao> messageDao;
    std::shared_ptr<MemoryDao> memoryDao;
    // Both belong to `database`, which this store keeps alive.
    RawSyncDao* rawSyncDao = nullptr;
    DomainWriteDao* domainWriteDao = nullptr;
    std::shared_ptr<AttachmentBlobStore> attachmentBlobs;
  };

  explicit RoomVorlaStore(Collaborators k)
      : vaultId_(std::move(k.vaultId)),
        database_(std::move(k.database)),
        conversationDao_(std::move(k.conversationDao)),
        messageDao_(std::move(k.messageDao)),
        memoryDao_(std::move(k.memoryDao)),
        rawSyncDao_(k.rawSyncDao),
        domainWriteDao_(k.domainWriteDao),
        attachmentBlobs_(std::move(k.attachmentBlobs)) {}

  std::shared_ptr<AttachmentBlobStore> attachmentBlobs() const override { return attachmentBlobs_; }
  ConversationDao& conversationDao() const override { return *conversationDao_; }
  VorlaDatabase& database() const override { return *database_; }
  DomainWriteDao& domainWriteDao() const override { return *domainWriteDao_; }
  MemoryDao& memoryDao() const override { return *memoryDao_; }
  MessageDao& messageDao() const override { return *messageDao_; }
  RawSyncDao& rawSyncDao() const override { return *rawSyncDao_; }
  const std::string& vaultId() const override { return vaultId_; }
  std::string toText() const override;

  // Structural over all eight fields; the parts without an equality of their own by identity.
  bool operator==(const RoomVorlaStore& other) const {
    return vaultId_ == other.vaultId_ && database_ == other.database_ && conversationDao_ == other.conversationDao_ &&
           messageDao_ == other.messageDao_ && memoryDao_ == other.memoryDao_ && rawSyncDao_ == other.rawSyncDao_ &&
           domainWriteDao_ == other.domainWriteDao_ && attachmentBlobs_ == other.attachmentBlobs_;
  }

 private:
  // Declared first so that it is destroyed last: the data-access objects refer into it.
  std::string vaultId_;
  std::shared_ptr<VorlaDatabase> database_;
  std::shared_ptr<ConversationDao> conversationDao_;
  std::shared_ptr<MessageDao> messageDao_;
  std::shared_ptr<MemoryDao> memoryDao_;
  RawSyncDao* rawSyncDao_;
  DomainWriteDao* domainWriteDao_;
  std::shared_ptr<AttachmentBlobStore> attachmentBlobs_;
};

// "null" for an absent store.
std::string storeText(const VorlaStorePtr& store);

}  // namespace vorla::persistence
