#include "shared/runner/progress_records.hpp"

namespace vorla::runner {

std::optional<RunnerProgressCursor> RunnerProgressCompletion::cursor() const {
  if (!attemptId) return std::nullopt;
  if (!finalSequence) throw platform::IllegalArgumentError("Required value was null.");
  return RunnerProgressCursor{*attemptId, *finalSequence};
}

RunnerProgressPreview decodeRunnerProgressPreview(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerProgressPreview");
  RunnerProgressPreview out;
  out.attemptId = r.text("attempt_id");
  out.sequence = r.int64("sequence");
  out.eventsJson = r.text("events_json");
  out.base = r.optionalInt64("base");
  r.finish();
  return out;
}

Json encodeRunnerProgressPreview(const RunnerProgressPreview& preview) {
  Json out = Json::object();
  out["attempt_id"] = preview.attemptId;
  out["sequence"] = preview.sequence;
  out["events_json"] = preview.eventsJson;
  if (preview.base) out["base"] = *preview.base;
  return out;
}

RunnerProgressCompletion decodeRunnerProgressCompletion(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerProgressCompletion");
  RunnerProgressCompletion out;
  out.attemptId = r.optionalText("attempt_id");
  out.finalSequence = r.optionalInt64("final_sequence");
  out.replyTextSha256 = r.text("reply_text_sha256");
  out.conversationRevision = r.int64("conversation_revision");
  out.messageCount = r.int32("message_count");
  out.userCreatedAtMs = r.int64("user_created_at_ms");
  out.replyCreatedAtMs = r.int64("reply_created_at_ms");
  out.title = r.optionalText("title");
  out.rootRecordRevision = r.optionalInt64("root_record_revision");
  r.finish();
  return out;
}

Json encodeRunnerProgressCompletion(const RunnerProgressCompletion& completion) {
  Json out = Json::object();
  if (completion.attemptId) out["attempt_id"] = *completion.attemptId;
  if (completion.finalSequence) out["final_sequence"] = *completion.finalSequence;
  out["reply_text_sha256"] = completion.replyTextSha256;
  out["conversation_revision"] = completion.conversationRevision;
  out["message_count"] = completion.messageCount;
  out["user_created_at_ms"] = completion.userCreatedAtMs;
  out["reply_created_at_ms"] = completion.replyCreatedAtMs;
  if (completion.title) out["title"] = *completion.title;
  if (completion.rootRecordRevision) out["root_record_revision"] = *completion.rootRecordRevision;
  return out;
}

}  // namespace vorla::runner
