// Trust verdicts, proofs, agent links and context, action proposals, invitation e-mails and the
// inference router report.
#include <set>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::runner {

using client::check;
using client::expectKind;
using client::isSafePositive;
using client::plainCommand;
using client::protocolFailure;
using client::require;

namespace {

// Carries the family-level exchanges: list heads for trust, agent links, action proposals, key
// proofs, invitation e-mails and the router report. Each method checks its arguments, builds a
// command and turns the reply into a plain result only after testing its fields. Where the reply
// echoes request values or names the session's account, family or enrollment, these must match, so
// an answer about something else is refused. Status words outside the known sets end in
// protocolFailure, while proposal states stay text and need only fit a pattern.
constexpr std::size_t kMaxSentHeads = 8;
constexpr std::size_t kMaxTrustHeads = 16;
const std::string kZeroKey(64, '0');

// Both bounds are inclusive and count UTF-16 units, not bytes: a character outside the basic plane
// is four UTF-8 bytes but counts as 2.
bool lengthWithin(std::string_view text, std::size_t low, std::size_t high) {
  const std::size_t length = platform::utf16Length(text);
  return length >= low && length <= high;
}

// "^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$" over the whole text.
bool matchesReleaseTag(std::string_view tag) {
  // Spelled out as ASCII ranges so that the result does not depend on the locale.
  auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // The limit of 128 is the first character plus up to 127 more. Emptiness must be tested before
  // tag[0] is read.
  if (tag.empty() || tag.size() > 128 || !alnum(tag[0])) return false;
  for (char c : tag.substr(1)) {
    if (!(alnum(c) || c == '.' || c == '_' || c == '-')) return false;
  }
  return true;
}

// Applied to heads received from the runner. Incarnation and sequence both start at 1, so a zero
// in either is refused.
void checkHead(const RunnerListHead& head) {
  check(head.listKind == 1 || head.listKind == 2);
  check(isCanonicalUuid(head.listId) && head.incarnation >= 1 && head.seq >= 1 && isLowerHex(head.hash, 64));
}

}  // namespace

RunnerTrust RunnerClient::trust(const std::vector<RunnerListHead>& heads) {
  // A request needs between 1 and 8 heads, but the reply may bring up to 16, so callers must not
  // assume one returned head for each one sent.
  require(!heads.empty() && heads.size() <= kMaxSentHeads);
  Json command = plainCommand("trust");
  Json list = Json::array();
  for (const auto& head : heads) list.push_back(encodeWire(head));
  command["heads"] = std::move(list);
  return exchange(std::move(command), [](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& trust = expectKind<reply::Trust>(reply);
    // Left unset on purpose: three branches assign it and the last one leaves through
    // protocolFailure, so a new status word needs its own branch here.
    RunnerTrustStatus status;
    if (trust.status == "anchored") {
      status = RunnerTrustStatus::ANCHORED;
    } else if (trust.status == "unanchored") {
      status = RunnerTrustStatus::UNANCHORED;
    } else if (trust.status == "conflict") {
      status = RunnerTrustStatus::CONFLICT;
    } else {
      protocolFailure();
    }
    check(trust.heads.size() <= kMaxTrustHeads);
    for (const auto& head : trust.heads) checkHead(head);
    return RunnerTrust{status, trust.heads};
  });
}

RunnerAgentListStatus RunnerClient::agentListHead(const RunnerAgentListHead& head) {
  require(head.incarnation >= 1 && head.seq >= 1 && isLowerHex(head.hash, 64));
  Json command = plainCommand("agent_list_head", false);
  command["head"] = encodeWire(head);
  return exchange(std::move(command), [](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& status = expectKind<reply::AgentListHead>(reply).status;
    if (status == "current") return RunnerAgentListStatus::CURRENT;
    if (status == "behind") return RunnerAgentListStatus::BEHIND;
    protocolFailure();
  });
}

RunnerAgentLinkRequest RunnerClient::agentLinkLookup(const std::string& code) {
  require(lengthWithin(code, 1, 32));
  Json command = plainCommand("agent_link_lookup", false);
  command["code"] = code;
  return exchange(std::move(command), [](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& link = expectKind<reply::AgentLinkRequest>(reply);
    check(isCanonicalUuid(link.requestId) && isCanonicalUuid(link.linkId));
    // Expiry is only required not to be negative. It is not compared with a clock here, so the
    // caller decides whether the request is still current.
    check(isLowerHex(link.credentialCommitment, 64) && link.expiresAtMs >= 0);
    // Absence is the one way to say there is no name: an empty string falls below the minimum of 1
    // and is refused. The redirect host follows the same rule.
    if (link.clientName) check(lengthWithin(*link.clientName, 1, 128));
    if (link.redirectHost) check(lengthWithin(*link.redirectHost, 1, 256));
    return RunnerAgentLinkRequest{link.requestId,    link.clientName,           link.redirectHost,
                                  link.linkId,       link.credentialCommitment, link.expiresAtMs};
  });
}

void RunnerClient::agentLinkDecline(const std::string& requestId) {
  require(isCanonicalUuid(requestId));
  Json command = plainCommand("agent_link_decline", false);
  command["request_id"] = requestId;
  exchange(std::move(command),
           [](const RunnerClientSession&, const RunnerReply& reply) { expectKind<reply::AgentLinkDeclined>(reply); });
}

RunnerActionProposalOutcome RunnerClient::actionProposal(const std::string& proposalId, std::int64_t expectedRevision,
                                                         RunnerProposalDecision decision) {
  // The caller states the revision its decision is based on, and zero or a negative value never
  // leaves the device.
  require(isCanonicalUuid(proposalId) && isSafePositive(expectedRevision));
  Json command = plainCommand("action_proposal");
  command["proposal_id"] = proposalId;
  command["expected_revision"] = expectedRevision;
  command["decision"] = std::string(wire(decision));
  return exchange(std::move(command), [&](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& proposal = expectKind<reply::ActionProposal>(reply);
    check(proposal.proposalId == proposalId && isSafePositive(proposal.revision));
    // The words are not mapped to an enum, so a state this client does not know still reaches the
    // caller if it fits the pattern.
    check(matchesProposalWordPattern(proposal.state));
    if (proposal.failure) check(matchesProposalWordPattern(*proposal.failure));
    return RunnerActionProposalOutcome{proposal.revision, proposal.state, proposal.failure};
  });
}

void RunnerClient::agentContext(const std::string& timeZone) {
  Json command = plainCommand("agent_context", false);
  command["time_zone"] = timeZone;
  exchange(std::move(command), [&](const RunnerClientSession&, const RunnerReply& reply) {
    // The zone is sent without a local check; the reply must repeat it exactly, so even a
    // different spelling of the same zone fails.
    check(expectKind<reply::AgentContext>(reply).timeZone == timeZone);
  });
}

RunnerProof RunnerClient::runnerProof(std::int64_t incarnation, const std::string& genesisHash) {
  require(incarnation >= 1 && isLowerHex(genesisHash, 64));
  Json command = plainCommand("runner_proof");
  command["incarnation"] = incarnation;
  command["genesis_hash"] = genesisHash;
  return exchange(std::move(command), [&](const RunnerClientSession& session, const RunnerReply& reply) {
    const auto& p = expectKind<reply::Proof>(reply);
    // Incarnation and genesis hash are compared with the arguments; family, enrollment and
    // generation with the session. A proof made for another connection therefore fails even if it
    // is well formed.
    check(p.familyId == session.familyId && p.incarnation == incarnation && p.genesisHash == genesisHash);
    check(p.enrollmentId == session.enrollmentId && isCanonicalUuid(p.installationId));
    check(p.generation == session.generation);
    // The lengths are hex digits: 64 for 32 bytes and 128 for 64 bytes. The proof is tested for
    // shape only and returned for the caller to verify.
    check(isLowerHex(p.x25519, 64) && isLowerHex(p.ed25519, 64) && isLowerHex(p.proof, 128));
    check(p.x25519 != kZeroKey);
    return RunnerProof{p.familyId, p.incarnation, p.genesisHash, p.enrollmentId, p.installationId,
                       p.x25519,   p.ed25519,     p.generation,  p.proof};
  });
}

RunnerPersonalRecipientProof RunnerClient::personalRecipientProof(std::int64_t incarnation) {
  require(incarnation >= 1);
  Json command = plainCommand("personal_recipient_proof");
  command["incarnation"] = incarnation;
  return exchange(std::move(command), [&](const RunnerClientSession& session, const RunnerReply& reply) {
    const auto& p = expectKind<reply::PersonalRecipientProof>(reply);
    check(p.accountId == session.accountId && p.incarnation == incarnation && p.enrollmentId == session.enrollmentId);
    // The recipient key needs an id of its own; one equal to the enrollment id would let the two
    // be confused.
    check(isCanonicalUuid(p.recipientKeyId) && p.recipientKeyId != session.enrollmentId);
    check(isCanonicalUuid(p.personalSpaceId));
    check(isLowerHex(p.publicKey, 64) && p.publicKey != kZeroKey && isLowerHex(p.proof, 128));
    return RunnerPersonalRecipientProof{p.accountId,    p.incarnation,     p.recipientKeyId, p.publicKey,
                                        p.enrollmentId, p.personalSpaceId, p.proof};
  });
}

RunnerInviteEmailStatus RunnerClient::inviteEmail(const std::string& invitationId, const platform::Bytes& secret,
                                                  const std::string& recipientEmail) {
  require(isCanonicalUuid(invitationId) && secret.size() == 32);
  // The address must already be trimmed and in lower case. One with a leading space or a capital
  // letter is refused, not corrected, so the caller normalizes it first.
  require(lengthWithin(recipientEmail, 3, 320) &&
          platform::toLowerCase(platform::trim(recipientEmail)) == recipientEmail);
  Json command = plainCommand("invite_email");
  command["invitation_id"] = invitationId;
  command["recipient_email"] = recipientEmail;
  // The runner reads the secret as hex inside the command: written straight into the request
  // frame, which is wiped after every attempt, and never into the command's JSON or text.
  std::optional<RunnerInviteEmailStatus> status;
  // The builder returns a copy, so the command stays intact if it is asked for again. The secret
  // travels beside it as a separate member.
  exchangeWith([&command](const RunnerClientSession&) { return command; },
               [&status](const RunnerClientSession&, const RunnerReply& reply) {
                 const auto known = inviteEmailStatusOfWire(expectKind<reply::InviteEmail>(reply).status);
                 if (!known) protocolFailure();
                 status = *known;
               },
               {RunnerSecretMember{"secret", secret}});
  return *status;
}

// An empty result has two sources: a reply without a router, or a refusal with the code
// "invalid_request". Other failures reach the caller unchanged.
std::optional<RunnerRouterReport> RunnerClient::inference() {
  try {
    return exchange(plainCommand("inference"), [](const RunnerClientSession&, const RunnerReply& reply) {
      const auto& inference = expectKind<reply::Inference>(reply);
      if (!inference.router) return std::optional<RunnerRouterReport>();
      const auto& report = *inference.router;
      check(isLowerHex(report.digest, 64));
      if (report.releaseTag) check(matchesReleaseTag(*report.releaseTag));
      check(isSafePositive(report.listVersion) && isSafePositive(report.verifiedAtMs));
      return std::optional<RunnerRouterReport>(report);
    });
  } catch (const RunnerClientException& e) {
    // Comparing with an optional means that an exception without a code does not match and is
    // thrown on.
    if (e.code() == std::optional<std::string>("invalid_request")) return std::nullopt;
    throw;
  }
}

}  // namespace vorla::runner
