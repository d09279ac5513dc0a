/*
 * Maps the device tool to its wire word and back, with both directions relying on wire so that the
 * word is spelled once.
 */
#include "shared/runner/device_request.hpp"

namespace vorla::runner {

// The argument is ignored because the enum has one value; a second tool needs its own word here
// and a comparison in deviceToolOfWire.
std::string_view wire(RunnerDeviceTool) { return "get_location"; }

std::optional<RunnerDeviceTool> deviceToolOfWire(std::string_view text) {
  if (text == wire(RunnerDeviceTool::GET_LOCATION)) return RunnerDeviceTool::GET_LOCATION;
  return std::nullopt;
}

RunnerDeviceTool WireCodec<RunnerDeviceTool>::decode(const Json& json, const WireConfig&, std::string_view,
                                                     std::string_view) {
  auto tool = deviceToolOfWire(readText(json, "tool"));
  if (!tool) failWire(platform::JsonErrorKind::WrongType, "Unknown RunnerDeviceTool '" + json.get<std::string>() + "'");
  return *tool;
}

Json WireCodec<RunnerDeviceTool>::encode(RunnerDeviceTool tool, const WireConfig&) { return std::string(wire(tool)); }

}  // namespace vorla::runner
