/*
 * Keeps one secret in a single keychain item, and chooses between that item and plain secure
 * storage from the bundle's settings. Storing, reading and forgetting all pass through locked(),
 * which takes the class lock, finds the backend on first use and runs the keychain call on the I/O
 * dispatcher. Plain buffers that hold the secret are wiped when their scope ends.
 */
#include "shared/desktop/push_preview_keychain.hpp"

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::desktop {

namespace {

// Apart from the keychain storages' own lock: this item is never touched through them.
platform::Mutex& classLock() {
  static platform::ProcessStatic<platform::Mutex> lock;
  return *lock;
}

// The prefix carries its own trailing space, as the status number is appended directly.
[[noreturn]] void fail(const char* prefix, platform::KeychainStatus status) {
  throw platform::IllegalStateError(std::string(prefix) + std::to_string(status));
}

// Holds a reference, so it must be declared after the bytes it wipes: it is then destroyed before
// them, also when an exception unwinds the scope.
struct WipeOnExit {
  platform::Bytes& bytes;
  ~WipeOnExit() { platform::wipe(bytes); }
};

}  // namespace

KeychainPushPreviewSecrets::KeychainPushPreviewSecrets(std::string accessGroup, bool useDataProtectionKeychain,
                                                       std::shared_ptr<platform::KeychainBackend> backend)
    : accessGroup_(std::move(accessGroup)),
      useDataProtectionKeychain_(useDataProtectionKeychain),
      backend_(std::move(backend)) {}

std::size_t KeychainPushPreviewSecrets::waitingOperations() { return classLock().queueLength(); }

platform::KeychainQuery KeychainPushPreviewSecrets::query() const {
  return platform::KeychainQuery{kService, std::string(kAccount), useDataProtectionKeychain_, accessGroup_};
}

// The wait for the lock lies outside withNonCancellable, so a cancelled caller can still leave the
// queue. Once the work runs it is seen through to its end with the lock held, so no other
// operation can overlap it.
template <class F>
auto KeychainPushPreviewSecrets::locked(F work) -> decltype(work()) {
  auto& lock = classLock();
  lock.lock();
  platform::Mutex::Held held(lock);
  // Resolved under the class lock: nothing is touched before the first operation.
  if (!backend_) backend_ = platform::defaultKeychainBackend();
  return platform::withNonCancellable([&] { return platform::withDispatcher(platform::Dispatchers::io(), work); });
}

void KeychainPushPreviewSecrets::store(const services::PushPreviewSecret& secret) {
  platform::Bytes data;
  WipeOnExit wipe{data};
  {
    const platform::SecretBytes encoded = secret.encode();
    // A second buffer is filled because the encoded secret ends with this block, while the add and
    // the update below need the bytes longer.
    data.assign(encoded.view().begin(), encoded.view().end());
  }
  locked([&] {
    platform::KeychainNewItem item{kService, kAccount, data, kAccessibility, accessGroup_};
    auto status = backend_->add(item);
    platform::wipe(item.data);
    // Adding first needs no separate lookup: the duplicate status alone leads to the update, and
    // the status of whichever call ran last is checked below.
    if (status == platform::kKeychainDuplicateItem) status = backend_->update(query(), data);
    if (status != platform::kKeychainSuccess) fail("Keychain write failed with status ", status);
  });
}

std::optional<services::PushPreviewSecret> KeychainPushPreviewSecrets::read() {
  return locked([&]() -> std::optional<services::PushPreviewSecret> {
    std::optional<platform::Bytes> out;
    auto status = backend_->copyOne(query(), out);
    // A missing item is an ordinary answer and must be sorted out before the general failure test,
    // which would throw for it.
    if (status == platform::kKeychainItemNotFound) return std::nullopt;
    if (status != platform::kKeychainSuccess) {
      if (out) platform::wipe(*out);
      fail("Keychain read failed with status ", status);
    }
    if (!out) return std::nullopt;
    // The guard wipes the raw bytes after decode has produced its result, or if it throws.
    WipeOnExit wipe{*out};
    return services::PushPreviewSecret::decode(*out);
  });
}

void KeychainPushPreviewSecrets::forget() {
  locked([&] {
    auto status = backend_->remove(query());
    // Forgetting a secret that is not there succeeds, so the call can be repeated.
    if (status != platform::kKeychainSuccess && status != platform::kKeychainItemNotFound) {
      fail("Keychain delete failed with status ", status);
    }
  });
}

std::shared_ptr<services::IPushPreviewSecrets> platformPushPreviewSecrets(
    std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<platform::KeychainBackend> backend) {
  std::optional<std::string> value;
  try {
    value = platform::mainBundle()->text(platform::kBundleSharedKeychainGroupKey);
  } catch (const platform::BundleInfoFileError&) {
    // A damaged bundle file names no shared group.
  }
  // The trimmed name is what gets tested and used: " team.group " selects the item of
  // "team.group", while a blank text or "$(GROUP)" leads to the storage below.
  if (value) {
    auto group = platform::trim(*value);
    if (!group.empty() && group.find('$') == std::string::npos) {
      return std::make_shared<KeychainPushPreviewSecrets>(std::move(group), true, std::move(backend));
    }
  }
  return std::make_shared<services::SecureStoragePushPreviewSecrets>(std::move(storage));
}

}  // namespace vorla::desktop
