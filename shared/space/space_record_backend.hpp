#pragma once
// The read side of the backend's space-record procedures (schema "app_api"): listings,
// conversation revisions, one record, this device's envelope of a space key, the conversation
// opening and records by id. One procedure call per operation, nothing decrypted, paged,
// cached, caught or retried.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/codec/record_json.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/space/conversation_open.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

struct SpaceRecordDirectoryQuery {
  std::string spaceId;
  SpaceRecordKind kind = SpaceRecordKind::CONVERSATION;
  // Only records under this parent; none lists the kind's top-level records.
  std::optional<std::string> parentId;
  // List after this object id; none for the first page.
  std::optional<std::string> after;
  std::int32_t limit = 0;
};

// Every operation blocks, takes first the account on whose behalf the procedure runs, and
// returns the decoded reply or throws.
class ISpaceRecordBackend {
 public:
  virtual ~ISpaceRecordBackend() = default;

  virtual ConversationOpenResponse conversationOpen(const std::string& accountId, const std::string& conversationId,
                                                    const std::optional<std::vector<std::string>>& messageIds,
                                                    const std::optional<std::string>& privateObjectId) = 0;
  virtual ConversationRevisionPage conversationRevisions(const std::string& accountId, const std::string& spaceId,
                                                         const std::optional<std::string>& after,
                                                         std::int32_t limit) = 0;
  virtual SpaceRecordDirectory directory(const std::string& accountId, const SpaceRecordDirectoryQuery& query) = 0;
  // None when the backend answers null.
  virtual std::optional<DeviceSpaceEnvelope> envelope(const std::string& accountId, const std::string& spaceId,
                                                      std::int64_t epoch) = 0;
  // None when the backend answers null.
  virtual std::optional<EncryptedSpaceRecord> record(const std::string& accountId, const std::string& spaceId,
                                                     const std::string& objectId) = 0;
  virtual SpaceRecordBatch recordsByIds(const std::string& accountId, const std::string& spaceId,
                                        SpaceRecordKind kind, const std::vector<std::string>& objectIds) = 0;
};

// Over the account procedure client. Texts go out exactly as given, absent optionals as JSON
// null, kinds as their integer codes. Replies are read with unknown keys skipped; every
// declared key must be there and integers must be JSON integers. Stateless.
class SupabaseSpaceRecordBackend final : public ISpaceRecordBackend {
 public:
  explicit SupabaseSpaceRecordBackend(std::shared_ptr<services::IAccountRpc> rpc);

  ConversationOpenResponse conversationOpen(const std::string& accountId, const std::string& conversationId,
                                            const std::optional<std::vector<std::string>>& messageIds,
                                            const std::optional<std::string>& privateObjectId) override;
  ConversationRevisionPage conversationRevisions(const std::string& accountId, const std::string& spaceId,
                                                 const std::optional<std::string>& after,
                                                 std::int32_t limit) override;
  SpaceRecordDirectory directory(const std::string& accountId, const SpaceRecordDirectoryQuery& query) override;
  std::optional<DeviceSpaceEnvelope> envelope(const std::string& accountId, const std::string& spaceId,
                                              std::int64_t epoch) override;
  std::optional<EncryptedSpaceRecord> record(const std::string& accountId, const std::string& spaceId,
                                             const std::string& objectId) override;
  SpaceRecordBatch recordsByIds(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                                const std::vector<std::string>& objectIds) override;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
  model::codec::RecordJson json_;
};

}  // namespace vorla::space
