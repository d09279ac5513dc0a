#include "shared/family/device/space_key_reads.hpp"

#include <utility>

#include "platform/json/readers.hpp"

namespace vorla::family {

SpaceKeyReads::SpaceKeyReads(Call statusCall, Call envelopeCall)
    : statusCall_(std::move(statusCall)), envelopeCall_(std::move(envelopeCall)) {}

SpaceKeyReads SpaceKeyReads::over(std::shared_ptr<services::IAccountRpc> rpc) {
  return SpaceKeyReads(
      [rpc](const std::string& accountId, const platform::OrderedJson& parameters) {
        return rpc->call(accountId, "space_status", parameters);
      },
      [rpc](const std::string& accountId, const platform::OrderedJson& parameters) {
        return rpc->call(accountId, "envelope_get", parameters);
      });
}

platform::OrderedJson SpaceKeyReads::status(const std::string& accountId, const std::string& spaceId) const {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  platform::OrderedJson reply = statusCall_(accountId, parameters);
  platform::json_detail::requireObject(reply);
  return reply;
}

}  // namespace vorla::family
