#pragma once
// Reads of a space's key status ("space_status") and of this device's envelope of one epoch
// ("envelope_get") from the server, over whichever transport the caller holds. Stateless
// beyond the two calls fixed at construction.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/json/json.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class IFamilySetupBackend;
class IFamilyRunnerBackend;

class SpaceKeyReads {
 public:
  // Blocks; runs one server procedure for the account with the parameter object.
  using Call = std::function<platform::OrderedJson(const std::string& accountId, const platform::OrderedJson& parameters)>;

  SpaceKeyReads(Call statusCall, Call envelopeCall);

  // Over the account-bound procedure client: "space_status" and "envelope_get".
  static SpaceKeyReads over(std::shared_ptr<services::IAccountRpc> rpc);
  // Over the family procedures' door: SPACE_STATUS and ENVELOPE.
  static SpaceKeyReads over(std::shared_ptr<IFamilySetupBackend> backend);
  // Over the runner procedures' door: SPACE_STATUS and ENVELOPE.
  static SpaceKeyReads over(std::shared_ptr<IFamilyRunnerBackend> backend);

  // Blocks. The space status object, from {"p_space_id": spaceId}; a reply that is not a JSON
  // object is the JSON layer's WrongType error.
  platform::OrderedJson status(const std::string& accountId, const std::string& spaceId) const;
  // Blocks. This device's envelope of the epoch as the server gave it: JSON null when it holds
  // none, else an object; the reply is not examined.
  platform::OrderedJson envelope(const std::string& accountId, const std::string& spaceId, std::int64_t epoch) const;

 private:
  Call statusCall_;
  Call envelopeCall_;
};

}  // namespace vorla::family
