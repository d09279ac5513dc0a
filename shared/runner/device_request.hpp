#pragma once
// The runner's requests for a tool that only the device can run.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

enum class RunnerDeviceTool { GET_LOCATION };
BOOST_DESCRIBE_ENUM(RunnerDeviceTool, GET_LOCATION)
std::string_view wire(RunnerDeviceTool tool);
std::optional<RunnerDeviceTool> deviceToolOfWire(std::string_view text);
// The tool's JSON form is its wire word; any other value fails.
RunnerDeviceTool decodeRunnerDeviceTool(const Json& value, const WireConfig& config);
Json encodeRunnerDeviceTool(RunnerDeviceTool tool);

struct RunnerDeviceRequest {
  std::string id;
  RunnerDeviceTool tool = RunnerDeviceTool::GET_LOCATION;

  bool operator==(const RunnerDeviceRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerDeviceRequest, (), (id, tool))

RunnerDeviceRequest decodeRunnerDeviceRequest(const Json& value, const WireConfig& config);
Json encodeRunnerDeviceRequest(const RunnerDeviceRequest& request);

}  // namespace vorla::runner
