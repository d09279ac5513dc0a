#pragma once
// The backend's device directory of an account (procedure "devices_list"): an object with
// "authority_revision", the revision a device removal names as expected, and "devices", an
// array of objects with "key_id" and "state".

#include <memory>
#include <string>

#include "platform/json/json.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class DeviceDirectoryReads {
 public:
  explicit DeviceDirectoryReads(std::shared_ptr<services::IAccountRpc> rpc) : rpc_(std::move(rpc)) {}
  static DeviceDirectoryReads over(std::shared_ptr<services::IAccountRpc> rpc) { return DeviceDirectoryReads(std::move(rpc)); }

  // Blocks. The reply as it came; one that is not a JSON object is the JSON layer's WrongType.
  platform::OrderedJson directory(const std::string& accountId) const;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
};

}  // namespace vorla::family
