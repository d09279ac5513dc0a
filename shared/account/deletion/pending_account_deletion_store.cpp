/*
 * Keeps a single pending deletion as JSON text under one storage key, so a write replaces the
 * record before it. Reading decodes that text with the same codec that wrote it.
 */
#include "shared/account/deletion/pending_account_deletion_store.hpp"

#include "shared/model/codec/record_json.hpp"

namespace vorla::account {

namespace {

// The container's default reading: keys it does not know are skipped.
constexpr model::codec::RecordJson kJson{model::codec::JsonConfig{true, true}};

}  // namespace

PendingAccountDeletionStore::PendingAccountDeletionStore(std::shared_ptr<lumar::ISecureStorage> storage)
    : storage_(std::move(storage)) {}

// Looks only for presence, so a record that read() rejects still counts until clear() or a new
// write.
bool PendingAccountDeletionStore::exists() { return storage_->retrieveString(kKey).has_value(); }

std::optional<PendingAccountDeletion> PendingAccountDeletionStore::read() {
  auto text = storage_->retrieveString(kKey);
  if (!text) return std::nullopt;
  return kJson.decodeFromString<PendingAccountDeletion>(*text);
}

void PendingAccountDeletionStore::write(const PendingAccountDeletion& pending) {
  storage_->storeString(kKey, kJson.encodeToString(pending));
}

void PendingAccountDeletionStore::clear() { storage_->deleteItem(kKey); }

}  // namespace vorla::account
