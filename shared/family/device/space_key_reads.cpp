/*
 * Reads a space's key status and a device's envelope through two stored functions, so the
 * parameter objects are built in one place whatever the transport. Each over() overload binds both
 * functions to one client, by procedure name or by that client's own operation enum. status() and
 * envelope() then build the parameters, run the matching function on the caller's thread and
 * return its reply.
 */
#include "shared/family/device/space_key_reads.hpp"

#include <utility>

#include "platform/json/readers.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"

namespace vorla::family {

SpaceKeyReads::SpaceKeyReads(Call statusCall, Call envelopeCall)
    : statusCall_(std::move(statusCall)), envelopeCall_(std::move(envelopeCall)) {}

SpaceKeyReads SpaceKeyReads::over(std::shared_ptr<services::IAccountRpc> rpc) {
  // Both lambdas capture the shared pointer by value, so the client lives as long as this object
  // or a copy of it. The same holds for the other two overloads.
  return SpaceKeyReads(
      [rpc](const std::string& accountId, const platform::OrderedJson& parameters) {
        return rpc->call(accountId, "space_status", parameters);
      },
      [rpc](const std::string& accountId, const platform::OrderedJson& parameters) {
        return rpc->call(accountId, "envelope_get", parameters);
      });
}

SpaceKeyReads SpaceKeyReads::over(std::shared_ptr<IFamilySetupBackend> backend) {
  return SpaceKeyReads(
      [backend](const std::string& accountId, const platform::OrderedJson& parameters) {
        return backend->call(accountId, FamilySetupOperation::SPACE_STATUS, parameters);
      },
      [backend](const std::string& accountId, const platform::OrderedJson& parameters) {
        return backend->call(accountId, FamilySetupOperation::ENVELOPE, parameters);
      });
}

SpaceKeyReads SpaceKeyReads::over(std::shared_ptr<IFamilyRunnerBackend> backend) {
  return SpaceKeyReads(
      [backend](const std::string& accountId, const platform::OrderedJson& parameters) {
        return backend->call(accountId, FamilyRunnerOperation::SPACE_STATUS, parameters);
      },
      [backend](const std::string& accountId, const platform::OrderedJson& parameters) {
        return backend->call(accountId, FamilyRunnerOperation::ENVELOPE, parameters);
      });
}

platform::OrderedJson SpaceKeyReads::status(const std::string& accountId, const std::string& spaceId) const {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  platform::OrderedJson reply = statusCall_(accountId, parameters);
  // Rejects null, arrays and scalars here, so callers can look up fields at once. envelope() has
  // no such check because null is a valid answer there.
  platform::json_detail::requireObject(reply);
  return reply;
}

platform::OrderedJson SpaceKeyReads::envelope(const std::string& accountId, const std::string& spaceId,
                                              std::int64_t epoch) const {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  parameters["p_epoch"] = epoch;
  return envelopeCall_(accountId, parameters);
}

}  // namespace vorla::family
