#pragma once
// A space cache over the real store manager on a temporary root (file keychain, real ciphers
// and database), with a switchable account-access state, backend session, held account and
// clock, and raw access to the cache store's rows.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/desktop/tests/store_test_support.hpp"
#include "shared/persistence/space_cache_dao.hpp"
#include "shared/persistence/vorla_database.hpp"
#include "shared/space/cache/cache_json.hpp"
#include "shared/space/cache/room_conversation_cache.hpp"

namespace vorla::space::testing_support {

using model::account_access::SpaceReady;

inline AccountAccessStatePtr stateOf(model::AccountAccessState state) {
  return std::make_shared<const model::AccountAccessState>(std::move(state));
}

// The cache of one owner and the seams around it. Built on a store fixture's manager and crypto.
struct CacheHarness {
  CacheHarness(std::shared_ptr<persistence::StoreManager> stores, std::shared_ptr<encryption::ICryptoBox> crypto,
               SpaceReady owner)
      : stores(std::move(stores)),
        crypto(std::move(crypto)),
        owner(std::move(owner)),
        ownerState(stateOf(this->owner)),
        session(this->owner.accountId),
        held(this->owner.accountId),
        cache(std::make_shared<RoomConversationCache>(
            this->stores, ownerState.asStateStream(), [this] { return read(session); }, this->crypto,
            [this] {
              std::lock_guard lock(mutex);
              return now;
            },
            [this] { return read(held); })) {}

  std::optional<std::string> read(const std::optional<std::string>& value) {
    std::lock_guard lock(mutex);
    return value;
  }
  void setSession(std::optional<std::string> account) {
    std::lock_guard lock(mutex);
    session = std::move(account);
  }
  void setHeld(std::optional<std::string> account) {
    std::lock_guard lock(mutex);
    held = std::move(account);
  }
  void setOwner(model::AccountAccessState state) { ownerState.set(stateOf(std::move(state))); }

  std::string cacheId() const { return RoomConversationCache::cacheIdFor(*crypto, owner); }

  // Runs `fn(dao, cipher, store)` on the owner's cache store (creating it when needed).
  template <class F>
  auto inStore(F fn) {
    return stores->withSpaceCache(
        cacheId(), [] { return true; },
        [&](const persistence::VorlaStorePtr& store, const persistence::ContentCipherPtr& c) {
          return fn(store->database().spaceCacheDao(), *c, *store);
        });
  }
  // Seals `json` under the row id.
  void putRaw(const std::string& id, const std::string& json) {
    inStore([&](persistence::SpaceCacheDao& dao, encryption::ContentCipher& cipher, const persistence::VorlaStore&) {
      dao.put(persistence::SpaceCacheEntity{id, cipher.encryptString(json)});
    });
  }
  std::optional<std::string> rawText(const std::string& id) {
    return inStore([&](persistence::SpaceCacheDao& dao, encryption::ContentCipher& cipher,
                       const persistence::VorlaStore&) -> std::optional<std::string> {
      auto row = dao.get(id);
      if (!row) return std::nullopt;
      return cipher.decryptString(row->payload);
    });
  }
  // Every row id of the space-cache table, sorted.
  std::vector<std::string> rowIds() { return column("SELECT id FROM space_cache ORDER BY id"); }
  std::vector<std::string> conversationIds() { return column("SELECT id FROM conversations ORDER BY id"); }
  std::vector<std::string> messageIds(const std::string& conversationId) {
    return column("SELECT id FROM messages WHERE conversation_id = '" + conversationId + "' ORDER BY id");
  }
  std::vector<std::string> column(const std::string& sql) {
    return inStore([&](persistence::SpaceCacheDao&, encryption::ContentCipher&, const persistence::VorlaStore& store) {
      return store.database().database().read([&](persistence::Connection& c) {
        auto statement = c.prepare(sql);
        std::vector<std::string> out;
        while (statement.step()) out.push_back(statement.text(0));
        return out;
      });
    });
  }

  std::shared_ptr<persistence::StoreManager> stores;
  std::shared_ptr<encryption::ICryptoBox> crypto;
  SpaceReady owner;
  platform::MutableStateStream<AccountAccessStatePtr> ownerState;
  std::mutex mutex;
  std::optional<std::string> session;
  std::optional<std::string> held;
  std::int64_t now = 5000;
  std::shared_ptr<RoomConversationCache> cache;
};

}  // namespace vorla::space::testing_support
