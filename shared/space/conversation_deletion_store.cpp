/*
 * Runs a deletion as a write of the conversation's root, and undo and finalisation as named
 * backend procedures. Deleting yields a receipt, and that receipt supplies the account, space,
 * conversation and operation id that undo sends back. Both procedures go through one helper, which
 * ties the call to the signed-in account and a lent device identity.
 */
#include "shared/space/conversation_deletion_store.hpp"

#include <utility>

#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"

namespace vorla::space {

ConversationDeletionStore::ConversationDeletionStore(Collaborators k)
    : history_(std::move(k.history)),
      writer_(std::move(k.writer)),
      procedures_(std::move(k.procedures)),
      devices_(std::move(k.devices)),
      ownWrites_(std::move(k.ownWrites)),
      currentAccount_(std::move(k.currentAccount)),
      random_(std::move(k.random)) {}

ConversationDeleteReceipt ConversationDeletionStore::deleteConversation(const std::string& conversationId) {
  PreparedConversationDeletion prepared = history_->prepareDeletion(conversationId);
  // The root's content in clear: the writer zeroes it once it has it, and nothing on the way
  // there may leave it behind.
  try {
    // The receipt names the revision about to be written: a root prepared at 7 gives 8, while the
    // writer is also handed 7 as the revision it starts from. Drawing the operation id inside the
    // try means that a failure there wipes the plaintext too.
    const ConversationDeleteReceipt receipt{prepared.access.accountId, prepared.metadata.spaceId, conversationId,
                                            model::randomUuid(random_), prepared.metadata.revision + 1};
    writer_->deleteConversation(receipt, prepared.metadata.revision, prepared.plaintext);
    return receipt;
  } catch (...) {
    platform::wipe(prepared.plaintext);
    throw;
  }
}

void ConversationDeletionStore::undo(const ConversationDeleteReceipt& receipt) {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = receipt.spaceId;
  parameters["p_object_id"] = receipt.conversationId;
  parameters["p_operation_id"] = receipt.operationId;
  // Throws on failure, so the own write below is reported only after the procedure has returned
  // and the account checks have passed.
  call(receipt.accountId, "conversation_undo_delete", parameters);
  if (receipt.revision) {
    ownWrites_(receipt.accountId,
               OwnWrite{OwnRootWrite{receipt.spaceId, receipt.conversationId, std::nullopt, receipt.revision}});
  }
}

void ConversationDeletionStore::finalizeExpired(const std::string& accountId, const std::string& spaceId) {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  call(accountId, "conversation_finalize_deletes", parameters);
}

void ConversationDeletionStore::call(const std::string& accountId, const std::string& function,
                                     const platform::OrderedJson& parameters) {
  // The account is checked again at each stage because it can change while the device identity is
  // obtained or the procedure runs. A throw from the later checks does not mean that the procedure
  // did not run.
  requireSignedIn(accountId);
  devices_->withDevice(accountId, [&](const family::FamilyDeviceIdentity& identity) {
    // The lent identity must belong to the same account, or the procedure is not called.
    if (identity.accountId != accountId) throw platform::IllegalStateError();
    requireSignedIn(accountId);
    // Whatever JSON the procedure answers, it ran; its content is not used.
    procedures_->call(accountId, function, parameters);
    requireSignedIn(accountId);
  });
  requireSignedIn(accountId);
}

void ConversationDeletionStore::requireSignedIn(const std::string& accountId) const {
  // Asks for the current account on every call; a remembered answer would make the repeated checks
  // pointless.
  if (currentAccount_() != accountId) throw platform::IllegalStateError();
}

}  // namespace vorla::space
