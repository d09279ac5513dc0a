#include "shared/space/space_record_backend.hpp"

#include <utility>

namespace vorla::space {

namespace {

using platform::OrderedJson;

OrderedJson textOrNull(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(); }

OrderedJson textArray(const std::vector<std::string>& texts) {
  OrderedJson array = OrderedJson::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace

SupabaseSpaceRecordBackend::SupabaseSpaceRecordBackend(std::shared_ptr<services::IAccountRpc> rpc)
    : rpc_(std::move(rpc)), json_(model::codec::JsonConfig{.ignoreUnknownKeys = true}) {}

ConversationOpenResponse SupabaseSpaceRecordBackend::conversationOpen(
    const std::string& accountId, const std::string& conversationId,
    const std::optional<std::vector<std::string>>& messageIds, const std::optional<std::string>& privateObjectId) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_conversation_id"] = conversationId;
  parameters["p_message_ids"] = messageIds ? textArray(*messageIds) : OrderedJson();
  parameters["p_private_object_id"] = textOrNull(privateObjectId);
  return json_.decodeFromJson<ConversationOpenResponse>(rpc_->call(accountId, "conversation_open", parameters));
}

ConversationRevisionPage SupabaseSpaceRecordBackend::conversationRevisions(const std::string& accountId,
                                                                           const std::string& spaceId,
                                                                           const std::optional<std::string>& after,
                                                                           std::int32_t limit) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  parameters["p_after_object_id"] = textOrNull(after);
  parameters["p_limit"] = limit;
  return json_.decodeFromJson<ConversationRevisionPage>(rpc_->call(accountId, "conversation_revisions", parameters));
}

SpaceRecordDirectory SupabaseSpaceRecordBackend::directory(const std::string& accountId,
                                                           const SpaceRecordDirectoryQuery& query) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = query.spaceId;
  parameters["p_kind"] = encryption::wireValue(query.kind);
  parameters["p_parent_id"] = textOrNull(query.parentId);
  parameters["p_after_object_id"] = textOrNull(query.after);
  parameters["p_limit"] = query.limit;
  return json_.decodeFromJson<SpaceRecordDirectory>(rpc_->call(accountId, "record_list", parameters));
}

std::optional<DeviceSpaceEnvelope> SupabaseSpaceRecordBackend::envelope(const std::string& accountId,
                                                                        const std::string& spaceId,
                                                                        std::int64_t epoch) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  parameters["p_epoch"] = epoch;
  const OrderedJson reply = rpc_->call(accountId, "envelope_get", parameters);
  if (reply.is_null()) return std::nullopt;
  return json_.decodeFromJson<DeviceSpaceEnvelope>(reply);
}

std::optional<EncryptedSpaceRecord> SupabaseSpaceRecordBackend::record(const std::string& accountId,
                                                                       const std::string& spaceId,
                                                                       const std::string& objectId) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  parameters["p_object_id"] = objectId;
  const OrderedJson reply = rpc_->call(accountId, "record_get", parameters);
  if (reply.is_null()) return std::nullopt;
  return json_.decodeFromJson<EncryptedSpaceRecord>(reply);
}

SpaceRecordBatch SupabaseSpaceRecordBackend::recordsByIds(const std::string& accountId, const std::string& spaceId,
                                                          SpaceRecordKind kind,
                                                          const std::vector<std::string>& objectIds) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  parameters["p_kind"] = encryption::wireValue(kind);
  parameters["p_object_ids"] = textArray(objectIds);
  return json_.decodeFromJson<SpaceRecordBatch>(rpc_->call(accountId, "records_by_ids", parameters));
}

}  // namespace vorla::space
