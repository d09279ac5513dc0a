#pragma once
// Message and event access over the plain tables with every event payload sealed by the
// store's content cipher. An event whose payload cannot be opened is not dropped from a read:
// it reads as a visible placeholder text event in its own place, and the failure is reported
// once per event id. The search listing skips such events instead.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/time/clock.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/message_dao.hpp"
#include "shared/persistence/raw_sync_dao.hpp"
#include "shared/persistence/unreadable_reports.hpp"

namespace vorla::persistence {

class EncryptedMessageDao final : public MessageDao {
 public:
  // Shown in place of an event that cannot be decrypted.
  static constexpr std::string_view UNREADABLE_TEXT = "\u26A0\uFE0F Couldn\u2019t decrypt this content";
  // A stored "text" event whose text is UNREADABLE_TEXT, in the compact envelope form.
  static constexpr std::string_view UNREADABLE_EVENT_PAYLOAD =
      "{\"type\":\"text\",\"payload\":{\"text\":\"\u26A0\uFE0F Couldn\u2019t decrypt this content\"}}";

  // `raw` and `writer` belong to the store's database and must outlive this object.
  EncryptedMessageDao(RawSyncDao& raw, DomainWriteDao& writer, std::shared_ptr<encryption::ContentCipher> cipher,
                      std::shared_ptr<lumar::IErrorReportingService> errorReporting,
                      const platform::WallClock& clock = platform::systemWallClock());

  std::vector<EventEntity> getEvents(const std::string& conversationId) override;
  std::vector<EventEntity> getEventsForMessages(const std::vector<std::string>& messageIds) override;
  std::vector<MessageEntity> getMessages(const std::string& conversationId) override;
  std::vector<SearchableTextEvent> getSearchableTextEvents(std::int64_t updatedAfter,
                                                           std::int32_t maxPayloadBytes) override;
  MessageSnapshot getSnapshot(const std::string& conversationId) override;
  void insertMessageWithEvents(const MessageEntity& message, const std::vector<EventEntity>& events) override;
  platform::Flow<std::vector<EventEntity>> observeEvents(const std::string& conversationId) override;
  platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string& conversationId) override;
  platform::Flow<MessageSnapshot> observeSnapshot(const std::string& conversationId) override;
  void replaceEvents(const std::string& messageId, const std::vector<EventEntity>& events) override;

 private:
  EventEntity encryptRow(const EventEntity& row);
  std::vector<EventEntity> encryptRows(const std::vector<EventEntity>& rows);
  EventEntity decryptRow(const EventEntity& row);
  std::vector<EventEntity> decryptRows(const std::vector<EventEntity>& rows);
  // The same for rows read for the caller alone: each is opened in place, nothing copied.
  std::vector<EventEntity> decryptRows(std::vector<EventEntity>&& rows);
  void openInPlace(EventEntity& row);
  std::optional<SearchableTextEvent> searchableText(const SearchableEventRow& row);

  RawSyncDao& raw_;
  DomainWriteDao& writer_;
  std::shared_ptr<encryption::ContentCipher> cipher_;
  UnreadableRowReports reports_;
  const platform::WallClock& clock_;
};

}  // namespace vorla::persistence
