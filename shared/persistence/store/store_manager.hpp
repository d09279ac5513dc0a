#pragma once
// The one way to the local encrypted database: the space cache, one SQLite database that
// holds one vault's cached data with its sensitive columns sealed under the cache's own
// content key. The manager keeps the cache's owner and key in the local-vault keychain, opens
// one cache at a time, runs every block on it under one lock (checking before and after that
// the caller still acts for the current owner), publishes the open store, and clears
// everything (database, key, files, attachment blobs) when the owner changes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/vault_key_service.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/store_platform.hpp"
#include "shared/persistence/store/vorla_store.hpp"

namespace vorla::persistence {

using ContentCipherPtr = std::shared_ptr<encryption::ContentCipher>;

// Who owns the cache and whether its store is published. The generation moves at every clear
// and every failed opening, so a waiter can tell a new owner's cache from the one it asked for.
struct CacheBinding {
  std::int64_t generation = 0;
  std::optional<std::string> owner;
  VorlaStorePtr store;  // compared by pointer

  bool operator==(const CacheBinding&) const = default;
  std::string toText() const;
};

// The content key of one open cache, held only in memory. The cipher asks it for the key on
// every use; destroying it (at a clear) wipes the key, so a cipher kept past the clear can
// neither seal nor open anything.
class ExplicitVaultKeyService final : public encryption::IVaultKeyService {
 public:
  ExplicitVaultKeyService(std::shared_ptr<encryption::ICryptoBox> crypto, platform::Bytes key);
  ~ExplicitVaultKeyService() override;
  ExplicitVaultKeyService(const ExplicitVaultKeyService&) = delete;
  ExplicitVaultKeyService& operator=(const ExplicitVaultKeyService&) = delete;

  // A copy of the key for one use (the cipher wipes it), taken under the lock so that a
  // destroy never wipes it half-way through the copy.
  platform::Bytes contentKey() override;
  encryption::ProvisionResult ensureProvisioned() override;
  void destroy();
  bool isDestroyed() const;
  // Never shows the key.
  std::string toText() const;

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  mutable std::mutex mutex_;
  platform::Bytes key_;
  bool destroyed_ = false;
};

struct SpaceCacheSession {
  VorlaStorePtr store;
  ContentCipherPtr cipher;
  std::shared_ptr<ExplicitVaultKeyService> keyProvider;

  std::string toText() const;
};

// Clean-up of a cleared or foreign cache's files failed; reported, never thrown at the caller.
class SpaceCacheCleanupException : public platform::Error {
 public:
  explicit SpaceCacheCleanupException(std::exception_ptr cause)
      : Error(std::string("Removing a cleared space cache's files failed."), std::move(cause)) {}
};

// Names the cache files of an id and removes those of other ids.
class SpaceCacheFiles {
 public:
  static constexpr std::string_view kPrefix = "vorla-space-cache-";
  static constexpr std::string_view kSuffix = ".db";

  explicit SpaceCacheFiles(std::shared_ptr<IStorePlatform> platform) : platform_(std::move(platform)) {}

  // The whole of `id` is 1 to 160 characters of [a-z0-9-].
  static bool isValidId(std::string_view id);
  // Not checked: the caller checks the id first.
  static std::string fileName(std::string_view id);
  // The id part of a database folder entry ("" when it does not start with the prefix is not
  // told apart: check the prefix first): the text after the prefix up to the first ".db".
  static std::string idPart(std::string_view fileName);

  void remove(const std::string& id);
  // Removes every cache id found on disk that is not kept. Goes on after a failure and then
  // rethrows the first, the later ones attached to it as suppressed failures.
  void removeAllExcept(const std::set<std::string>& keep);

 private:
  std::shared_ptr<IStorePlatform> platform_;
};

class IStoreManager {
 public:
  using IsCurrent = std::function<bool()>;
  using Block = std::function<void(const VorlaStorePtr&, const ContentCipherPtr&)>;

  virtual ~IStoreManager() = default;

  // The store `withSpaceCache` last published; null before that and after a clear.
  virtual platform::StateStream<VorlaStorePtr> activeStore() const = 0;
  // The current owner's store, waiting while it is being opened. CancellationError "No space
  // cache is open" without an owner, "Cache owner changed" when the owner changes meanwhile.
  virtual VorlaStorePtr awaitActiveStore() = 0;
  virtual void clearSpaceCache() = 0;
  virtual bool holdsSpaceCache() = 0;

  // Runs the block on the cache of `cacheId`, creating and publishing it when needed.
  template <class F>
  auto withSpaceCache(const std::string& cacheId, IsCurrent isCurrent, F&& block)
      -> std::invoke_result_t<F, const VorlaStorePtr&, const ContentCipherPtr&> {
    using R = std::invoke_result_t<F, const VorlaStorePtr&, const ContentCipherPtr&>;
    if constexpr (std::is_void_v<R>) {
      runWithSpaceCache(cacheId, isCurrent, block);
    } else {
      std::optional<R> result;
      runWithSpaceCache(cacheId, isCurrent,
                        [&](const VorlaStorePtr& s, const ContentCipherPtr& c) { result.emplace(block(s, c)); });
      return std::move(*result);
    }
  }

  // Runs the block on the cache of `cacheId` only when one is kept; absent (false for a block
  // without result) otherwise. Never creates, publishes or clears a cache.
  template <class F>
  auto withKeptSpaceCache(const std::string& cacheId, IsCurrent isCurrent, F&& block) {
    using R = std::invoke_result_t<F, const VorlaStorePtr&, const ContentCipherPtr&>;
    if constexpr (std::is_void_v<R>) {
      return runWithKeptSpaceCache(cacheId, isCurrent, block);
    } else {
      std::optional<R> result;
      runWithKeptSpaceCache(cacheId, isCurrent,
                            [&](const VorlaStorePtr& s, const ContentCipherPtr& c) { result.emplace(block(s, c)); });
      return result;
    }
  }

 protected:
  virtual void runWithSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) = 0;
  // True when the block ran.
  virtual bool runWithKeptSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) = 0;
};

class StoreManager final : public IStoreManager {
 public:
  static constexpr const char* kOwnerKey = "space-cache.owner";
  static constexpr const char* kKeyKey = "space-cache.key";
  static constexpr std::int32_t kKeyBytes = 32;

  StoreManager(std::shared_ptr<IStorePlatform> platform, std::shared_ptr<lumar::ISecureStorage> localStorage,
               std::shared_ptr<encryption::ICryptoBox> crypto,
               std::shared_ptr<lumar::IErrorReportingService> errorReporting);
  ~StoreManager() override;

  platform::StateStream<VorlaStorePtr> activeStore() const override { return activeStoreState_.asStateStream(); }
  VorlaStorePtr awaitActiveStore() override;
  void clearSpaceCache() override;
  bool holdsSpaceCache() override;

  platform::StateStream<CacheBinding> binding() const { return binding_.asStateStream(); }

 protected:
  void runWithSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) override;
  bool runWithKeptSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) override;

 private:
  static void ensureCurrentOwner(const IsCurrent& isCurrent);
  static void requireValidId(const std::string& cacheId);
  SpaceCacheSession& openSession(const std::string& cacheId, platform::Bytes& key);
  void closeSession();
  void clearSpaceCacheLocked();
  void removeLeftovers(const std::function<void()>& operation);
  void moveToNewGeneration();

  std::shared_ptr<IStorePlatform> platform_;
  std::shared_ptr<lumar::ISecureStorage> localStorage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
  platform::Mutex lock_;
  platform::MutableStateStream<VorlaStorePtr> activeStoreState_{nullptr};
  std::optional<SpaceCacheSession> session_;  // guarded by lock_
  SpaceCacheFiles files_;
  platform::MutableStateStream<CacheBinding> binding_{CacheBinding{}};
};

// The data home of the application, else the working folder, then "/" and the name.
std::string getMacOSDatabasePath(const std::string& name);

}  // namespace vorla::persistence
