/*
 * Sends one join command to the family's runner and reduces the answer to joined or waiting.
 * join() checks the session first, then builds a plaintext with token and command and passes it to
 * exchange_ with two callbacks. One seals and sends each frame; the other checks the reply and
 * stores the result in a local that join() returns.
 */
#include "shared/runner/runner_join_client.hpp"

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/field_rules.hpp"
#include "shared/runner/pin_guard_records.hpp"

namespace vorla::runner {

namespace {

using platform::Bytes;

using checks::protocolFailure;
using checks::require;

// The waits a reply may name. One missing here is refused as a protocol failure, even if code()
// has a word for it.
constexpr std::array<HostJoinWait, 6> kWaits = {HostJoinWait::INVITATION_UNAVAILABLE, HostJoinWait::INVITEE_UNVERIFIED,
                                                HostJoinWait::INVITATION_EXPIRED,     HostJoinWait::FAMILY_NOT_READY,
                                                HostJoinWait::FAMILY_CHANGED,         HostJoinWait::UNAVAILABLE};

}  // namespace

std::string_view code(HostJoinWait wait) {
  switch (wait) {
    case HostJoinWait::INVITATION_UNAVAILABLE: return "invitation_unavailable";
    case HostJoinWait::INVITEE_UNVERIFIED: return "invitee_unverified";
    case HostJoinWait::INVITATION_EXPIRED: return "invitation_expired";
    case HostJoinWait::FAMILY_NOT_READY: return "family_not_ready";
    case HostJoinWait::FAMILY_CHANGED: return "family_changed";
    case HostJoinWait::UNAVAILABLE: return "unavailable";
  }
  // Reached only by a value outside the enumerators.
  return "unavailable";
}

RunnerJoinClient::RunnerJoinClient(std::shared_ptr<IRunnerJoinTransport> transport,
                                   std::shared_ptr<encryption::ICryptoBox> crypto)
    : transport_(std::move(transport)), exchange_(std::move(crypto)) {}

HostJoinReply RunnerJoinClient::join(const InviteeRunnerSession& session, const std::string& invitationId) {
  require(isCanonicalUuid(session.accountId) && isCanonicalUuid(session.enrollmentId) &&
          isCanonicalUuid(session.deviceKeyId) && isCanonicalUuid(invitationId));
  require(isAllowedRunnerEndpoint(session.endpoint));
  require(session.generation >= 1 && session.runnerPublicKey.size() == 32 && session.deviceSeed.size() == 32);
  // The length counts UTF-16 units, not bytes, and a blank token is refused before any plaintext
  // is built.
  require(!platform::isBlank(session.accessToken) &&
          platform::utf16Length(session.accessToken) <= kRunnerAccessTokenLimit);

  Bytes plaintext;
  appendText(plaintext, "{\"access_token\":");
  Bytes token = jsonStringBytes(session.accessToken);
  plaintext.insert(plaintext.end(), token.begin(), token.end());
  exchange_.release("token", token);
  appendText(plaintext, R"(,"command":{"operation":"join","invitation_id":")");
  appendText(plaintext, invitationId);
  // Closes the id string, the command object and the outer object, in that order.
  appendText(plaintext, R"("}})");

  FrameIdentity identity{session.enrollmentId, session.generation, session.deviceKeyId, session.deviceSeed,
                         session.runnerPublicKey};
  auto send = [&](const Bytes& frame) {
    // Looked up inside the callback, so a repeated send seals to the host's current routing key.
    auto host = transport_->host(session.endpoint);
    Bytes box = encryption::RunnerSessionBox(exchange_.cryptoPointer())
                    .seal(session.deviceSeed, host->routingPublicKey, session.accessToken, frame);
    return transport_->join(session.endpoint, box);
  };
  // The variant needs a starting value. It is returned only if run() comes back without throwing,
  // after inspect has set it.
  HostJoinReply result = host_join::Joined{};
  auto inspect = [&](const Json& reply) {
    auto kind = platform::stringOrNull(reply, "kind");
    if (!kind) protocolFailure();
    if (*kind == "joined") {
      // "joined" stands alone; any key beside kind breaks the reply.
      if (reply.size() != 1) protocolFailure();
      result = host_join::Joined{};
      return;
    }
    if (*kind != "join_waiting" || reply.size() != 2) protocolFailure();
    auto code = platform::stringOrNull(reply, "code");
    if (!code) protocolFailure();
    for (HostJoinWait wait : kWaits) {
      // Qualified because the local variable named code hides the function.
      if (runner::code(wait) == *code) {
        result = host_join::Waiting{wait};
        return;
      }
    }
    // An unknown reason fails instead of being read as some wait.
    protocolFailure();
  };
  // The returned JSON is ignored, since inspect has already taken what is needed.
  exchange_.run(plaintext, identity, send, {}, inspect);
  return result;
}

}  // namespace vorla::runner
