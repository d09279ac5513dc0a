#pragma once
// The runner's requests for a tool that only the device can run.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <string_view>

#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

enum class RunnerDeviceTool { GET_LOCATION };
BOOST_DESCRIBE_ENUM(RunnerDeviceTool, GET_LOCATION)
std::string_view wire(RunnerDeviceTool tool);
std::optional<RunnerDeviceTool> deviceToolOfWire(std::string_view text);
// The tool's JSON form is its wire word; any other value fails.
// The tool's wire name; any other text fails "Unknown RunnerDeviceTool '…'".
template <>
struct WireCodec<RunnerDeviceTool> {
  static Json encode(RunnerDeviceTool tool, const WireConfig& config);
  static RunnerDeviceTool decode(const Json& json, const WireConfig& config, std::string_view key,
                                 std::string_view serialName);
};

struct RunnerDeviceRequest {
  std::string id;
  RunnerDeviceTool tool = RunnerDeviceTool::GET_LOCATION;

  bool operator==(const RunnerDeviceRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerDeviceRequest, (), (id, tool))

inline constexpr auto jsonSchema(std::type_identity<RunnerDeviceRequest>) {
  using namespace model::codec;
  using R = RunnerDeviceRequest;
  return recordSchema<R>("RunnerDeviceRequest", requiredField("id", &R::id), requiredField("tool", &R::tool));
}

}  // namespace vorla::runner
