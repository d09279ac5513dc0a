#pragma once
// The one way the app stores a space record: reads the space's current epoch and authority
// revision ("space_status"), signs the plaintext with this device's key against the head of
// the account's own recipient list, seals the signed body under the space key of that epoch
// and stores it with "record_put" (or, for a conversation deletion, "conversation_delete"),
// naming the revision it replaces. A conversation root or a conversation's labels written this
// way are then announced as this device's own write.
//
// Nothing is cached, serialised or retried: a refused write reaches the caller as the
// procedure's failure. The plaintext handed in is wiped before put or deleteConversation
// returns or raises; the signing key, the space key and the signed body are wiped as soon as
// they have served.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/space/conversation_delete_receipt.hpp"
#include "shared/space/device_space_keys.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

// One write in progress. The record written gets revision expectedRevision + 1.
struct RecordWrite {
  std::string accountId;
  std::string spaceId;
  std::string objectId;
  SpaceRecordKind kind = SpaceRecordKind::CONVERSATION;
  std::optional<std::string> parentId;
  // 0 for a record that is not stored yet.
  std::int64_t expectedRevision = 0;
  // Only for a conversation deletion: the deletion's operation id.
  std::optional<std::string> deleteOperationId;

  bool operator==(const RecordWrite&) const = default;
};
BOOST_DESCRIBE_STRUCT(RecordWrite, (),
                      (accountId, spaceId, objectId, kind, parentId, expectedRevision, deleteOperationId))

class SpaceRecordWriter {
 public:
  // Blocks; told about a conversation root or labels write once it is stored.
  using OnOwnWrite = std::function<void(const std::string& accountId, const OwnWrite& write)>;

  // The largest revision a write may replace, so that the new one stays within 2^53 − 1.
  static constexpr std::int64_t MAX_EXPECTED_REVISION = 9'007'199'254'740'990;
  static constexpr std::int64_t MAX_REVISION = MAX_EXPECTED_REVISION + 1;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::IAccountRpc> rpc;
    std::shared_ptr<ISpaceRecordBackend> backend;
    std::shared_ptr<family::IFamilyDeviceAccess> devices;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<encryption::IRecordLists> lists;
    OnOwnWrite onOwnWrite;
    CurrentAccountQuery currentAccount;
  };

  explicit SpaceRecordWriter(Collaborators collaborators);

  // Blocks. Stores plaintext at address as revision expectedRevision + 1. The plaintext buffer
  // is the writer's from here on: it is zeroed on every way out.
  void put(const std::string& accountId, const SpaceRecordAddress& address, std::int64_t expectedRevision,
           platform::Bytes& plaintext);
  // Blocks. Writes the deletion record of the receipt's conversation root (kind CONVERSATION,
  // no parent) through "conversation_delete" with the receipt's operation id.
  void deleteConversation(const ConversationDeleteReceipt& receipt, std::int64_t expectedRevision,
                          platform::Bytes& plaintext);

 private:
  void write(const RecordWrite& write, platform::Bytes& plaintext);
  void commit(const RecordWrite& write, const family::FamilyDeviceIdentity& identity,
              const platform::Bytes& plaintext);
  platform::Bytes seal(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                       const SpaceRecordContext& context, const platform::Bytes& plaintext);
  platform::Bytes sign(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                       const SpaceRecordContext& context, const platform::Bytes& plaintext);
  void checkAccount(const std::string& accountId) const;

  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<ISpaceRecordBackend> backend_;
  std::shared_ptr<family::IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<encryption::IRecordLists> lists_;
  OnOwnWrite onOwnWrite_;
  CurrentAccountQuery currentAccount_;
  family::SpaceKeyReads keyReads_;
  DeviceSpaceKeys deviceKeys_;
};

}  // namespace vorla::space
