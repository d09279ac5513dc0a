#pragma once
// The invitation e-mail sent by the family host: the inviter's device asks the family runner,
// over the sealed runner channel, to e-mail the link. Whether this device can ask at all is a
// check the wiring supplies (a saved runner connection for the account).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shared/family/invitations/invitation_values.hpp"
#include "shared/runner/runner_reply.hpp"

namespace vorla::runner {
class RunnerClient;
}  // namespace vorla::runner

namespace vorla::family {

class HostInvitationEmail final : public IInvitationEmailSender {
 public:
  using Available = std::function<bool(const std::string& accountId)>;
  // Asks the host; the wiring passes the runner client's inviteEmail.
  using InviteEmail = std::function<runner::RunnerInviteEmailStatus(
      const std::string& invitationId, const platform::Bytes& secret, const std::string& recipientEmail)>;
  // Obtains the way to the host, on the first send.
  using Runner = std::function<InviteEmail()>;

  HostInvitationEmail(Available available, Runner runner);
  // The runner client obtained from `client` on first use and kept.
  static Runner overClient(std::function<std::shared_ptr<runner::RunnerClient>()> client);

  bool available(const std::string& accountId) override;
  // The host's answer; FAILED for any failure but cancellation, which passes through.
  InviteEmailResult send(const std::string& accountId, const std::string& invitationId, const platform::Bytes& secret,
                         const std::string& recipientEmail) override;

  static InviteEmailResult resultOf(runner::RunnerInviteEmailStatus status);

 private:
  InviteEmail runnerCall();

  Available available_;
  Runner runner_;
  std::mutex mutex_;
  InviteEmail call_;
};

}  // namespace vorla::family
