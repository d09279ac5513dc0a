#pragma once
// Asks the family's runner to admit a device that accepted a family invitation: one "join"
// command, end-to-end encrypted and sealed for the attested host; the answer is joined, or a
// reason to wait.

#include <boost/describe.hpp>

#include <memory>
#include <string>
#include <variant>

#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/runner_transports.hpp"
#include "shared/runner/sealed_exchange.hpp"

namespace vorla::runner {

// What the invitee knows of the family's runner and of itself. Compared by identity (hold it
// as std::shared_ptr<const InviteeRunnerSession>); prints "InviteeRunnerSession(REDACTED)".
struct InviteeRunnerSession {
  using IsSecret = void;

  std::string endpoint;
  std::string accountId;
  std::string enrollmentId;
  std::int64_t generation = 0;
  platform::Bytes runnerPublicKey;
  std::string deviceKeyId;
  platform::Bytes deviceSeed;
  std::string accessToken;

  InviteeRunnerSession(std::string endpoint, std::string accountId, std::string enrollmentId, std::int64_t generation,
                       platform::Bytes runnerPublicKey, std::string deviceKeyId, platform::Bytes deviceSeed,
                       std::string accessToken)
      : endpoint(std::move(endpoint)),
        accountId(std::move(accountId)),
        enrollmentId(std::move(enrollmentId)),
        generation(generation),
        runnerPublicKey(std::move(runnerPublicKey)),
        deviceKeyId(std::move(deviceKeyId)),
        deviceSeed(std::move(deviceSeed)),
        accessToken(std::move(accessToken)) {}
  InviteeRunnerSession(const InviteeRunnerSession&) = delete;
  InviteeRunnerSession& operator=(const InviteeRunnerSession&) = delete;
};

enum class HostJoinWait {
  INVITATION_UNAVAILABLE,
  INVITEE_UNVERIFIED,
  INVITATION_EXPIRED,
  FAMILY_NOT_READY,
  FAMILY_CHANGED,
  UNAVAILABLE,
};
BOOST_DESCRIBE_ENUM(HostJoinWait, INVITATION_UNAVAILABLE, INVITEE_UNVERIFIED, INVITATION_EXPIRED, FAMILY_NOT_READY,
                    FAMILY_CHANGED, UNAVAILABLE)
std::string_view code(HostJoinWait wait);

namespace host_join {
struct Joined {
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), ())
struct Waiting {
  HostJoinWait reason = HostJoinWait::UNAVAILABLE;
  bool operator==(const Waiting&) const = default;
};
BOOST_DESCRIBE_STRUCT(Waiting, (), (reason))
}  // namespace host_join

using HostJoinReply = std::variant<host_join::Joined, host_join::Waiting>;

class RunnerJoinClient {
 public:
  RunnerJoinClient(std::shared_ptr<IRunnerJoinTransport> transport, std::shared_ptr<encryption::ICryptoBox> crypto);

  // IllegalArgumentError "Failed requirement." for a bad session or invitation id before
  // anything is sent; PROTOCOL for a reply that breaks a rule; transport failures pass.
  HostJoinReply join(const InviteeRunnerSession& session, const std::string& invitationId);

  void setReleaseObserverForTests(SealedRunnerExchange::ReleaseObserver observer) {
    exchange_.setReleaseObserverForTests(std::move(observer));
  }

 private:
  std::shared_ptr<IRunnerJoinTransport> transport_;
  SealedRunnerExchange exchange_;
};

}  // namespace vorla::runner
