/*
 * Moves at most one cache session through opening, use and clearing, holding lock_ for the whole
 * of each such operation. A run reuses the session when the vault id matches; otherwise it reads
 * the stored owner and key, and openSession builds the key service, cipher, database and
 * data-access objects on top of each other. binding_ and activeStoreState_ carry the outcome to
 * observers, and awaitActiveStore follows binding_ without taking lock_, so it can wait while
 * another thread is opening. Clearing tells observers first, then closes the session, then removes
 * stored entries and files.
 */
#include "shared/persistence/store/store_manager.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "platform/core/app_paths.hpp"
#include "shared/persistence/encrypted_conversation_dao.hpp"
#include "shared/persistence/encrypted_memory_dao.hpp"
#include "shared/persistence/encrypted_message_dao.hpp"

namespace vorla::persistence {

using platform::Bytes;
using platform::CancellationError;
using platform::IllegalArgumentError;

namespace {

std::string objectText(const char* type, const void* object) {
  std::ostringstream out;
  out << type << '@' << std::hex << reinterpret_cast<std::uintptr_t>(object);
  return out.str();
}

template <class T>
std::string pointerText(const char* type, const std::shared_ptr<T>& object) {
  return object ? objectText(type, object.get()) : "null";
}

}  // namespace

// ---- RoomVorlaStore ----

std::string RoomVorlaStore::toText() const {
  return "RoomVorlaStore(vaultId=" + vaultId_ + ", database=" + pointerText("VorlaDatabase", database_) +
         ", conversationDao=" + pointerText("EncryptedConversationDao", conversationDao_) +
         ", messageDao=" + pointerText("EncryptedMessageDao", messageDao_) +
         ", memoryDao=" + pointerText("EncryptedMemoryDao", memoryDao_) +
         ", rawSyncDao=" + objectText("RawSyncDao", rawSyncDao_) +
         ", domainWriteDao=" + objectText("DomainWriteDao", domainWriteDao_) +
         ", attachmentBlobs=" + pointerText("AttachmentBlobStore", attachmentBlobs_) + ")";
}

std::string storeText(const VorlaStorePtr& store) { return store ? store->toText() : "null"; }

std::string CacheBinding::toText() const {
  return "CacheBinding(generation=" + std::to_string(generation) + ", owner=" + owner.value_or("null") +
         ", store=" + storeText(store) + ")";
}

// ---- ExplicitVaultKeyService ----

ExplicitVaultKeyService::ExplicitVaultKeyService(std::shared_ptr<encryption::ICryptoBox> crypto, Bytes key)
    : crypto_(std::move(crypto)), key_(std::move(key)) {}

ExplicitVaultKeyService::~ExplicitVaultKeyService() { destroy(); }

Bytes ExplicitVaultKeyService::contentKey() {
  std::lock_guard lock(mutex_);
  // Without this check a late caller would receive whatever the wipe left in key_ and could seal
  // data under it.
  if (destroyed_) throw platform::IllegalStateError("The cache key has been destroyed");
  return key_;
}

encryption::ProvisionResult ExplicitVaultKeyService::ensureProvisioned() {
  std::lock_guard lock(mutex_);
  if (destroyed_) throw platform::IllegalStateError("The cache key has been destroyed");
  return encryption::ProvisionResult::AlreadyProvisioned;
}

void ExplicitVaultKeyService::destroy() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return;
  crypto_->wipe(key_);
  destroyed_ = true;
}

bool ExplicitVaultKeyService::isDestroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}

std::string ExplicitVaultKeyService::toText() const { return objectText("ExplicitVaultKeyService", this); }

std::string SpaceCacheSession::toText() const {
  return "SpaceCacheSession(store=" + storeText(store) + ", cipher=" + pointerText("ContentCipher", cipher) +
         ", keyProvider=" + (keyProvider ? keyProvider->toText() : "null") + ")";
}

// ---- SpaceCacheFiles ----

bool SpaceCacheFiles::isValidId(std::string_view id) {
  if (id.empty() || id.size() > 160) return false;
  for (char c : id) {
    // The id becomes part of a file name. Refusing '/' and '.' keeps fileName to one path
    // component and makes the first ".db" in it the suffix, which idPart relies on.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::string SpaceCacheFiles::fileName(std::string_view id) {
  return std::string(kPrefix) + std::string(id) + std::string(kSuffix);
}

std::string SpaceCacheFiles::idPart(std::string_view fileName) {
  // Clamped because substr throws when the start lies beyond the end of a name shorter than the
  // prefix.
  std::string_view rest = fileName.substr(std::min(fileName.size(), kPrefix.size()));
  // Side files lead back to the same id: "vorla-space-cache-a1.db-wal" gives "a1". With no ".db"
  // in the name, find returns npos and the whole rest is taken.
  return std::string(rest.substr(0, rest.find(kSuffix)));
}

void SpaceCacheFiles::remove(const std::string& id) {
  platform_->deleteBundle(fileName(id));
  if (auto blobs = platform_->attachmentBlobFiles(id)) blobs->clear();
}

void SpaceCacheFiles::removeAllExcept(const std::set<std::string>& keep) {
  std::vector<std::string> ids;
  auto add = [&](std::string id) {
    if (isValidId(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  };
  for (const auto& name : platform_->databaseFileNames()) {
    if (std::string_view(name).substr(0, kPrefix.size()) == kPrefix) add(idPart(name));
  }
  for (const auto& name : platform_->attachmentDirectoryNames()) add(name);

  std::exception_ptr first;
  for (const auto& id : ids) {
    if (keep.count(id)) continue;
    try {
      remove(id);
    } catch (const std::exception&) {
      platform::rethrowIfCancelled();
      auto failure = std::current_exception();
      if (!first) {
        first = failure;
        continue;
      }
      try {
        std::rethrow_exception(first);
      } catch (platform::ErrorInfo& error) {
        error.addSuppressed(failure);
      } catch (...) {
        // A foreign exception type has no place for suppressed failures.
      }
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---- StoreManager ----

StoreManager::StoreManager(std::shared_ptr<IStorePlatform> platform, std::shared_ptr<lumar::ISecureStorage> localStorage,
                           std::shared_ptr<encryption::ICryptoBox> crypto,
                           std::shared_ptr<lumar::IErrorReportingService> errorReporting)
    : platform_(std::move(platform)),
      localStorage_(std::move(localStorage)),
      crypto_(std::move(crypto)),
      errorReporting_(std::move(errorReporting)),
      files_(platform_) {}

StoreManager::~StoreManager() = default;

void StoreManager::ensureCurrentOwner(const IsCurrent& isCurrent) {
  if (!isCurrent()) throw CancellationError("Cache owner changed");
}

void StoreManager::requireValidId(const std::string& cacheId) {
  if (!SpaceCacheFiles::isValidId(cacheId)) throw IllegalArgumentError();
}

// Generation, owner and store change in one update, so no observer sees the new number beside the
// old owner: {4, a1, store} becomes {5, none, null}.
void StoreManager::moveToNewGeneration() {
  binding_.update([](const CacheBinding& current) { return CacheBinding{current.generation + 1, std::nullopt, nullptr}; });
}

void StoreManager::runWithSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) {
  lock_.withLock([&] {
    ensureCurrentOwner(isCurrent);
    requireValidId(cacheId);
    if (!session_ || session_->store->vaultId() != cacheId) {
      auto owner = localStorage_->retrieveString(kOwnerKey);
      if (owner && *owner != cacheId) clearSpaceCacheLocked();
      // The owner is announced before the store exists, so awaitActiveStore waits for this opening
      // instead of failing with no cache open.
      binding_.update([&](CacheBinding current) {
        current.owner = cacheId;
        return current;
      });
      try {
        auto key = localStorage_->retrieve(kKeyKey);
        if (!key) {
          // A database left from an earlier key cannot be read with a new one, so its files go
          // before the key is drawn.
          removeLeftovers([&] { files_.remove(cacheId); });
          crypto_->initialize();
          key = crypto_->randomBytes(kKeyBytes);
          // The owner goes in before the key. If the work stops in between, the next run for this
          // id finds no key and starts afresh; the other order could leave a key that no owner
          // entry claims.
          localStorage_->storeString(kOwnerKey, cacheId);
          localStorage_->store(kKeyKey, *key);
        }
        openSession(cacheId, *key);
      } catch (...) {
        // Ends the wait of anyone in awaitActiveStore, who would otherwise wait for a store that
        // is not coming. Whatever owner and key were stored stay for the next attempt.
        moveToNewGeneration();
        throw;
      }
    }
    ensureCurrentOwner(isCurrent);
    VorlaStorePtr store = session_->store;
    ContentCipherPtr cipher = session_->cipher;
    // Published before the block runs, so waiters need not sit through the block.
    activeStoreState_.set(store);
    binding_.update([&](CacheBinding current) {
      current.owner = cacheId;
      current.store = store;
      return current;
    });
    block(store, cipher);
    // If this throws, the caller loses the block's result, but what the block has already done
    // stays done.
    ensureCurrentOwner(isCurrent);
  });
}

bool StoreManager::runWithKeptSpaceCache(const std::string& cacheId, const IsCurrent& isCurrent, const Block& block) {
  return lock_.withLock([&] {
    ensureCurrentOwner(isCurrent);
    requireValidId(cacheId);
    if (!session_ || session_->store->vaultId() != cacheId) {
      auto owner = localStorage_->retrieveString(kOwnerKey);
      if (!owner || *owner != cacheId) return false;
      auto key = localStorage_->retrieve(kKeyKey);
      if (!key) return false;
      openSession(cacheId, *key);
      // Set only after the opening succeeded, so a failure here needs no new generation. The store
      // member stays untouched: waiters go on until runWithSpaceCache publishes one or the owner
      // changes.
      binding_.update([&](CacheBinding current) {
        current.owner = cacheId;
        return current;
      });
    }
    ensureCurrentOwner(isCurrent);
    VorlaStorePtr store = session_->store;
    ContentCipherPtr cipher = session_->cipher;
    block(store, cipher);
    ensureCurrentOwner(isCurrent);
    return true;
  });
}

SpaceCacheSession& StoreManager::openSession(const std::string& cacheId, Bytes& key) {
  if (key.size() != static_cast<std::size_t>(kKeyBytes)) {
    crypto_->wipe(key);
    throw IllegalArgumentError();
  }
  // The vault still open in session_ is spared as well, because its database is closed only after
  // this sweep.
  std::set<std::string> keep{cacheId};
  if (session_) keep.insert(session_->store->vaultId());
  removeLeftovers([&] { files_.removeAllExcept(keep); });
  // A session of another vault can still be held only when its stored owner went missing;
  // close it rather than leave its database open and its key in memory.
  if (session_) closeSession();

  // The service takes its own copy, so wiping the caller's buffer on the next line leaves that
  // copy as the one in use.
  auto keyProvider = std::make_shared<ExplicitVaultKeyService>(crypto_, key);
  crypto_->wipe(key);
  auto cipher = std::make_shared<encryption::ContentCipher>(keyProvider, crypto_);
  auto database = platform_->openDatabase(SpaceCacheFiles::fileName(cacheId), cacheId);
  try {
    RawSyncDao& raw = database->rawSyncDao();
    DomainWriteDao& writer = database->domainWriteDao();
    std::shared_ptr<AttachmentBlobStore> blobs;
    if (auto blobFiles = platform_->attachmentBlobFiles(cacheId)) {
      blobs = std::make_shared<AttachmentBlobStore>(cipher, std::move(blobFiles));
    }
    auto conversations = std::make_shared<EncryptedConversationDao>(raw, writer, cipher, errorReporting_);
    auto messages = std::make_shared<EncryptedMessageDao>(raw, writer, cipher, errorReporting_);
    auto memories = std::make_shared<EncryptedMemoryDao>(raw, writer, cipher, errorReporting_);
    auto store = std::make_shared<const RoomVorlaStore>(
        RoomVorlaStore::Collaborators{.vaultId = cacheId,
                                      .database = database,
                                      .conversationDao = std::move(conversations),
                                      .messageDao = std::move(messages),
                                      .memoryDao = std::move(memories),
                                      .rawSyncDao = &raw,
                                      .domainWriteDao = &writer,
                                      .attachmentBlobs = std::move(blobs)});
    // Assigned last, so a failure in any step above leaves session_ empty rather than half built.
    session_ = SpaceCacheSession{std::move(store), std::move(cipher), std::move(keyProvider)};
  } catch (...) {
    database->close();
    keyProvider->destroy();
    throw;
  }
  return *session_;
}

void StoreManager::closeSession() {
  if (!session_) return;
  // Withdrawn before the database closes, so new observers do not pick up a closed store. The
  // comparison leaves a different published store alone.
  if (activeStoreState_.value() == session_->store) activeStoreState_.set(nullptr);
  session_->store->database().close();
  session_->keyProvider->destroy();
  session_.reset();
}

// The caller must hold lock_. Moving the generation first releases waiters before anything is torn
// down, and the owner is read early because its entry is deleted below.
void StoreManager::clearSpaceCacheLocked() {
  moveToNewGeneration();
  auto owner = localStorage_->retrieveString(kOwnerKey);
  closeSession();
  localStorage_->deleteItem(kKeyKey);
  if (owner) platform_->deleteBundle(SpaceCacheFiles::fileName(*owner));
  // Removed after the database, so a clear cut short before this point still leaves the name for
  // the next one to work from.
  localStorage_->deleteItem(kOwnerKey);
  if (owner) {
    removeLeftovers([&] {
      if (auto blobs = platform_->attachmentBlobFiles(*owner)) blobs->clear();
    });
  }
  removeLeftovers([&] { files_.removeAllExcept({}); });
}

void StoreManager::clearSpaceCache() {
  lock_.withLock([&] { clearSpaceCacheLocked(); });
}

// std::invalid_argument derives from std::logic_error, so its handler has to come first; below the
// other it would never be reached and a bad argument would be merely reported.
void StoreManager::removeLeftovers(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::invalid_argument&) {
    throw;
  } catch (const std::logic_error&) {
    // The illegal-state kind: the platform's file failures. The caller goes on; a cancellation
    // (not of this kind) stops it rather than letting it carry on as if nothing happened.
    errorReporting_->captureException(std::make_exception_ptr(SpaceCacheCleanupException(std::current_exception())));
  }
}

VorlaStorePtr StoreManager::awaitActiveStore() {
  CacheBinding start = binding_.value();
  if (start.store) return start.store;
  if (!start.owner) throw CancellationError("No space cache is open");
  // From {2, a1, null}, the change to {2, a1, store} returns the store, while {3, none, null} ends
  // the wait with a cancellation.
  CacheBinding next = binding_.asStateStream().waitUntil([&](const CacheBinding& b) {
    return b.store || b.generation != start.generation || !b.owner || *b.owner != *start.owner;
  });
  // The wait also ends on a store of a later owner, so generation and vault are checked before it
  // is handed out.
  if (next.store && next.generation == start.generation && next.store->vaultId() == *start.owner) return next.store;
  throw CancellationError("Cache owner changed");
}

bool StoreManager::holdsSpaceCache() {
  return lock_.withLock([&] {
    if (session_) return true;
    try {
      return localStorage_->exists(kOwnerKey) || localStorage_->exists(kKeyKey);
    } catch (...) {
      // Storage that cannot be read counts as holding a cache, so the caller does not take a
      // failed read for an empty state.
      if (platform::isOrdinaryFailure(std::current_exception())) return true;
      throw;
    }
  });
}

std::string getMacOSDatabasePath(const std::string& name) {
  std::string folder;
  try {
    folder = platform::applicationDataHome().string();
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
  }
  if (folder.empty()) {
    // The error_code overload keeps a vanished working folder from throwing.
    std::error_code error;
    folder = std::filesystem::current_path(error).string();
  }
  return folder + "/" + name;
}

}  // namespace vorla::persistence
