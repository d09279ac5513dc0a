#pragma once
// The invitee's join request to the family host: the server names the host of the invitation's
// family, the attested runner connection must present exactly that identity, and the request
// goes over the sealed runner channel as this device of the invitee. The server's identity is
// read strictly (a key outside the six fails).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/family/device/family_device_access.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/runner/runner_join_client.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class InviteeHostJoin final : public IInviteeHostJoin {
 public:
  // Blocks; the account's current backend access token, or none.
  using AccessToken = std::function<std::optional<std::string>(const std::string& accountId)>;
  // Blocks; sends "join" for the invitation over the session.
  using Join = std::function<runner::HostJoinReply(const runner::InviteeRunnerSession& session,
                                                   const std::string& invitationId)>;

  InviteeHostJoin(std::shared_ptr<services::IAccountRpc> rpc, std::shared_ptr<IFamilyDeviceAccess> devices,
                  std::shared_ptr<IFamilyRunnerConnection> connection, AccessToken accessToken, Join client);
  // The join over a runner join client.
  static Join over(std::shared_ptr<runner::RunnerJoinClient> client);

  // None without a host the invitee can reach (no enrolled host, no access token); "Runner
  // identity changed" when the attested host is not the one the server names; the reader's,
  // the server's and the channel's failures pass.
  std::optional<runner::HostJoinReply> ask(const std::string& accountId, const std::string& invitationId) override;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  AccessToken accessToken_;
  Join client_;
};

}  // namespace vorla::family
