/*
 * Reads and writes a command receipt as a JSON object with the same four keys both ways.
 */
#include "shared/runner/receipts.hpp"

namespace vorla::runner {

RunnerCommandReceipt decodeRunnerCommandReceipt(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerCommandReceipt");
  RunnerCommandReceipt out;
  out.commandId = r.text("command_id");
  out.turnId = r.text("turn_id");
  out.revision = r.int64("revision");
  out.status = r.record("status", decodeWire<RunnerTurnStatus>);
  r.finish();
  return out;
}

// These key names are repeated in the decoder and in jsonSchema, so a rename has to reach all
// three.
Json encodeRunnerCommandReceipt(const RunnerCommandReceipt& receipt) {
  Json out = Json::object();
  out["command_id"] = receipt.commandId;
  out["turn_id"] = receipt.turnId;
  out["revision"] = receipt.revision;
  out["status"] = encodeWire(receipt.status);
  return out;
}

}  // namespace vorla::runner
