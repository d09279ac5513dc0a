/*
 * Lets a test change the outcome of contentKey() while a cipher over it is already in use, and
 * read a stream's values one at a time with a bounded wait. EncryptedDaoTest wires crypto and
 * vault into cipher, so a call on vault affects whatever shares that cipher. Collector sends
 * values from a worker into an unbounded channel, and the test takes them out with next() or
 * poll().
 */
#pragma once
// The encrypting data-access objects over the real database and the real content cipher,
// with a key source the test switches (a key, another key, an unreadable keychain), a
// recording error reporter and a clock that stands still.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/tests/test_support.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"

namespace vorla::persistence::testing {

inline Bytes keyOf(std::uint8_t fill) { return Bytes(32, fill); }

class SwitchableVault final : public encryption::IVaultKeyService {
 public:
  explicit SwitchableVault(Bytes key) : key_(std::move(key)) {}

  Bytes contentKey() override {
    std::lock_guard lock(mutex_);
    // A stored failure wins over the key. failWith() leaves key_ as it was, and useKey() is what
    // clears the failure, so a test passes a key again to recover.
    if (failure_) std::rethrow_exception(failure_);
    return key_;
  }
  encryption::ProvisionResult ensureProvisioned() override { return encryption::ProvisionResult::AlreadyProvisioned; }

  void useKey(Bytes key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
    failure_ = nullptr;
  }
  void failKeychain() {
    failWith(std::make_exception_ptr(
        lumar::SecureStorageException("Keychain retrieve failed with status: -25308", -25308)));
  }
  void failWith(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }

 private:
  std::mutex mutex_;
  Bytes key_;
  std::exception_ptr failure_;
};

using RecordingErrorReporter = lumar::testing::RecordingErrorReporting;

// Collects a stream on a worker; every wait for a value is bounded.
template <class T>
class Collector {
 public:
  explicit Collector(platform::Flow<T> flow) : scope_(platform::Scope::create()) {
    scope_.launch([this, flow] {
      try {
        platform::collect(flow, [this](const T& v) { values_.send(v); });
      } catch (...) {
        // Cancellation, which the destructor triggers, passes on as cancellation; other failures
        // become the close cause of the channel. A stream that ends normally closes nothing, so a
        // next() with no values left waits for its timeout.
        platform::rethrowIfCancelled();
        values_.close(std::current_exception());
      }
    });
  }
  // The worker captures this and writes to values_, so it must have ended before the members are
  // destroyed; cancel() alone would not wait for that.
  ~Collector() {
    scope_.cancel();
    scope_.join();
  }
  T next() {
    return platform::withTimeout(std::chrono::seconds(20), [this] { return values_.receive(); });
  }
  std::optional<T> poll() { return values_.tryReceive(); }

 private:
  platform::Channel<T> values_{platform::kUnlimited};
  platform::Scope scope_;
};

class EncryptedDaoTest : public DatabaseTest {
 protected:
  static constexpr std::int64_t kNow = 1'700'000'000'000;

  std::shared_ptr<encryption::ContentCipher> cipherOver(std::shared_ptr<encryption::IVaultKeyService> keys) {
    return std::make_shared<encryption::ContentCipher>(std::move(keys), crypto);
  }

  // Member initialisers run in declaration order and cipherOver(vault) reads crypto as well, so
  // cipher has to stay below both.
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<SwitchableVault> vault = std::make_shared<SwitchableVault>(keyOf(0x11));
  std::shared_ptr<encryption::ContentCipher> cipher = cipherOver(vault);
  std::shared_ptr<RecordingErrorReporter> reporter = std::make_shared<RecordingErrorReporter>();
  platform::ManualWallClock clock{platform::Instant{platform::Millis{kNow}}};
};

}  // namespace vorla::persistence::testing
