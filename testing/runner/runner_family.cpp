// The family, trust and agent commands, answered from the family script or made from the request
// and the registry, and the installation's identity and activation ("/identity", "/activate").
#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "platform/text/lines.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/runner/enrollment_label.hpp"
#include "testing/runner/runner_core.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
namespace reply = runner::reply;
using Opened = LocalRunner::Core::Opened;

// Handles one opened command by its operation name, with an unknown name ending in invalid_request
// at the bottom. Some branches answer purely from the family script, while others act on real
// state: trust stores the anchored heads, action_proposal may write a record, and the two proof
// operations sign with the installation's key. Refusals leave as CommandError, so a branch has to
// finish its checks before it changes anything.
runner::RunnerReply LocalRunner::Core::familyCommand(const Opened& opened, const std::string& operation,
                                                     const Json& command) {
  if (operation == "trust") {
    requireVersion(command);
    const Json& heads = member(command, "heads");
    if (!heads.is_array() || heads.empty()) throw CommandError{"invalid_request"};
    std::vector<runner::RunnerListHead> sent;
    for (const auto& head : heads)
      sent.push_back(runner::decodeWire<runner::RunnerListHead>(head, runner::exactReplies()));
    // The reply is edited in this copy, so that what gets anchored is the list as sent and not the
    // lagging or extra heads.
    std::vector<runner::RunnerListHead> reported = sent;
    // While lag passes remain, the head with the same kind and id is swapped for the scripted one
    // and nothing is anchored, even if the status is "anchored". With two passes, the first two
    // trust commands report the old head and the third can anchor.
    if (family.trustLagPasses > 0 && family.trustLagHead) {
      --family.trustLagPasses;
      for (auto& head : reported) {
        if (head.listKind == family.trustLagHead->listKind && head.listId == family.trustLagHead->listId)
          head = *family.trustLagHead;
      }
    } else if (family.trustStatus == "anchored") {
      anchored[opened.accountId] = sent;
    }
    // Extra heads are added to the reply only. A scripted trustHeads then replaces the whole list,
    // lag and extras included.
    reported.insert(reported.end(), family.trustExtraHeads.begin(), family.trustExtraHeads.end());
    return reply::Trust{family.trustStatus, family.trustHeads.value_or(reported)};
  }
  if (operation == "agent_list_head") {
    // This operation, like the agent link ones and agent_context, takes no version field at all,
    // the reverse of those that call requireVersion.
    if (command.contains("version")) throw CommandError{"invalid_request"};
    // The decoded head is dropped; decoding serves only to check its shape before the scripted
    // status goes out.
    runner::decodeWire<runner::RunnerAgentListHead>(member(command, "head"), runner::exactReplies());
    return reply::AgentListHead{family.agentListStatus};
  }
  if (operation == "agent_link_lookup") {
    if (command.contains("version")) throw CommandError{"invalid_request"};
    const std::string code = textOf(command, "code");
    if (family.agentLink) {
      const auto& l = *family.agentLink;
      return reply::AgentLinkRequest{l.requestId, l.clientName,           l.redirectHost,
                                     l.linkId,    l.credentialCommitment, l.expiresAtMs};
    }
    // With no scripted link, a request is made up from the code. The ids are random, so two
    // lookups of one code give different ids but the same commitment, its SHA-256. It expires
    // 600'000 ms, ten minutes, after now().
    return reply::AgentLinkRequest{platform::randomUuidV4(), "Local agent",   std::nullopt,
                                   platform::randomUuidV4(), sha256Hex(code), now() + 600'000};
  }
  if (operation == "agent_link_decline") {
    if (command.contains("version")) throw CommandError{"invalid_request"};
    idOf(command, "request_id");
    return reply::AgentLinkDeclined{};
  }
  if (operation == "action_proposal") {
    requireVersion(command);
    const std::string proposalId = idOf(command, "proposal_id");
    const std::int64_t expected = integerOf(command, "expected_revision", 1);
    const std::string decision = textOf(command, "decision");
    if (decision != "approve" && decision != "dismiss") throw CommandError{"invalid_request"};
    // An account with a kept personal space has its decision written to the stored record. Without
    // one, the decision is only checked for spelling and the scripted state is returned, with the
    // revision one higher: expected 4 answers 5.
    if (const auto spaceId = keptPersonalSpace(opened.accountId)) {
      return decideProposal(opened, *spaceId, proposalId, expected, decision == "approve" ? "approved" : "dismissed");
    }
    return reply::ActionProposal{proposalId, expected + 1, family.proposalState, family.proposalFailure};
  }
  if (operation == "agent_context") {
    if (command.contains("version")) throw CommandError{"invalid_request"};
    return reply::AgentContext{textOf(command, "time_zone")};
  }
  if (operation == "runner_proof") {
    requireVersion(command);
    const std::uint32_t incarnation = incarnationOf(command);
    const std::string genesis = textOf(command, "genesis_hash");
    // The signed binding names the family, so an enrollment that has no family id cannot give this
    // proof.
    if (opened.enrollment.familyId.empty()) throw CommandError{"not_authorized"};
    const encryption::RunnerEntry entry{uuidBytes(opened.enrollment.id), uuidBytes(installationId),
                                        encryption::ListBytes(framePublicKey), encryption::ListBytes(signingPublicKey),
                                        static_cast<std::uint64_t>(opened.enrollment.generation)};
    // The signature covers the family, the incarnation and the entry. The reply repeats those
    // values, the keys in hex, so a reader can rebuild the signed bytes; the genesis hash is
    // echoed as received.
    const Bytes proof = crypto->signDetached(
        encryption::runnerBinding(uuidBytes(opened.enrollment.familyId), incarnation, entry), signingSecretKey);
    return reply::Proof{opened.enrollment.familyId,
                        incarnation,
                        genesis,
                        opened.enrollment.id,
                        installationId,
                        hexOf(framePublicKey),
                        hexOf(signingPublicKey),
                        opened.enrollment.generation,
                        hexOf(proof)};
  }
  if (operation == "personal_recipient_proof") {
    requireVersion(command);
    const std::uint32_t incarnation = incarnationOf(command);
    auto found = personals.find(opened.accountId);
    // A personal entry is made on first demand, provided the lookup hook is set and knows the
    // account's space. The map is searched again afterwards because the code below reads the entry
    // through the iterator.
    if (found == personals.end()) {
      const auto spaceId = personalSpaceLookup ? personalSpaceLookup(opened.accountId) : std::nullopt;
      if (!spaceId) throw CommandError{"not_authorized"};
      personalOf(opened.accountId, *spaceId);
      found = personals.find(opened.accountId);
    }
    const Personal& personal = found->second;
    const encryption::RunnerPersonal entry{uuidBytes(opened.enrollment.id), uuidBytes(personal.recipientKeyId),
                                           encryption::ListBytes(personal.publicKey)};
    // Signed with the installation's signing key, as runner_proof is; the recipient's public key
    // is part of what is signed.
    const Bytes proof = crypto->signDetached(
        encryption::runnerPersonalBinding(uuidBytes(opened.accountId), incarnation, uuidBytes(personal.spaceId), entry),
        signingSecretKey);
    return reply::PersonalRecipientProof{
        opened.accountId, incarnation, personal.recipientKeyId, hexOf(personal.publicKey), opened.enrollment.id,
        personal.spaceId, hexOf(proof)};
  }
  if (operation == "invite_email") {
    requireVersion(command);
    const std::string invitationId = idOf(command, "invitation_id");
    const std::string secret = textOf(command, "secret");
    // Text that is not hex becomes an empty value and fails the same size test, so only 64 hex
    // digits, 32 bytes, pass.
    if (platform::tryFromHex(secret).value_or(Bytes()).size() != 32) throw CommandError{"invalid_request"};
    const std::string email = textOf(command, "recipient_email");
    // A hook, when set, decides the status from the invitation; the scripted status is the
    // fallback.
    if (inviteEmail) return reply::InviteEmail{inviteEmail(opened.accountId, invitationId, secret, email)};
    return reply::InviteEmail{family.inviteStatus};
  }
  if (operation == "inference") {
    requireVersion(command);
    return reply::Inference{family.router};
  }
  throw CommandError{"invalid_request"};
}

// Under `mutex`: the enrolled identity for the family and generation, else the offered one.
std::optional<std::string> LocalRunner::Core::identityLocked(const std::string& familyId,
                                                             std::int64_t generation) const {
  const RunnerEnrollment* found = nullptr;
  // Enrollments come first and the first match is kept, which is what gives an enrolled identity
  // precedence over an offer.
  for (const auto* registry : {&enrollments, &offers}) {
    for (const auto& [id, enrollment] : *registry) {
      if (!found && enrollment.familyId == familyId && enrollment.generation == generation) found = &enrollment;
    }
  }
  if (!found) return std::nullopt;
  Json doc = Json::object();
  doc["installation_id"] = installationId;
  doc["enrollment_id"] = found->id;
  doc["family_id"] = familyId;
  doc["generation"] = generation;
  doc["signing_public_key"] = hexOf(signingPublicKey);
  doc["encryption_public_key"] = hexOf(framePublicKey);
  return doc.dump();
}

// Looks up the document inside the try block and logs after it. Bad JSON, a missing field or a
// wrong type all throw and become one 400, while a well-formed request that matches nothing gets
// an empty 404.
Reply LocalRunner::Core::identity(const LoggedRequest& request) {
  RunnerLogEntry entry{"/identity", "identity"};
  std::optional<std::string> document;
  try {
    const Json body = runner::parseWireJson(request.body);
    const std::string familyId = body.at("family_id").get<std::string>();
    const std::int64_t generation = body.at("generation").get<std::int64_t>();
    // The lock ends with the try block, before record is called. Code that logs while holding the
    // mutex appends to the log directly instead.
    std::lock_guard lock(mutex);
    document = identityLocked(familyId, generation);
  } catch (const std::exception&) {
    entry.outcome = "400 bad identity request";
    record(entry);
    return Reply{400, "bad identity request", "text/plain"};
  }
  entry.outcome = document ? "200 identity" : "404 no identity";
  record(entry);
  if (!document) return Reply{404, "", "application/json"};
  return Reply{200, *document, "application/json"};
}

// Under `mutex`: why the challenge does not enroll an offer, or empty when it does.
std::string LocalRunner::Core::challengeRefusal(const std::vector<std::string>& lines,
                                                std::optional<RunnerEnrollment>& offered) const {
  // The count is tested first because the checks below index lines as far as 9.
  if (lines.size() != 13) return "challenge_malformed";
  if (lines[0] != runner::RUNNER_ENROLLMENT_LABEL) return "challenge_label";
  auto offer = offers.find(lines[1]);
  if (offer == offers.end()) return "not_offered";
  const RunnerEnrollment& o = offer->second;
  const std::vector<std::pair<std::size_t, std::string>> expected{
      {2, o.familyId},
      {3, installationId},
      {4, hexOf(signingPublicKey)},
      {5, hexOf(framePublicKey)},
      {6, std::to_string(o.generation - 1)},
  };
  for (const auto& [line, text] : expected) {
    if (lines[line] != text) return "challenge_mismatch";
  }
  if (!isCanonicalId(lines[8]) || !isCanonicalId(lines[9])) return "challenge_mismatch";
  // Set only once every check has passed; activate takes a filled value, not the empty string, as
  // the sign of success.
  offered = o;
  return {};
}

// Moves an offer to the enrollments when the challenge matches it. The check and the move share
// one lock, so two activations cannot both use an offer; repeating a challenge later finds no
// offer and gets "not_offered".
Reply LocalRunner::Core::activate(const LoggedRequest& request) {
  RunnerLogEntry entry{"/activate", "activate"};
  std::optional<RunnerEnrollment> enrolled;
  std::function<void(const RunnerEnrollment&)> hook;
  std::string refusal;
  try {
    const Json body = runner::parseWireJson(request.body);
    if (!body.is_object() || body.size() != 1) throw std::runtime_error("not a challenge");
    const auto lines = platform::splitLines(body.at("challenge").get<std::string>());
    std::lock_guard lock(mutex);
    refusal = challengeRefusal(lines, enrolled);
    if (enrolled) {
      // The enrollment is a copy, so it outlives the erased offer and can be stored and handed to
      // the hook.
      offers.erase(enrolled->id);
      enrollments[enrolled->id] = *enrolled;
      // Copied under the lock but called after its release, so the hook does not run with the
      // mutex held.
      hook = activated;
    }
  } catch (const std::exception&) {
    refusal = "invalid_request";
  }
  if (!enrolled) {
    entry.outcome = "400 " + refusal;
    record(entry);
    return Reply{400, Json{{"error", refusal}}.dump(), "application/json"};
  }
  entry.outcome = "200 activated";
  record(entry);
  if (hook) hook(*enrolled);
  return Reply{200, R"({"activated":true})", "application/json"};
}

}  // namespace vorla::localservices
