#pragma once
// The identifier under which analytics know an account: a version-4 UUID text hashed from the
// personal space's id with its first-epoch space key, the same on every device of the account.

#include <memory>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"

namespace vorla::account {

class IAnalyticsIdentityService {
 public:
  virtual ~IAnalyticsIdentityService() = default;
  // Opens the personal space's epoch-1 envelope sealed to this device and derives the
  // identifier. Fails with the envelope context's or codec's failure; nothing is hashed then.
  virtual std::string analyticsId(const std::string& personalSpaceId, const platform::Bytes& firstEpochEnvelope,
                                  const std::string& deviceKeyId, const platform::Bytes& deviceSeed) = 0;
};

// Stateless; each call opens, uses and wipes its own copy of the space key.
class AnalyticsIdentityService final : public IAnalyticsIdentityService {
 public:
  explicit AnalyticsIdentityService(std::shared_ptr<encryption::ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  std::string analyticsId(const std::string& personalSpaceId, const platform::Bytes& firstEpochEnvelope,
                          const std::string& deviceKeyId, const platform::Bytes& deviceSeed) override;

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_;
};

}  // namespace vorla::account
