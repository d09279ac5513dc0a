#pragma once
// Deletes a conversation from the space records (a last signed write of its root through the
// record writer), undoes such a deletion while the backend still allows it, and asks the
// backend to make a space's expired deletions final. Undo and finalisation are backend
// procedures run in the name of one account while this device's identity is lent for it; the
// signed-in account must be that account before, during and after ("Check failed."
// otherwise). No state and no lock of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/space/conversation_delete_receipt.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/device_space_keys.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::space {

class ConversationDeletionStore {
 public:
  // Blocks; told about the root an undo restored, for the account that undid it.
  using OwnWrites = std::function<void(const std::string& accountId, const OwnWrite& write)>;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<ConversationHistory> history;
    std::shared_ptr<SpaceRecordWriter> writer;
    std::shared_ptr<services::IAccountRpc> procedures;
    std::shared_ptr<family::IFamilyDeviceAccess> devices;
    OwnWrites ownWrites;
    CurrentAccountQuery currentAccount;
    model::RandomSource random = model::defaultRandomSource();
  };

  explicit ConversationDeletionStore(Collaborators collaborators);

  // Blocks ("delete", a keyword here). Prepares the rewritten root and writes it as the
  // deletion; the receipt carries a fresh operation id and the revision written. The prepared
  // plaintext is zeroed however this ends. Failures of the preparation and of the write pass
  // out; nothing is reported.
  ConversationDeleteReceipt deleteConversation(const std::string& conversationId);
  // Blocks. "conversation_undo_delete" for the receipt's deletion; then, when the receipt has a
  // revision, the restored root is reported as an own write (no before, after = the revision).
  void undo(const ConversationDeleteReceipt& receipt);
  // Blocks. "conversation_finalize_deletes" for the space; the backend decides what expired.
  void finalizeExpired(const std::string& accountId, const std::string& spaceId);

 private:
  // Runs one procedure for the account inside its lent device identity; the reply's content is
  // not used.
  void call(const std::string& accountId, const std::string& function, const platform::OrderedJson& parameters);
  void requireSignedIn(const std::string& accountId) const;

  std::shared_ptr<ConversationHistory> history_;
  std::shared_ptr<SpaceRecordWriter> writer_;
  std::shared_ptr<services::IAccountRpc> procedures_;
  std::shared_ptr<family::IFamilyDeviceAccess> devices_;
  OwnWrites ownWrites_;
  CurrentAccountQuery currentAccount_;
  model::RandomSource random_;
};

}  // namespace vorla::space
