#pragma once
// The capability hints kept across launches: the capability list of the account that saved
// last, stored in the secure store under "connector_capability_hints_v1" as one compact JSON
// object {"accountId":..,"capabilities":[{"id","name","description"[,"toolkit"]}..]}, read
// strictly (no other key, every field present, at most 100 valid hints, text of at most
// 512,000 UTF-16 units). One record for the whole app; a save of any account replaces it.
//
// None of the operations fails: a failure of the store, the codec or the rules gives the empty
// list (load) or leaves the store as it was (save, clear). Cancellation passes unchanged.

#include <boost/describe.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/async/mutex.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/dto/connection_records.hpp"

namespace vorla::connectors {

struct CachedCapabilities {
  std::string accountId;
  std::vector<model::dto::ConnectorCapability> capabilities;

  bool operator==(const CachedCapabilities&) const = default;
};
BOOST_DESCRIBE_STRUCT(CachedCapabilities, (), (accountId, capabilities))

inline auto jsonSchema(std::type_identity<CachedCapabilities>) {
  using namespace model::codec;
  return recordSchema<CachedCapabilities>("connectors.ConnectorCapabilityCache.CachedCapabilities",
                                          requiredField("accountId", &CachedCapabilities::accountId),
                                          requiredField("capabilities", &CachedCapabilities::capabilities));
}

class ConnectorCapabilityCache {
 public:
  using CachedCapabilities = connectors::CachedCapabilities;

  static constexpr const char* kStorageKey = "connector_capability_hints_v1";
  static constexpr std::size_t kMostHints = 100;
  // Longer stored text is not decoded.
  static constexpr std::size_t kLongestText = 512000;

  explicit ConnectorCapabilityCache(std::shared_ptr<lumar::ISecureStorage> storage);

  // The stored hints when they belong to `accountId` (exact match); else the empty list.
  std::vector<model::dto::ConnectorCapability> load(const std::string& accountId);
  // Replaces the stored record when the list is valid; else stores nothing.
  void save(const std::string& accountId, const std::vector<model::dto::ConnectorCapability>& capabilities);
  // Removes the stored record when it reads and belongs to `accountId`. A text that does not
  // read stays until the next good save.
  void clear(const std::string& accountId);

  // Throws IllegalArgumentError "Failed requirement." for a list the store does not take:
  // over 100 entries, a repeated id, or an entry that breaks the capability rules.
  static void requireValid(const std::vector<model::dto::ConnectorCapability>& capabilities);
  // The compact text stored for a record.
  static std::string encode(const CachedCapabilities& record);

 private:
  std::optional<CachedCapabilities> read();

  std::shared_ptr<lumar::ISecureStorage> storage_;
  platform::Mutex lock_;
};

}  // namespace vorla::connectors
