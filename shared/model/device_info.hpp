#pragma once
// How the platform layer describes the device the app runs on.

#include <boost/describe.hpp>

#include <string>

namespace vorla::model {

struct DeviceInfo {
  // The operating system's name ("Linux" on this platform).
  std::string platform;
  std::string osVersion;
  // The model ("PC" on this platform: no hardware model is read).
  std::string deviceModel;

  bool operator==(const DeviceInfo&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeviceInfo, (), (platform, osVersion, deviceModel))

}  // namespace vorla::model
