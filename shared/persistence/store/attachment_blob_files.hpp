#pragma once
// Where one vault's sealed attachment blobs live, as the blob store sees them: a flat set of
// files named by blob id. The files hold sealed bytes only; nothing here seals or checks them.

#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace vorla::persistence {

class IAttachmentBlobFiles {
 public:
  virtual ~IAttachmentBlobFiles() = default;

  // Removes every blob of the vault; a vault without blobs is no error.
  virtual void clear() = 0;
  virtual bool exists(const std::string& id) = 0;
  // The file's bytes, or none when it is missing, unreadable or over the blob size limit.
  virtual std::optional<platform::Bytes> read(const std::string& id) = 0;
  // Replaces the blob atomically: a concurrent read sees the old or the new file, never a part.
  virtual void write(const std::string& id, const platform::Bytes& bytes) = 0;
};

}  // namespace vorla::persistence
