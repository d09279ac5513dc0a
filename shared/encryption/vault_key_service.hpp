#pragma once
// The key source of the local content cipher: the open vault's 32-byte content key. The
// local store's manager implements it, one per opened vault.

#include <boost/describe/enum.hpp>

#include "platform/bytes/bytes.hpp"

namespace vorla::encryption {

// The outcome of making sure a vault has its key.
enum class ProvisionResult { AlreadyProvisioned };
BOOST_DESCRIBE_ENUM(ProvisionResult, AlreadyProvisioned)

class IVaultKeyService {
 public:
  virtual ~IVaultKeyService() = default;
  // A copy of the open vault's 32-byte content key; the caller wipes it after use. Fails
  // with IllegalStateError "The cache key has been destroyed" once the key is gone.
  virtual platform::Bytes contentKey() = 0;
  virtual ProvisionResult ensureProvisioned() = 0;
};

}  // namespace vorla::encryption
