#pragma once
// Conversation access over the plain tables with every title sealed by the store's content
// cipher. A title that cannot be opened never fails a read: the row reads with the title
// "(unreadable)" and the failure is reported once per conversation id.

#include <memory>
#include <string_view>

#include "platform/time/clock.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/conversation_dao.hpp"
#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/raw_sync_dao.hpp"
#include "shared/persistence/unreadable_reports.hpp"

namespace vorla::persistence {

class EncryptedConversationDao final : public ConversationDao {
 public:
  static constexpr std::string_view UNREADABLE_TITLE = "(unreadable)";
  // How long a deleted conversation stays restorable.
  static constexpr std::int64_t DELETE_UNDO_MILLIS = 8000;

  // `raw` and `writer` belong to the store's database and must outlive this object.
  EncryptedConversationDao(RawConversationReads& raw, DomainWriteDao& writer,
                           std::shared_ptr<encryption::ContentCipher> cipher,
                           std::shared_ptr<lumar::IErrorReportingService> errorReporting,
                           const platform::WallClock& clock = platform::systemWallClock());

  std::int32_t count() override;
  void deleteAll() override;
  void deleteConversation(const std::string& conversationId) override;
  void finalizeExpiredDeletes(std::int64_t now) override;
  std::vector<ConversationEntity> getConversations() override;
  platform::Flow<std::vector<ConversationEntity>> observeConversationPage(std::int32_t limit) override;
  platform::Flow<std::vector<ConversationEntity>> observeConversations() override;
  void touchActivity(const std::string& conversationId, std::int64_t timestamp) override;
  void undoDeleteConversation(const std::string& conversationId) override;
  void updatePinnedAt(const std::string& conversationId, std::optional<std::int64_t> pinnedAt) override;
  void updateTitle(const std::string& conversationId, const Bytes& title) override;
  void upsert(const ConversationEntity& conversation) override;

 private:
  ConversationEntity decryptRow(const ConversationEntity& row);
  std::vector<ConversationEntity> decryptRows(const std::vector<ConversationEntity>& rows);
  std::int64_t nowMillis() const;

  RawConversationReads& raw_;
  DomainWriteDao& writer_;
  std::shared_ptr<encryption::ContentCipher> cipher_;
  UnreadableRowReports reports_;
  const platform::WallClock& clock_;
};

}  // namespace vorla::persistence
