#pragma once
// No keychain item of the shared core is read before the platform storage has been prepared
// once in the process (folders made, credentials of a former installation cleared). This is
// the gate: the platform's preparing function runs until it has succeeded once, at launch
// without waiting and later on demand.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::services {

// The preparing function failed; the failure is the cause.
class PlatformStorageUnavailableException : public platform::Error {
 public:
  explicit PlatformStorageUnavailableException(std::exception_ptr cause)
      : Error(std::string("Secure storage could not be prepared."), std::move(cause)) {}
};

class PlatformStoragePreparation {
 public:
  // `prepare` may block its thread until done; it fails by throwing.
  explicit PlatformStoragePreparation(std::function<void()> prepare) : prepare_(std::move(prepare)) {}

  // Never waits: false at once while another caller prepares. A state, argument or keychain
  // failure of the preparation is absorbed (false); cancellation and other failures pass.
  bool prepareAtLaunch();
  // Returns once prepared; a state, argument or keychain failure of the preparation becomes
  // PlatformStorageUnavailableException with it as the cause. Waiting is cancellable.
  void ensurePrepared();
  bool isPrepared() const { return prepared_.load(); }
  // Callers waiting for another caller's attempt to end (tests).
  std::size_t waitingCallers() const { return lock_.queueLength(); }

 private:
  // Under the lock: nullptr when prepared, else the absorbed failure.
  std::exception_ptr attempt();

  std::function<void()> prepare_;
  platform::Mutex lock_;
  std::atomic<bool> prepared_{false};
};

// A secure storage that passes the gate before every operation; the keychain is not touched
// when the gate fails.
class PreparedSecureStorage : public lumar::ISecureStorage {
 public:
  PreparedSecureStorage(std::shared_ptr<lumar::ISecureStorage> inner,
                        std::shared_ptr<PlatformStoragePreparation> preparation)
      : inner_(std::move(inner)), preparation_(std::move(preparation)) {}

  void clear() override;
  void deleteItem(const std::string& key) override;
  bool exists(const std::string& key) override;
  std::optional<platform::Bytes> retrieve(const std::string& key) override;
  std::optional<std::string> retrieveString(const std::string& key) override;
  void store(const std::string& key, const platform::Bytes& data) override;
  void storeString(const std::string& key, const std::string& value) override;

  const std::shared_ptr<lumar::ISecureStorage>& inner() const { return inner_; }

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
  std::shared_ptr<PlatformStoragePreparation> preparation_;
};

// What the installation guard needs to know about the installation on disk.
class IInstallationState {
 public:
  virtual ~IInstallationState() = default;
  // Local data of an earlier run exists although the installation was never recorded.
  virtual bool hasExistingData() = 0;
  // This installation has been recorded.
  virtual bool isInitialized() = 0;
  // Records this installation; fails by throwing.
  virtual void markInitialized() = 0;
};

// Clears credentials a former installation left, once, when a new installation finds them.
class InstallationCredentialGuard {
 public:
  InstallationCredentialGuard(std::shared_ptr<IInstallationState> state,
                              std::vector<std::shared_ptr<lumar::ISecureStorage>> credentialStorages,
                              std::function<void()> record, std::vector<std::function<void()>> cleanups)
      : state_(std::move(state)),
        storages_(std::move(credentialStorages)),
        record_(std::move(record)),
        cleanups_(std::move(cleanups)) {}

  // True when already recorded (nothing done). Otherwise, on a fresh installation (no earlier
  // data) clears every storage and runs every clean-up, in order; then records and marks, and
  // answers false. Failures pass unchanged and leave the installation unmarked.
  bool prepare();

 private:
  std::shared_ptr<IInstallationState> state_;
  std::vector<std::shared_ptr<lumar::ISecureStorage>> storages_;
  std::function<void()> record_;
  std::vector<std::function<void()>> cleanups_;
};

inline constexpr const char* kInstallationIdKey = "installation.id";

// False, changing nothing, when "installation.id" holds `identifier`; else clears `storages` in
// order, stores `freshIdentifier`, runs `recorded` and answers true. Failures pass unchanged.
bool prepareRestoredInstallation(lumar::ISecureStorage& installationStorage, const std::string& identifier,
                                 const std::string& freshIdentifier,
                                 const std::vector<std::shared_ptr<lumar::ISecureStorage>>& storages,
                                 const std::function<void()>& recorded);

}  // namespace vorla::services
