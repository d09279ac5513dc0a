/*
 * Turns a request to e-mail an invitation into one call on the runner and translates the runner's
 * status into the family's own result. The first send obtains that call through runner_ and keeps
 * it in call_ under the mutex; later sends reuse it. The call itself runs outside the lock,
 * because runnerCall hands back a copy.
 */
#include "shared/family/invitations/host_invitation_email.hpp"

#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

HostInvitationEmail::HostInvitationEmail(Available available, Runner runner)
    : available_(std::move(available)), runner_(std::move(runner)) {}

HostInvitationEmail::Runner HostInvitationEmail::overClient(std::function<std::shared_ptr<runner::RunnerClient>()> client) {
  return [client = std::move(client)]() -> InviteEmail {
    // Runs once per Runner invocation; the returned call holds the shared pointer, so the client
    // lives as long as the call does.
    std::shared_ptr<runner::RunnerClient> runner = client();
    if (!runner) throw platform::IllegalStateError("Required value was null.");
    return [runner](const std::string& invitationId, const platform::Bytes& secret, const std::string& recipientEmail) {
      return runner->inviteEmail(invitationId, secret, recipientEmail);
    };
  };
}

bool HostInvitationEmail::available(const std::string& accountId) { return available_(accountId); }

HostInvitationEmail::InviteEmail HostInvitationEmail::runnerCall() {
  std::lock_guard lock(mutex_);
  // If runner_ throws, call_ stays empty and the next send tries again.
  if (!call_) call_ = runner_();
  return call_;
}

InviteEmailResult HostInvitationEmail::resultOf(runner::RunnerInviteEmailStatus status) {
  using S = runner::RunnerInviteEmailStatus;
  switch (status) {
    case S::SENT: return InviteEmailResult::SENT;
    case S::ALREADY_SENT: return InviteEmailResult::ALREADY_SENT;
    case S::NOT_INVITER: return InviteEmailResult::NOT_INVITER;
    case S::CLOSED: return InviteEmailResult::CLOSED;
    case S::RATE_LIMITED: return InviteEmailResult::RATE_LIMITED;
    case S::MISMATCH: return InviteEmailResult::MISMATCH;
    case S::UNAVAILABLE: return InviteEmailResult::UNAVAILABLE;
  }
  // Reached only by a value outside the cases above, since each of them returns.
  return InviteEmailResult::FAILED;
}

InviteEmailResult HostInvitationEmail::send(const std::string&, const std::string& invitationId,
                                            const platform::Bytes& secret, const std::string& recipientEmail) {
  try {
    return resultOf(runnerCall()(invitationId, secret, recipientEmail));
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return InviteEmailResult::FAILED;
  }
}

}  // namespace vorla::family
