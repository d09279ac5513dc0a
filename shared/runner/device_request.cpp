#include "shared/runner/device_request.hpp"

namespace vorla::runner {

std::string_view wire(RunnerDeviceTool) { return "get_location"; }

std::optional<RunnerDeviceTool> deviceToolOfWire(std::string_view text) {
  if (text == wire(RunnerDeviceTool::GET_LOCATION)) return RunnerDeviceTool::GET_LOCATION;
  return std::nullopt;
}

RunnerDeviceTool decodeRunnerDeviceTool(const Json& value, const WireConfig&) {
  auto tool = deviceToolOfWire(readText(value, "tool"));
  if (!tool) failWire(platform::JsonErrorKind::WrongType, "Unknown RunnerDeviceTool '" + value.get<std::string>() + "'");
  return *tool;
}

Json encodeRunnerDeviceTool(RunnerDeviceTool tool) { return std::string(wire(tool)); }

RunnerDeviceRequest decodeRunnerDeviceRequest(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerDeviceRequest");
  RunnerDeviceRequest out;
  out.id = r.text("id");
  out.tool = r.record("tool", decodeRunnerDeviceTool);
  r.finish();
  return out;
}

Json encodeRunnerDeviceRequest(const RunnerDeviceRequest& request) {
  Json out = Json::object();
  out["id"] = request.id;
  out["tool"] = encodeRunnerDeviceTool(request.tool);
  return out;
}

}  // namespace vorla::runner
