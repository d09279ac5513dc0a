/*
 * Resolves the invitation's host through one RPC and then passes the request through gates in a
 * fixed order: host present, identity matched, access token present, device opened. Each gate ends
 * the request before the next step is taken, so no token is fetched for a host whose identity
 * differs. The injected client function does the sending.
 */
#include "shared/family/invitations/invitee_host_join.hpp"

#include "platform/bytes/hex.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::family {

InviteeHostJoin::InviteeHostJoin(std::shared_ptr<services::IAccountRpc> rpc, std::shared_ptr<IFamilyDeviceAccess> devices,
                                 std::shared_ptr<IFamilyRunnerConnection> connection, AccessToken accessToken,
                                 Join client)
    : rpc_(std::move(rpc)),
      devices_(std::move(devices)),
      connection_(std::move(connection)),
      accessToken_(std::move(accessToken)),
      client_(std::move(client)) {}

// The returned function shares ownership of the client, so the client lives as long as any copy of
// that function.
InviteeHostJoin::Join InviteeHostJoin::over(std::shared_ptr<runner::RunnerJoinClient> client) {
  return [client = std::move(client)](const runner::InviteeRunnerSession& session, const std::string& invitationId) {
    return client->join(session, invitationId);
  };
}

std::optional<runner::HostJoinReply> InviteeHostJoin::ask(const std::string& accountId, const std::string& invitationId) {
  const platform::OrderedJson reply =
      rpc_->call(accountId, "invitation_host", platform::OrderedJson{{"p_invitation_id", invitationId}});
  platform::json_detail::requireObject(reply);
  const platform::OrderedJson* enrollment = platform::json_detail::findMember(reply, "enrollment_id");
  // Checked before the strict decode: an absent or null id gives none instead of reaching the
  // decoder.
  if (enrollment == nullptr || enrollment->is_null()) return std::nullopt;
  // The strict reader: unknown keys fail.
  const model::codec::JsonConfig strict{};
  const FamilyRunnerIdentity identity = model::codec::ValueCodec<FamilyRunnerIdentity>::decode(reply, strict);
  const std::optional<FamilyRunnerIdentity> verified = connection_->identity(identity.familyId, identity.generation);
  // An identity the connection does not give counts as a mismatch too, and fails rather than
  // returning none.
  if (!verified || !(*verified == identity)) throw platform::IllegalStateError("Runner identity changed");
  std::optional<std::string> token = accessToken_(accountId);
  if (!token) return std::nullopt;
  const std::string& endpoint = connection_->endpoint();
  return devices_->withDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    // Built inside the callback because the key id and seed come from the device handed to it.
    const runner::InviteeRunnerSession session(endpoint, accountId, identity.enrollmentId, identity.generation,
                                               platform::fromHex(identity.encryptionPublicKey), device.keyId,
                                               device.seed, *token);
    return client_(session, invitationId);
  });
}

}  // namespace vorla::family
