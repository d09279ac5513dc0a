#pragma once
// What the family invitation code shares: the policy constants, the closed sets of outcomes,
// the subsystem's error, the values the inviter's and the invitee's operations return, and the
// two repository interfaces with the e-mail sender and host join the repository depends on.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/state_stream.hpp"
#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/family/invitations/invitations_state.hpp"
#include "shared/runner/runner_join_client.hpp"

namespace vorla::family {

struct InvitationPolicy {
  static constexpr std::int64_t LIFETIME_MS = 604'800'000;
  static constexpr std::int64_t EXPIRED_VISIBLE_MS = 86'400'000;
  static constexpr std::int64_t ENDED_REMEMBERED_MS = 691'200'000;
  static constexpr bool KEEPS_LINK_FOR_SHARING_AGAIN = true;
};

enum class InviteAvailability { AVAILABLE, PAUSED, NOT_IN_FAMILY, HELD };
BOOST_DESCRIBE_ENUM(InviteAvailability, AVAILABLE, PAUSED, NOT_IN_FAMILY, HELD)

enum class InvitationFailure {
  INVALID_LINK,
  UNAVAILABLE,
  ALREADY_IN_FAMILY,
  ACCOUNT_UNVERIFIED,
  PAUSED,
  INVALID_EMAIL,
  PERSONAL_SPACE_BUSY,
  FAMILY_FULL,
  ALREADY_INVITED,  // an open or accepted invitation of the family is for the same address
  OWN_ADDRESS,      // the address is the inviter's own
  ALREADY_MEMBER,   // someone who joined through an invitation for the address is a member now
};
BOOST_DESCRIBE_ENUM(InvitationFailure, INVALID_LINK, UNAVAILABLE, ALREADY_IN_FAMILY, ACCOUNT_UNVERIFIED, PAUSED,
                    INVALID_EMAIL, PERSONAL_SPACE_BUSY, FAMILY_FULL, ALREADY_INVITED, OWN_ADDRESS, ALREADY_MEMBER)

enum class InviteEmailResult { SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH, UNAVAILABLE, FAILED };
BOOST_DESCRIBE_ENUM(InviteEmailResult, SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH, UNAVAILABLE,
                    FAILED)

std::string_view nameOf(InvitationFailure failure);

// "Invitation failed: " and the failure's name.
class InvitationException : public platform::IllegalStateError {
 public:
  explicit InvitationException(InvitationFailure failure)
      : IllegalStateError("Invitation failed: " + std::string(nameOf(failure))), failure_(failure) {}
  InvitationFailure failure() const noexcept { return failure_; }

 private:
  InvitationFailure failure_;
};

// The result of create. The link carries the secret: the text form never shows it.
struct CreatedInvitation {
  std::string invitationId;
  std::string email;
  std::string link;

  bool operator==(const CreatedInvitation&) const = default;
  std::string toText() const { return "CreatedInvitation(REDACTED)"; }
};

struct InvitationPreview {
  std::string invitationId;
  std::string familyId;
  std::optional<std::string> inviterName;
  std::string expiresAt;

  bool operator==(const InvitationPreview&) const = default;
};
BOOST_DESCRIBE_STRUCT(InvitationPreview, (), (invitationId, familyId, inviterName, expiresAt))

namespace invitation_wait {
struct Waiting {
  std::optional<std::string> inviterName;
  bool hosted = false;
  bool operator==(const Waiting&) const = default;
};
BOOST_DESCRIBE_STRUCT(Waiting, (), (inviterName, hosted))
struct Joined {
  std::optional<std::string> inviterName;
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), (inviterName))
struct Unavailable {
  bool operator==(const Unavailable&) const = default;
  std::string toText() const { return "Unavailable"; }
};
}  // namespace invitation_wait

using InvitationWait = std::variant<invitation_wait::Waiting, invitation_wait::Joined, invitation_wait::Unavailable>;

// Has the family host e-mail an invitation link.
class IInvitationEmailSender {
 public:
  virtual ~IInvitationEmailSender() = default;
  // Each blocks.
  virtual bool available(const std::string& accountId) = 0;
  // secret: the 32 link-secret bytes (the caller zeroes its copy).
  virtual InviteEmailResult send(const std::string& accountId, const std::string& invitationId,
                                 const platform::Bytes& secret, const std::string& recipientEmail) = 0;
};

// The invitee's join through the family host: the host's reply, or none without a reachable host.
class IInviteeHostJoin {
 public:
  virtual ~IInviteeHostJoin() = default;
  // Blocks.
  virtual std::optional<runner::HostJoinReply> ask(const std::string& accountId, const std::string& invitationId) = 0;
};

// The inviter's side. Every operation but state blocks.
class IInvitationsRepo {
 public:
  virtual ~IInvitationsRepo() = default;
  virtual platform::StateStream<InvitationsState> state() const = 0;
  virtual bool canEmail(const std::string& accountId) = 0;
  virtual void cancel(const std::string& accountId, const std::string& invitationId) = 0;
  virtual CreatedInvitation create(const std::string& accountId, const std::string& email) = 0;
  virtual void refresh(const std::string& accountId) = 0;
  virtual InviteEmailResult sendEmail(const std::string& accountId, const std::string& invitationId) = 0;
  virtual std::optional<std::string> shareLink(const std::string& accountId, const std::string& invitationId) = 0;
};

// The invitee's side. Every operation blocks.
class IInvitationJoinRepo {
 public:
  virtual ~IInvitationJoinRepo() = default;
  virtual void accept(const std::string& accountId, const InvitationLink& link, const InvitationPreview& preview) = 0;
  virtual bool isFamilyInvitation(const std::string& accountId, const std::string& familyId,
                                  const std::string& invitationId) = 0;
  virtual std::optional<std::string> memberFamily(const std::string& accountId) = 0;
  virtual InvitationPreview preview(const std::string& accountId, const InvitationLink& link) = 0;
  virtual std::optional<InvitationWait> waiting(const std::string& accountId) = 0;
};

}  // namespace vorla::family
