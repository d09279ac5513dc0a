/*
 * Puts a content cipher between callers and the conversation tables: titles are sealed on the way
 * to the writer and opened on the way back from the raw reads. Other columns pass through in the
 * clear, so counting, pinning and touching need no cipher. Lists and observed flows go through the
 * same row-by-row opening, which swaps in a placeholder when a title cannot be opened. Deleting
 * one conversation only sets a deadline, and finalizeExpiredDeletes later carries it out.
 */
#include "shared/persistence/encrypted_conversation_dao.hpp"

#include "platform/async/operators.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::persistence {

EncryptedConversationDao::EncryptedConversationDao(RawConversationReads& raw, DomainWriteDao& writer,
                                                   std::shared_ptr<encryption::ContentCipher> cipher,
                                                   std::shared_ptr<lumar::IErrorReportingService> errorReporting,
                                                   const platform::WallClock& clock)
    : raw_(raw), writer_(writer), cipher_(std::move(cipher)), reports_(std::move(errorReporting)), clock_(clock) {}

std::int64_t EncryptedConversationDao::nowMillis() const { return clock_.now().time_since_epoch().count(); }

std::int32_t EncryptedConversationDao::count() { return raw_.countConversations(); }

// Takes effect at once: unlike deleteConversation, it sets no deadline that could be undone.
void EncryptedConversationDao::deleteAll() { writer_.deleteAllConversations(); }

void EncryptedConversationDao::deleteConversation(const std::string& conversationId) {
  // Deleted at 10000, the conversation gets the deadline 18000 and can be restored until a
  // finalize call with that time or later removes it.
  writer_.scheduleConversationDelete(conversationId, nowMillis() + DELETE_UNDO_MILLIS);
}

void EncryptedConversationDao::finalizeExpiredDeletes(std::int64_t now) {
  writer_.finalizeExpiredConversationDeletes(now);
}

std::vector<ConversationEntity> EncryptedConversationDao::getConversations() {
  return decryptRows(raw_.getConversations());
}

platform::Flow<std::vector<ConversationEntity>> EncryptedConversationDao::observeConversationPage(std::int32_t limit) {
  // The mapping captures this, so the object must outlive the flow and its collectors.
  return platform::map(raw_.observeConversationPage(limit),
                       [this](const std::vector<ConversationEntity>& rows) { return decryptRows(rows); });
}

platform::Flow<std::vector<ConversationEntity>> EncryptedConversationDao::observeConversations() {
  return platform::map(raw_.observeConversations(),
                       [this](const std::vector<ConversationEntity>& rows) { return decryptRows(rows); });
}

void EncryptedConversationDao::touchActivity(const std::string& conversationId, std::int64_t timestamp) {
  writer_.touchConversation(conversationId, timestamp);
}

void EncryptedConversationDao::undoDeleteConversation(const std::string& conversationId) {
  writer_.undoConversationDelete(conversationId);
}

void EncryptedConversationDao::updatePinnedAt(const std::string& conversationId,
                                              std::optional<std::int64_t> pinnedAt) {
  writer_.updateConversationPin(conversationId, pinnedAt, nowMillis());
}

void EncryptedConversationDao::updateTitle(const std::string& conversationId, const Bytes& title) {
  const std::int64_t updatedAt = nowMillis();
  // Sealed before anything is written: a title that cannot be sealed leaves the row as it was.
  const Bytes sealed = cipher_->pack(title);
  writer_.updateConversationTitle(conversationId, sealed, updatedAt);
}

void EncryptedConversationDao::upsert(const ConversationEntity& conversation) {
  // Sealing works on a copy, so the caller's entity keeps its plain title.
  ConversationEntity sealed = conversation;
  sealed.title = cipher_->pack(conversation.title);
  writer_.upsertConversation(sealed);
}

// Only the two failures caught here turn into a placeholder; any other exception leaves the method
// and fails the read.
ConversationEntity EncryptedConversationDao::decryptRow(const ConversationEntity& row) {
  ConversationEntity opened = row;
  try {
    opened.title = cipher_->unpack(row.title);
    return opened;
  } catch (const encryption::DecryptionException&) {
    reports_.reportOnce(row.id, std::current_exception());
  } catch (const lumar::SecureStorageException&) {
    // The content key could not be read: the title cannot be opened either.
    reports_.reportOnce(row.id, std::current_exception());
  }
  // Reached only after a caught failure, when the copy still holds the sealed bytes; they are
  // replaced so that callers never receive them as a title.
  opened.title.assign(UNREADABLE_TITLE.begin(), UNREADABLE_TITLE.end());
  return opened;
}

// Keeps the number and order of the rows, since an unreadable conversation stays in the list.
std::vector<ConversationEntity> EncryptedConversationDao::decryptRows(const std::vector<ConversationEntity>& rows) {
  std::vector<ConversationEntity> opened;
  opened.reserve(rows.size());
  for (const auto& row : rows) opened.push_back(decryptRow(row));
  return opened;
}

}  // namespace vorla::persistence
