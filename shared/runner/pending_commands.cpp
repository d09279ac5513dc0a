#include "shared/runner/pending_commands.hpp"

#include "platform/core/values.hpp"

namespace vorla::runner {

namespace {

// The journal's own configuration: undefined keys refused. No closed family is stored.
const WireConfig& storedCommands() {
  static const WireConfig config{"type", UndefinedKeys::Reject};
  return config;
}

}  // namespace

Json encodeRunnerPendingAction(RunnerPendingAction action) {
  return std::string(boost::describe::enum_to_string(action, ""));
}

RunnerPendingAction decodeRunnerPendingAction(const Json& value) {
  std::string name = readText(value, "action");
  RunnerPendingAction action{};
  if (!boost::describe::enum_from_string(name.c_str(), action)) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown RunnerPendingAction '" + name + "'");
  }
  return action;
}

Json encodeRunnerPendingCommand(const RunnerPendingCommand& command) {
  Json out = Json::object();
  out["action"] = encodeRunnerPendingAction(command.action);
  out["conversationId"] = command.conversationId;
  out["commandId"] = command.commandId;
  if (command.expectedRevision != 0) out["expectedRevision"] = command.expectedRevision;
  if (command.text) out["text"] = *command.text;
  if (command.turnId) out["turnId"] = *command.turnId;
  if (command.draftSha256) out["draftSha256"] = *command.draftSha256;
  if (command.attachmentCount != 0) out["attachmentCount"] = command.attachmentCount;
  if (command.savedAtMs) out["savedAtMs"] = *command.savedAtMs;
  return out;
}

RunnerPendingCommand decodeRunnerPendingCommand(const Json& value) {
  ObjectReader r(value, storedCommands(), "RunnerPendingCommand");
  RunnerPendingCommand out;
  if (const Json* action = r.required("action")) out.action = decodeRunnerPendingAction(*action);
  out.conversationId = r.text("conversationId");
  out.commandId = r.text("commandId");
  if (const Json* v = r.defaulted("expectedRevision")) out.expectedRevision = readInt64(*v, "expectedRevision");
  out.text = r.optionalText("text");
  out.turnId = r.optionalText("turnId");
  out.draftSha256 = r.optionalText("draftSha256");
  if (const Json* v = r.defaulted("attachmentCount")) out.attachmentCount = readInt32(*v, "attachmentCount");
  out.savedAtMs = r.optionalInt64("savedAtMs");
  r.finish();
  return out;
}

std::string storedRunnerPendingCommand(const RunnerPendingCommand& command) {
  return compactJson(encodeRunnerPendingCommand(command));
}

RunnerPendingCommand parseStoredRunnerPendingCommand(std::string_view text) {
  return decodeRunnerPendingCommand(parseWireJson(text));
}

std::string RunnerCommandCreated::toText() const {
  return "Created(conversationId=" + conversationId + ", revision=" + std::to_string(revision) + ")";
}

std::string RunnerCommandMutated::toText() const { return "Mutated(receipt=" + platform::toText(receipt) + ")"; }

RunnerMoveReply decodeRunnerMoveReply(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerMoveReply");
  RunnerMoveReply out;
  out.turnId = r.text("turn_id");
  out.draftSha256 = r.text("draft_sha256");
  r.finish();
  return out;
}

Json encodeRunnerMoveReply(const RunnerMoveReply& reply) {
  Json out = Json::object();
  out["turn_id"] = reply.turnId;
  out["draft_sha256"] = reply.draftSha256;
  return out;
}

}  // namespace vorla::runner
