/*
 * Keeps one account's connections as a single text in secure storage and gives them back only to
 * that account. `load`, `save` and `clear` each do their storage work under `mutex_`, inside
 * `recover`, which turns ordinary failures into a quiet result. `save` shortens the lists before
 * encoding, and both directions apply the same length limit.
 */
#include "shared/connectors/kept_connections.hpp"

#include <algorithm>

#include <boost/container_hash/hash.hpp>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::connectors {

namespace {

const model::codec::RecordJson& keptJson() {
  static const model::codec::RecordJson codec(
      model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false, .explicitNulls = false});
  return codec;
}

// UTF-8 never takes fewer bytes than UTF-16 takes units, so a short byte size settles it without
// counting. 300,000 two-byte letters are 600,000 bytes but 300,000 units, and pass.
bool isTooLong(const std::string& text) {
  return text.size() > KeptConnectionsStore::kLongestText &&
         platform::utf16Length(text) > KeptConnectionsStore::kLongestText;
}

template <class T>
std::vector<T> firstOf(const std::vector<T>& list, std::size_t count) {
  return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size()))};
}

// An ordinary failure ends the operation quietly; a cancellation or a fatal error passes.
template <class T, class Block>
T recover(T fallback, Block block) {
  try {
    return block();
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return fallback;
  }
}

}  // namespace

// Hashing the encoded form keeps equal values at equal hashes, at the cost of encoding every
// element on each call.
std::size_t hashOf(const KeptConnections& kept) {
  std::size_t seed = 0;
  boost::hash_combine(seed, kept.accountId);
  // An element's JSON form differs exactly where the element does.
  for (const auto& connector : kept.connectors) boost::hash_combine(seed, keptJson().encodeToString(connector));
  for (const auto& connection : kept.connections) boost::hash_combine(seed, keptJson().encodeToString(connection));
  return seed;
}

KeptConnectionsStore::KeptConnectionsStore(std::shared_ptr<lumar::ISecureStorage> storage)
    : storage_(std::move(storage)) {}

std::string KeptConnectionsStore::encode(const KeptConnections& kept) { return keptJson().encodeToString(kept); }

std::optional<KeptConnections> KeptConnectionsStore::load(const std::string& accountId) {
  return recover(std::optional<KeptConnections>{}, [&] {
    return mutex_.withLock([&]() -> std::optional<KeptConnections> {
      const auto text = storage_->retrieveString(kStorageKey);
      if (!text || isTooLong(*text)) return std::nullopt;
      auto kept = keptJson().decodeFromString<KeptConnections>(*text);
      // All accounts share one storage key, so the text found may belong to another account.
      if (kept.accountId != accountId) return std::nullopt;
      return kept;
    });
  });
}

void KeptConnectionsStore::save(const KeptConnections& kept, const std::function<bool()>& stillWanted) {
  recover(0, [&] {
    mutex_.withLock([&] {
      // Asked only once the lock is held, since the answer may have changed while this save waited
      // behind another operation.
      if (!stillWanted()) return;
      const auto text = encode(KeptConnections{kept.accountId, firstOf(kept.connectors, kMostConnectors),
                                               firstOf(kept.connections, kMostConnections)});
      // A copy too long to read back must not leave an older one in its place.
      if (isTooLong(text)) {
        storage_->deleteItem(kStorageKey);
      } else {
        storage_->storeString(kStorageKey, text);
      }
    });
    return 0;
  });
}

// Waits for a running save, then deletes its copy. A save still queued can write again afterwards
// unless its `stillWanted` has turned false, so the caller must end that condition before
// clearing.
void KeptConnectionsStore::clear() {
  recover(0, [&] {
    mutex_.withLock([&] { storage_->deleteItem(kStorageKey); });
    return 0;
  });
}

}  // namespace vorla::connectors
