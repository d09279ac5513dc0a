#pragma once
// The copy of the account's connections kept across launches, so that they show before (or
// without) a reload from the server: `KeptConnections` as lenient JSON text under
// "kept_connections" in the secure store, one copy for the whole app. At most 200 connectors
// and 200 connections are kept, and a text over 512,000 UTF-16 units is neither stored (the
// stored copy is deleted instead) nor decoded. None of the store's operations fails: store and
// codec failures are dropped; cancellation passes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/async/mutex.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/dto/connection_records.hpp"
#include "shared/model/dto/connector_records.hpp"

namespace vorla::connectors {

// Names the user's outside accounts: prints only as "KeptConnections(REDACTED)".
struct KeptConnections {
  using IsSecret = void;

  std::string accountId;
  // The connectors that at least one kept connection points to.
  std::vector<model::dto::Connector> connectors;
  std::vector<model::dto::ConnectedAccount> connections;

  bool operator==(const KeptConnections&) const = default;
};

// Over the account, then each connector and each connection in order.
std::size_t hashOf(const KeptConnections& kept);

// Empty lists are left out; a list element that does not decode is skipped.
inline auto jsonSchema(std::type_identity<KeptConnections>) {
  using namespace model::codec;
  return recordSchema<KeptConnections>(
      "connectors.KeptConnections", requiredField("accountId", &KeptConnections::accountId),
      optionalField<model::dto::ConnectorListSerializer>("connectors", &KeptConnections::connectors),
      optionalField<model::dto::ConnectedAccountListSerializer>("connections", &KeptConnections::connections));
}

class KeptConnectionsStore {
 public:
  static constexpr const char* kStorageKey = "kept_connections";
  static constexpr std::size_t kMostConnectors = 200;
  static constexpr std::size_t kMostConnections = 200;
  static constexpr std::size_t kLongestText = 512000;

  explicit KeptConnectionsStore(std::shared_ptr<lumar::ISecureStorage> storage);

  // The copy stored for `accountId`, or none (nothing stored, another account's, unreadable).
  std::optional<KeptConnections> load(const std::string& accountId);
  // Stores the first 200 of each list while `stillWanted` (asked under the store's lock) holds.
  void save(const KeptConnections& kept, const std::function<bool()>& stillWanted);
  void clear();

  static std::string encode(const KeptConnections& kept);

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
  platform::Mutex mutex_;
};

}  // namespace vorla::connectors

template <>
struct std::hash<vorla::connectors::KeptConnections> {
  std::size_t operator()(const vorla::connectors::KeptConnections& kept) const { return vorla::connectors::hashOf(kept); }
};
