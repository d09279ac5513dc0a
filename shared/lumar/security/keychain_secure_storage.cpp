/*
 * Keeps bytes and text in the keychain under one service name. Each operation runs its keychain
 * calls through locked, which serializes them across the process and runs them on the io
 * dispatcher, and then checks for cancellation once the lock is released. Text travels through the
 * byte operations and is made well-formed both on the way in and on the way out. A missing item is
 * an ordinary answer, while an unexpected status becomes a SecureStorageException.
 */
#include "shared/lumar/security/keychain_secure_storage.hpp"

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/text/code_points.hpp"
#include "platform/core/process_static.hpp"

namespace lumar {

namespace {

// One lock for all instances, since two of them may name the same service; with a lock each, their
// multi-step stores and deletes could interleave.
platform::Mutex& keychainLock() {
  static platform::ProcessStatic<platform::Mutex> lock;
  return *lock;
}

// Copies well-formed sequences unchanged and puts the replacement character in place of each
// ill-formed one, so the result can outgrow the input: the three bytes 61 FF 62 become five.
std::string wellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& decoded, std::size_t offset) {
    if (decoded.isWellFormed) {
      out.append(text.substr(offset, decoded.byteLength));
    } else {
      platform::appendUtf8(out, platform::kReplacementCharacter);
    }
  });
  return out;
}

std::string statusText(platform::KeychainStatus status) { return std::to_string(status); }

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(std::string service, SecureStoragePolicy policy,
                                             bool useDataProtectionKeychain,
                                             std::shared_ptr<platform::KeychainBackend> backend)
    : service_(std::move(service)),
      policy_(policy),
      useDataProtectionKeychain_(useDataProtectionKeychain),
      backend_(std::move(backend)) {}

std::string KeychainSecureStorage::accessibilityOf(SecureStoragePolicy policy) {
  switch (policy) {
    case SecureStoragePolicy::STANDARD:
      return "AfterFirstUnlock";
    case SecureStoragePolicy::DEVICE_ONLY:
      return "AfterFirstUnlockThisDeviceOnly";
  }
  return "AfterFirstUnlock";
}

// Waiting for the lock is the only cancellation point: once the keychain calls have begun
// they run to their end, and a cancellation that came meanwhile surfaces afterwards.
template <class F>
auto KeychainSecureStorage::locked(F work) -> decltype(work()) {
  auto& lock = keychainLock();
  lock.lock();
  platform::Mutex::Held held(lock);
  // Filled in on first use and under the lock, so calls racing on this instance never both assign
  // it.
  if (!backend_) backend_ = platform::defaultKeychainBackend();
  if constexpr (std::is_void_v<decltype(work())>) {
    platform::withNonCancellable([&] { platform::withDispatcher(platform::Dispatchers::io(), work); });
  } else {
    auto result =
        platform::withNonCancellable([&] { return platform::withDispatcher(platform::Dispatchers::io(), work); });
    return result;
  }
}

// Without a key the query carries only the service, which is how clear addresses all of it.
platform::KeychainQuery KeychainSecureStorage::query(const std::optional<std::string>& key) const {
  return platform::KeychainQuery{service_, key, useDataProtectionKeychain_};
}

// Adds first and updates only on a duplicate. The lock covers this process alone, so another one
// can delete the item between the two calls; an update that finds nothing therefore starts over
// with an add, for at most three rounds. Example: the add reports a duplicate, the update finds no
// item, the second add succeeds and the store is done.
void KeychainSecureStorage::store(const std::string& key, const platform::Bytes& data) {
  locked([&] {
    const auto match = query(key);
    const platform::KeychainNewItem item{service_, key, data, accessibilityOf(policy_)};
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto added = backend_->add(item);
      if (added == platform::kKeychainSuccess) return;
      if (added != platform::kKeychainDuplicateItem) {
        throw SecureStorageException("Keychain store failed with status: " + statusText(added), added);
      }
      // Only the data is passed; the accessibility chosen by the policy goes in with an add.
      auto updated = backend_->update(match, data);
      if (updated == platform::kKeychainSuccess) return;
      if (updated != platform::kKeychainItemNotFound) {
        throw SecureStorageException("Keychain update failed with status: " + statusText(updated), updated);
      }
    }
    throw SecureStorageException("Keychain store could not settle after concurrent writes");
  });
  // Throwing here does not undo the write: a caller that sees the cancellation may still find the
  // new value stored.
  platform::ensureActive();
}

void KeychainSecureStorage::storeString(const std::string& key, const std::string& value) {
  const std::string text = wellFormedUtf8(value);
  store(key, platform::Bytes(text.begin(), text.end()));
}

std::optional<platform::Bytes> KeychainSecureStorage::retrieve(const std::string& key) {
  auto result = locked([&]() -> std::optional<platform::Bytes> {
    std::optional<platform::Bytes> out;
    auto status = backend_->copyOne(query(key), out);
    if (status == platform::kKeychainItemNotFound) return std::nullopt;
    if (status != platform::kKeychainSuccess) {
      throw SecureStorageException(
          "Keychain retrieve failed with status: " + statusText(status) + " (data may be corrupted)", status);
    }
    return out;
  });
  platform::ensureActive();
  return result;
}

std::optional<std::string> KeychainSecureStorage::retrieveString(const std::string& key) {
  auto bytes = retrieve(key);
  if (!bytes) return std::nullopt;
  // Bytes written through store need not be text, so they are repaired on reading too.
  return wellFormedUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool KeychainSecureStorage::exists(const std::string& key) {
  bool found = locked([&] {
    std::optional<std::size_t> n;
    auto status = backend_->count(query(key), n);
    // The status alone decides; the count is not looked at.
    if (status == platform::kKeychainSuccess) return true;
    if (status == platform::kKeychainItemNotFound) return false;
    throw SecureStorageException("Keychain existence check failed with status: " + statusText(status), status);
  });
  platform::ensureActive();
  return found;
}

// Counts the matches, removes at most that many times, then makes one more call that must find
// nothing. This holds whether a removal takes one match or all: with 2 matches, either two
// removals succeed and the third finds nothing, or the first takes both and the second returns
// early. The bound keeps the loop finite even if another process goes on adding items.
void KeychainSecureStorage::deleteMatching(const std::optional<std::string>& key) {
  locked([&] {
    const auto match = query(key);
    std::optional<std::size_t> counted;
    auto status = backend_->count(match, counted);
    // Stays 0 when nothing was found, so the loop is skipped and the last removal confirms the
    // absence.
    std::size_t n = 0;
    if (status == platform::kKeychainSuccess) {
      if (!counted) throw platform::IllegalArgumentError("Required value was null.");
      n = *counted;
    } else if (status != platform::kKeychainItemNotFound) {
      throw SecureStorageException("Keychain enumeration failed with status: " + statusText(status), status);
    }
    for (std::size_t i = 0; i < n; ++i) {
      auto removed = backend_->remove(match);
      if (removed == platform::kKeychainItemNotFound) return;
      if (removed != platform::kKeychainSuccess) {
        throw SecureStorageException("Keychain delete failed with status: " + statusText(removed), removed);
      }
    }
    auto last = backend_->remove(match);
    if (last == platform::kKeychainItemNotFound) return;
    if (last == platform::kKeychainSuccess) {
      // The extra removal did take something beyond the count, so more matches may remain.
      throw SecureStorageException("Keychain delete match set changed during deletion");
    }
    throw SecureStorageException("Keychain delete failed with status: " + statusText(last), last);
  });
  platform::ensureActive();
}

void KeychainSecureStorage::deleteItem(const std::string& key) { deleteMatching(key); }

void KeychainSecureStorage::clear() { deleteMatching(std::nullopt); }

std::shared_ptr<ISecureStorage> createSecureStorage(std::string serviceName, SecureStoragePolicy policy) {
  return std::make_shared<KeychainSecureStorage>(std::move(serviceName), policy, false);
}

}  // namespace lumar
