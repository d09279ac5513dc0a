#pragma once
// Reads of a space's key status from the server ("space_status"), over whichever transport
// the caller holds. Stateless beyond the two calls fixed at construction.

#include <functional>
#include <memory>
#include <string>

#include "platform/json/json.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class SpaceKeyReads {
 public:
  // Blocks; runs one server procedure for the account with the parameter object.
  using Call = std::function<platform::OrderedJson(const std::string& accountId, const platform::OrderedJson& parameters)>;

  SpaceKeyReads(Call statusCall, Call envelopeCall);

  // Over the account-bound procedure client: "space_status" and "envelope_get".
  static SpaceKeyReads over(std::shared_ptr<services::IAccountRpc> rpc);

  // Blocks. The space status object, from {"p_space_id": spaceId}; a reply that is not a JSON
  // object is the JSON layer's WrongType error.
  platform::OrderedJson status(const std::string& accountId, const std::string& spaceId) const;

 private:
  Call statusCall_;
  Call envelopeCall_;
};

}  // namespace vorla::family
