#include "shared/space/history_access.hpp"

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::space {

namespace {

const runner::WireConfig& wireConfigOf(const model::codec::JsonConfig& config) {
  return config.ignoreUnknownKeys ? runner::lenientReplies() : runner::exactReplies();
}

}  // namespace

ConversationHistoryAccess historyAccess(const model::AccountAccessState& state,
                                        const std::optional<std::string>& familyId) {
  const auto* ready = std::get_if<model::account_access::SpaceReady>(&state);
  if (ready == nullptr) throw platform::IllegalArgumentError("Unlock your account first");
  if (familyId && (!model::isInCanonicalForm(*familyId) || *familyId == ready->personalSpaceId)) {
    throw platform::IllegalArgumentError();
  }
  return ConversationHistoryAccess{ready->accountId, ready->personalSpaceId, familyId};
}

std::optional<ConversationHistoryPage> IConversationHistory::cachedPage(const ConversationHistoryAccess&,
                                                                        const std::string&,
                                                                        std::optional<std::int32_t>) {
  return std::nullopt;
}

std::optional<SavedContextWindow> IConversationHistory::contextWindow(const ConversationHistoryAccess&,
                                                                      const std::string&) {
  return std::nullopt;
}

void IConversationHistory::created(const ConversationHistoryPage&) {}

void IConversationHistory::record(const ConversationHistoryPage&) {}

ResponseFeedbackMap IConversationHistory::responseFeedback(const ConversationHistoryAccess&, const std::string&) {
  return {};
}

void IConversationHistory::saveContextWindow(const ConversationHistoryAccess&, const std::string&,
                                             const SavedContextWindow&) {}

void IConversationHistory::saveResponseFeedback(const ConversationHistoryAccess&, const std::string&,
                                                const ResponseFeedbackMap&) {
  throw platform::UnsupportedOperationError("Response feedback is not kept here");
}

std::optional<ConversationHistoryPage> IConversationHistory::takeCreated(const ConversationHistoryAccess&,
                                                                         const std::string&) {
  return std::nullopt;
}

model::codec::Json RunnerSnapshotCodec::encode(const runner::RunnerSnapshot& value,
                                               const model::codec::JsonConfig& config) {
  return runner::encodeWire(value, wireConfigOf(config));
}

runner::RunnerSnapshot RunnerSnapshotCodec::decode(const model::codec::Json& json,
                                                   const model::codec::JsonConfig& config) {
  return runner::decodeWire<runner::RunnerSnapshot>(json, wireConfigOf(config));
}

model::codec::Json NullableRunnerTurnViewCodec::encode(const std::optional<runner::RunnerTurnView>& value,
                                                       const model::codec::JsonConfig&) {
  return value ? runner::encodeWire(*value) : model::codec::Json(nullptr);
}

std::optional<runner::RunnerTurnView> NullableRunnerTurnViewCodec::decode(const model::codec::Json& json,
                                                                          const model::codec::JsonConfig& config) {
  if (json.is_null()) return std::nullopt;
  return runner::decodeWire<runner::RunnerTurnView>(json, wireConfigOf(config));
}

}  // namespace vorla::space
