/*
 * Converts the conversation records to JSON and back, with one decoder and one encoder for each. A
 * decoder reads its keys through an ObjectReader and calls finish() after the last one, handing
 * nested rows, turns and messages to their own decoders. An encoder writes the required keys
 * unconditionally and an optional key only when its value is set. Key names are spelled out on
 * both sides and again in the header's schemas, so a renamed or added field has to change in all
 * three places.
 */
#include "shared/runner/conversation_pages.hpp"

namespace vorla::runner {

// Also passed by name to optionalRecord and list below, so its parameters have to stay in the form
// those calls expect.
RunnerTurnSummary decodeRunnerTurnSummary(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerTurnSummary");
  // Braced initialisers run from left to right and fill the members in declaration order. Id and
  // author id are both text, so reordering them in the struct would swap them here without a
  // compile error.
  RunnerTurnSummary out{r.text("id"), r.text("author_id"), r.record("status", decodeWire<RunnerTurnStatus>),
                        r.int64("revision")};
  r.finish();
  return out;
}

Json encodeRunnerTurnSummary(const RunnerTurnSummary& summary) {
  Json out = Json::object();
  out["id"] = summary.id;
  out["author_id"] = summary.authorId;
  out["status"] = encodeWire(summary.status);
  out["revision"] = summary.revision;
  return out;
}

RunnerConversationSummary decodeRunnerConversationSummary(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerConversationSummary");
  RunnerConversationSummary out;
  out.conversationId = r.text("conversation_id");
  out.audience = r.record("audience", decodeWire<RunnerAudience>);
  out.revision = r.int64("revision");
  out.preview = r.text("preview");
  out.latestTurn = r.optionalRecord("latest_turn", decodeRunnerTurnSummary);
  out.createdAtMs = r.optionalInt64("created_at_ms");
  out.lastActivityAtMs = r.optionalInt64("last_activity_at_ms");
  out.title = r.optionalText("title");
  r.finish();
  return out;
}

// The configuration is needed only for the audience; the nested turn summary is written without
// it.
Json encodeRunnerConversationSummary(const RunnerConversationSummary& summary, const WireConfig& config) {
  Json out = Json::object();
  out["conversation_id"] = summary.conversationId;
  out["audience"] = encodeWire(summary.audience, config);
  out["revision"] = summary.revision;
  out["preview"] = summary.preview;
  // These tests ask whether a value is present, not whether it is zero or empty: a creation time
  // of 0 is written as 0 and an empty title as "", while an unset one leaves no key at all.
  if (summary.latestTurn) out["latest_turn"] = encodeRunnerTurnSummary(*summary.latestTurn);
  if (summary.createdAtMs) out["created_at_ms"] = *summary.createdAtMs;
  if (summary.lastActivityAtMs) out["last_activity_at_ms"] = *summary.lastActivityAtMs;
  if (summary.title) out["title"] = *summary.title;
  return out;
}

RunnerConversationPage decodeRunnerConversationPage(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerConversationPage");
  RunnerConversationPage out;
  out.conversations = r.list("conversations", decodeRunnerConversationSummary);
  out.nextAfter = r.optionalText("next_after");
  r.finish();
  return out;
}

Json encodeRunnerConversationPage(const RunnerConversationPage& page, const WireConfig& config) {
  Json out = Json::object();
  // Starts as an array so that a page without rows is written as [] and not as null.
  Json rows = Json::array();
  for (const auto& row : page.conversations) rows.push_back(encodeRunnerConversationSummary(row, config));
  out["conversations"] = std::move(rows);
  if (page.nextAfter) out["next_after"] = *page.nextAfter;
  return out;
}

RunnerSnapshot decodeRunnerSnapshot(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerSnapshot");
  RunnerSnapshot out;
  out.conversationId = r.text("conversation_id");
  out.audience = r.record("audience", decodeWire<RunnerAudience>);
  out.revision = r.int64("revision");
  // Both offsets are read as 32-bit numbers, unlike the revision and the times, to match the
  // members they fill. How they relate to each other, to "has_more" or to the number of messages
  // is not compared here.
  out.messageOffset = r.int32("message_offset");
  out.nextMessageOffset = r.int32("next_message_offset");
  out.hasMore = r.boolean("has_more");
  out.messages = r.list("messages", decodeWire<RunnerMessage>);
  out.turns = r.list("turns", decodeRunnerTurnSummary);
  out.createdAtMs = r.optionalInt64("created_at_ms");
  out.lastActivityAtMs = r.optionalInt64("last_activity_at_ms");
  r.finish();
  return out;
}

Json encodeRunnerSnapshot(const RunnerSnapshot& snapshot, const WireConfig& config) {
  Json out = Json::object();
  out["conversation_id"] = snapshot.conversationId;
  out["audience"] = encodeWire(snapshot.audience, config);
  out["revision"] = snapshot.revision;
  out["message_offset"] = snapshot.messageOffset;
  out["next_message_offset"] = snapshot.nextMessageOffset;
  out["has_more"] = snapshot.hasMore;
  Json messages = Json::array();
  // Messages keep the order they have in the snapshot, as do the turns below; nothing is sorted or
  // merged.
  for (const auto& m : snapshot.messages) messages.push_back(encodeWire(m));
  out["messages"] = std::move(messages);
  Json turns = Json::array();
  for (const auto& t : snapshot.turns) turns.push_back(encodeRunnerTurnSummary(t));
  out["turns"] = std::move(turns);
  if (snapshot.createdAtMs) out["created_at_ms"] = *snapshot.createdAtMs;
  if (snapshot.lastActivityAtMs) out["last_activity_at_ms"] = *snapshot.lastActivityAtMs;
  return out;
}

RunnerTurnView decodeRunnerTurnView(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerTurnView");
  RunnerTurnView out;
  out.id = r.text("id");
  out.authorId = r.text("author_id");
  out.status = r.record("status", decodeWire<RunnerTurnStatus>);
  out.revision = r.int64("revision");
  out.privateDraft = r.optionalText("private_draft");
  out.draftSha256 = r.optionalText("draft_sha256");
  // Taken as plain text and not parsed, so broken JSON inside it does not fail here but only where
  // somebody parses it.
  out.privateEventsJson = r.optionalText("private_events_json");
  r.finish();
  return out;
}

// Not a full round trip: a view with draftHeldBack true comes back from encoding and decoding with
// it false, and so no longer equals the original.
Json encodeRunnerTurnView(const RunnerTurnView& view) {
  Json out = Json::object();
  out["id"] = view.id;
  out["author_id"] = view.authorId;
  out["status"] = encodeWire(view.status);
  out["revision"] = view.revision;
  if (view.privateDraft) out["private_draft"] = *view.privateDraft;
  if (view.draftSha256) out["draft_sha256"] = *view.draftSha256;
  if (view.privateEventsJson) out["private_events_json"] = *view.privateEventsJson;
  return out;
}

}  // namespace vorla::runner
