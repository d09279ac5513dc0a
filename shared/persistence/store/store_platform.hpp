#pragma once
// What the local database needs of the platform's storage: where database files live, how
// one is opened and removed, and where each vault's attachment blobs are. Every member blocks
// its caller until the file-system work is done.

#include <memory>
#include <string>
#include <vector>

#include "shared/persistence/store/attachment_blob_files.hpp"
#include "shared/persistence/vorla_database.hpp"

namespace vorla::persistence {

class IStorePlatform {
 public:
  virtual ~IStorePlatform() = default;

  // The blob files of the vault, or null where the platform keeps none. Fails with
  // IllegalArgumentError "Failed requirement." for an id the platform cannot name a folder by.
  virtual std::shared_ptr<IAttachmentBlobFiles> attachmentBlobFiles(const std::string& vaultId) = 0;
  // Entry names of the attachment blob root, in no particular order.
  virtual std::vector<std::string> attachmentDirectoryNames() = 0;
  // Entry names of the database folder, in no particular order.
  virtual std::vector<std::string> databaseFileNames() = 0;
  // Removes the database file and its side files ("-wal", "-shm", ".lck"); missing files and
  // files that cannot be removed are ignored.
  virtual void deleteBundle(const std::string& databaseName) = 0;
  virtual void deleteRetiredExports() = 0;
  // A new database over the named file, brought to the current schema for this vault (the
  // destructive fallback allowed); owned by the caller.
  virtual std::shared_ptr<VorlaDatabase> openDatabase(const std::string& databaseName, const std::string& vaultId) = 0;
};

}  // namespace vorla::persistence
