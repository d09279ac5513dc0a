/*
 * Fetches an account's device directory with an empty parameter object and refuses a reply that is
 * not a JSON object.
 */
#include "shared/family/devices/device_directory_reads.hpp"

#include "platform/json/readers.hpp"

namespace vorla::family {

platform::OrderedJson DeviceDirectoryReads::directory(const std::string& accountId) const {
  platform::OrderedJson reply = rpc_->call(accountId, "devices_list", platform::OrderedJson::object());
  platform::json_detail::requireObject(reply);
  return reply;
}

}  // namespace vorla::family
