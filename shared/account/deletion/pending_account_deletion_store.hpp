#pragma once
// The one account deletion that was asked for and not yet seen complete, kept in the keychain
// under "account-deletion.pending" so that the next start can resume it.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>

#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::account {

// Holds an access token and an address: prints as PendingAccountDeletion(REDACTED).
struct PendingAccountDeletion {
  using IsSecret = void;

  std::string ownerId;
  std::string email;
  std::string requestId;
  std::string accessToken;

  bool operator==(const PendingAccountDeletion&) const = default;
};
BOOST_DESCRIBE_STRUCT(PendingAccountDeletion, (), (ownerId, email, requestId, accessToken))

inline auto jsonSchema(std::type_identity<PendingAccountDeletion>) {
  using namespace model::codec;
  return recordSchema<PendingAccountDeletion>("account.PendingAccountDeletion",
                                              requiredField("ownerId", &PendingAccountDeletion::ownerId),
                                              requiredField("email", &PendingAccountDeletion::email),
                                              requiredField("requestId", &PendingAccountDeletion::requestId),
                                              requiredField("accessToken", &PendingAccountDeletion::accessToken));
}

// Every operation blocks on the keychain; its failures pass through.
class PendingAccountDeletionStore {
 public:
  static constexpr const char* kKey = "account-deletion.pending";

  explicit PendingAccountDeletionStore(std::shared_ptr<lumar::ISecureStorage> storage);

  // True when a text is stored, even an empty or unreadable one.
  bool exists();
  // None when nothing is stored; a text that does not decode fails (JsonError) and stays.
  std::optional<PendingAccountDeletion> read();
  void write(const PendingAccountDeletion& pending);
  void clear();

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
};

}  // namespace vorla::account
