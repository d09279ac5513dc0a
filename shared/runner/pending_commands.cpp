/*
 * Turns journaled commands into compact JSON text and back, and prints command outcomes. Writing
 * and reading share one configuration, and the action goes through its own codec as an enumerator
 * name.
 */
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

// The enumerator's name is the stored text (SUBMIT gives "SUBMIT"), so renaming one makes entries
// already in a journal unreadable.
Json WireCodec<RunnerPendingAction>::encode(RunnerPendingAction action, const WireConfig&) {
  return std::string(boost::describe::enum_to_string(action, ""));
}

RunnerPendingAction WireCodec<RunnerPendingAction>::decode(const Json& json, const WireConfig&, std::string_view,
                                                           std::string_view) {
  std::string name = readText(json, "action");
  RunnerPendingAction action{};
  // Case matters: "submit" does not match SUBMIT and ends in the failure below.
  if (!boost::describe::enum_from_string(name.c_str(), action)) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown RunnerPendingAction '" + name + "'");
  }
  return action;
}

std::string storedRunnerPendingCommand(const RunnerPendingCommand& command) {
  return compactJson(encodeWire(command, storedCommands()));
}

RunnerPendingCommand parseStoredRunnerPendingCommand(std::string_view text) {
  // Parsing the text comes first, then mapping to the record; either step may throw.
  return decodeWire<RunnerPendingCommand>(parseWireJson(text), storedCommands());
}

std::string RunnerCommandCreated::toText() const {
  // For example "Created(conversationId=c1, revision=3)".
  return "Created(conversationId=" + conversationId + ", revision=" + std::to_string(revision) + ")";
}

std::string RunnerCommandMutated::toText() const { return "Mutated(receipt=" + platform::toText(receipt) + ")"; }

}  // namespace vorla::runner
