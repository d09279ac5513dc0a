#pragma once
// The keychain implementation of ISecureStorage: one instance per keychain service, with no
// cache. One lock for the whole class serialises every keychain operation of the process,
// whatever the service; the blocking keychain calls run on the I/O pool.

#include <memory>
#include <string>

#include "platform/keychain/keychain_backend.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace lumar {

class KeychainSecureStorage : public ISecureStorage {
 public:
  // `backend` null: the process's keychain (Secret Service, else the file keychain).
  KeychainSecureStorage(std::string service, SecureStoragePolicy policy, bool useDataProtectionKeychain,
                        std::shared_ptr<platform::KeychainBackend> backend = nullptr);

  const std::string& service() const { return service_; }
  SecureStoragePolicy policy() const { return policy_; }
  bool useDataProtectionKeychain() const { return useDataProtectionKeychain_; }

  void clear() override;
  void deleteItem(const std::string& key) override;
  bool exists(const std::string& key) override;
  std::optional<platform::Bytes> retrieve(const std::string& key) override;
  std::optional<std::string> retrieveString(const std::string& key) override;
  void store(const std::string& key, const platform::Bytes& data) override;
  void storeString(const std::string& key, const std::string& value) override;

  // The accessibility text stored with items created under `policy`.
  static std::string accessibilityOf(SecureStoragePolicy policy);

 private:
  template <class F>
  auto locked(F work) -> decltype(work());
  platform::KeychainQuery query(const std::optional<std::string>& key) const;
  void deleteMatching(const std::optional<std::string>& key);

  std::string service_;
  SecureStoragePolicy policy_;
  bool useDataProtectionKeychain_;
  std::shared_ptr<platform::KeychainBackend> backend_;
};

// A keychain storage for `serviceName` outside the data-protection keychain.
std::shared_ptr<ISecureStorage> createSecureStorage(std::string serviceName, SecureStoragePolicy policy);

}  // namespace lumar
