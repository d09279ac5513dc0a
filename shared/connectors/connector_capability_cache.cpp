/*
 * Keeps one account's capability list as a single text record in secure storage. Saving validates
 * and encodes the list; loading and clearing decode the record, validate it again and compare its
 * account id before using or deleting it. Each operation holds lock_ throughout, inside a wrapper
 * that absorbs ordinary failures, so the lock is released before a failure becomes a result.
 */
#include "shared/connectors/connector_capability_cache.hpp"

#include <set>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/connectors/capability_lists.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::connectors {

namespace {

// Keys outside the record are refused; an absent toolkit is left out, never written as null.
const model::codec::RecordJson& strictJson() {
  static const model::codec::RecordJson codec(
      model::codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false, .explicitNulls = false});
  return codec;
}

// Runs `block`; an ordinary failure gives `fallback`, a cancellation or a fatal error passes.
template <class T, class Block>
T recover(T fallback, Block block) {
  try {
    return block();
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return fallback;
  }
}

template <class Block>
void recover(Block block) {
  try {
    block();
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

}  // namespace

ConnectorCapabilityCache::ConnectorCapabilityCache(std::shared_ptr<lumar::ISecureStorage> storage)
    : storage_(std::move(storage)) {}

void ConnectorCapabilityCache::requireValid(const std::vector<model::dto::ConnectorCapability>& capabilities) {
  if (capabilities.size() > kMostHints) throw platform::IllegalArgumentError();
  std::set<std::string> ids;
  for (const auto& capability : capabilities) {
    if (!isValidCapability(capability) || !ids.insert(capability.id).second) throw platform::IllegalArgumentError();
  }
}

std::string ConnectorCapabilityCache::encode(const CachedCapabilities& record) {
  return strictJson().encodeToString(record);
}

// Called with lock_ held. Only absent text gives nullopt; text that is too long, malformed or
// against the rules throws, which load turns into the empty list and clear into no deletion.
std::optional<CachedCapabilities> ConnectorCapabilityCache::read() {
  const auto text = storage_->retrieveString(kStorageKey);
  if (!text) return std::nullopt;
  // The count is skipped when the bytes already fit, since UTF-8 never has more UTF-16 units than
  // bytes: 600,000 bytes of three-byte characters are 200,000 units and pass.
  if (text->size() > kLongestText && platform::utf16Length(*text) > kLongestText) {
    throw platform::IllegalArgumentError();
  }
  auto record = strictJson().decodeFromString<CachedCapabilities>(*text);
  requireValid(record.capabilities);
  return record;
}

std::vector<model::dto::ConnectorCapability> ConnectorCapabilityCache::load(const std::string& accountId) {
  return recover(std::vector<model::dto::ConnectorCapability>{}, [&] {
    return lock_.withLock([&] {
      auto record = read();
      if (!record || record->accountId != accountId) return std::vector<model::dto::ConnectorCapability>{};
      return std::move(record->capabilities);
    });
  });
}

void ConnectorCapabilityCache::save(const std::string& accountId,
                                    const std::vector<model::dto::ConnectorCapability>& capabilities) {
  recover([&] {
    lock_.withLock([&] {
      // Checked before the store is touched, so a refused list leaves the previous record in
      // place.
      requireValid(capabilities);
      storage_->storeString(kStorageKey, encode(CachedCapabilities{accountId, capabilities}));
    });
  });
}

void ConnectorCapabilityCache::clear(const std::string& accountId) {
  recover([&] {
    lock_.withLock([&] {
      // The read and the deletion share one hold of the lock, so a save through this object cannot
      // put a new record between them.
      const auto record = read();
      if (record && record->accountId == accountId) storage_->deleteItem(kStorageKey);
    });
  });
}

}  // namespace vorla::connectors
