// Submitting a message, reviewing and retrying a turn, and moving a conversation into the
// family with one signed acceptance per reply.
#include <set>

#include "platform/bytes/hex.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/accept_proof.hpp"
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::runner {

using client::check;
using client::checkedReceipt;
using client::expectKind;
using client::isSafeCount;
using client::plainCommand;
using client::require;
using platform::Bytes;

namespace {

// Compared with std::string::size(), so the limit counts bytes, not characters. Exactly 65,536
// bytes pass and 65,537 do not; of a character that takes three UTF-8 bytes, 21,845 fit (65,535
// bytes) and one more is too many. RunnerCommandJournal::MAX_TEXT_BYTES holds the same number in
// its own constant, so changing one leaves the other behind.
constexpr std::size_t kMaxTextBytes = 65'536;

encryption::ListBytes idBytes(std::string_view id) { return encryption::ListBytes(model::uuidToBytes(id)); }

}  // namespace

// The input checks and the encoding of the attachments come before mutation(), outside the try, so
// a failure there reaches the caller unchanged and not as an answer from the host.
RunnerCommandReceipt RunnerClient::submit(const std::string& conversationId, const std::string& commandId,
                                          const std::string& turnId, std::int64_t expectedRevision,
                                          const std::string& text, const std::optional<RunnerUserContext>& userContext,
                                          const std::vector<RunnerAttachment>& attachments) {
  require(isCanonicalUuid(turnId));
  // Blank text is accepted only together with an attachment: "  " with one picture goes on, "  "
  // alone is refused.
  if (platform::isBlank(text)) require(!attachments.empty());
  require(text.size() <= kMaxTextBytes);
  Json sendable = requireSendableAttachments(text, attachments);
  try {
    RunnerCommandReceipt receipt =
        mutation("submit", conversationId, commandId, expectedRevision, [&](const RunnerClientSession&) {
          // Built from captured values that are copied, not moved, so a second call of this
          // builder would give the same body. Optional parts leave their key out instead of
          // writing null.
          Json body = Json::object();
          body["turn_id"] = turnId;
          body["text"] = text;
          if (!attachments.empty()) body["attachments"] = sendable;
          if (userContext) body["user_context"] = userContext->toJson();
          return body;
        });
    check(receipt.turnId == turnId);
    return receipt;
  } catch (const RunnerClientException& e) {
    // code() is optional, so a failure without a code simply does not match. The same
    // "invalid_request" on a submit without attachments keeps its original exception; only with
    // attachments is it taken to mean that the host cannot handle them.
    if (e.code() == std::optional<std::string>("invalid_request") && !attachments.empty()) {
      throw RunnerAttachmentException(RunnerAttachmentProblem::HOST_UNSUPPORTED);
    }
    throw;
  }
}

// The common path of accept, deny and cancel, which differ only in the action object. The action
// comes from a callback because accept has to sign with the session the body is built for; the
// other two ignore that session.
RunnerCommandReceipt RunnerClient::transition(const std::string& conversationId, const std::string& commandId,
                                              const std::string& turnId, std::int64_t expectedRevision,
                                              const CommandBuilder& actionBuilder) {
  require(isCanonicalUuid(turnId));
  RunnerCommandReceipt receipt =
      mutation("transition", conversationId, commandId, expectedRevision, [&](const RunnerClientSession& session) {
        Json body = Json::object();
        body["turn_id"] = turnId;
        body["action"] = actionBuilder(session);
        return body;
      });
  check(receipt.turnId == turnId);
  return receipt;
}

RunnerCommandReceipt RunnerClient::accept(const std::string& conversationId, const std::string& commandId,
                                          const std::string& turnId, std::int64_t expectedRevision,
                                          const std::string& draftSha256) {
  // 64 lowercase hex digits are the 32 bytes of a SHA-256. The check stands before the exchange
  // because acceptProof later turns this text into bytes to sign.
  require(isLowerHex(draftSha256, 64));
  return transition(conversationId, commandId, turnId, expectedRevision, [&](const RunnerClientSession& session) {
    Json action = Json::object();
    action["operation"] = "accept";
    action["draft_sha256"] = draftSha256;
    // The proof is made from the same turn, revision and hash that travel beside it. Changing one
    // of them in the command but not here would leave the signature covering something else than
    // what is sent.
    action["proof"] = acceptProof(session, conversationId, turnId, expectedRevision, draftSha256);
    return action;
  });
}

RunnerCommandReceipt RunnerClient::deny(const std::string& conversationId, const std::string& commandId,
                                        const std::string& turnId, std::int64_t expectedRevision) {
  return transition(conversationId, commandId, turnId, expectedRevision,
                    [](const RunnerClientSession&) { return Json{{"operation", "deny"}}; });
}

RunnerCommandReceipt RunnerClient::cancel(const std::string& conversationId, const std::string& commandId,
                                          const std::string& turnId, std::int64_t expectedRevision) {
  return transition(conversationId, commandId, turnId, expectedRevision,
                    [](const RunnerClientSession&) { return Json{{"operation", "cancel"}}; });
}

// Builds its command itself instead of going through mutation(), so the ids and the revision are
// checked here and the receipt is matched against command, revision and turn explicitly.
RunnerCommandReceipt RunnerClient::retry(const std::string& conversationId, const std::string& commandId,
                                         const std::string& turnId, std::int64_t expectedRevision) {
  require(isCanonicalUuid(conversationId) && isCanonicalUuid(commandId) && isCanonicalUuid(turnId));
  require(expectedRevision >= 0);
  Json command = plainCommand("retry");
  command["command_id"] = commandId;
  command["conversation_id"] = conversationId;
  command["turn_id"] = turnId;
  command["expected_revision"] = expectedRevision;
  return exchange(std::move(command), [&](const RunnerClientSession&, const RunnerReply& reply) {
    return checkedReceipt(reply, commandId, expectedRevision, turnId);
  });
}

// Works in two exchanges: the first asks for the plan, the second sends the move with one proof
// per planned reply. The plan's revision ties them together: it is both signed into the proofs and
// sent as the expected revision. The result is the revision the runner reports after the move.
std::int64_t RunnerClient::moveToFamily(const std::string& conversationId) {
  require(isCanonicalUuid(conversationId));
  Json planCommand = plainCommand("move_plan");
  planCommand["conversation_id"] = conversationId;
  const reply::MovePlan plan =
      exchange(std::move(planCommand), [&](const RunnerClientSession&, const RunnerReply& reply) {
        const auto& plan = expectKind<reply::MovePlan>(reply);
        // The proofs below are made for conversationId, so a plan for another conversation must
        // stop here, before anything is signed.
        check(plan.conversationId == conversationId && isSafeCount(plan.revision));
        std::set<std::string> turns;
        for (const auto& r : plan.replies) {
          check(isCanonicalUuid(r.turnId) && isLowerHex(r.draftSha256, 64));
          // insert().second is false for a turn already seen, so a plan naming a turn twice fails
          // as a whole and no turn gets two proofs.
          check(turns.insert(r.turnId).second);
        }
        return plan;
      });
  // Signing waits until a session is given, since each proof names that session's account, family
  // and device key. A plan at revision 7 with two replies gives two entries in "accepts", both
  // signed for revision 7, and "expected_revision" 7; a plan without replies sends an empty array.
  auto builder = [&](const RunnerClientSession& session) {
    Json accepts = Json::array();
    for (const auto& r : plan.replies) {
      Json entry = Json::object();
      entry["turn_id"] = r.turnId;
      entry["proof"] = acceptProof(session, conversationId, r.turnId, plan.revision, r.draftSha256);
      accepts.push_back(std::move(entry));
    }
    Json command = plainCommand("move");
    command["conversation_id"] = conversationId;
    command["expected_revision"] = plan.revision;
    command["accepts"] = std::move(accepts);
    return command;
  };
  return exchangeFor(builder, [&](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& moved = expectKind<reply::Moved>(reply);
    check(moved.conversationId == conversationId && isSafeCount(moved.revision));
    return moved.revision;
  });
}

// Signs that the session's own account accepts this draft at this revision. It needs the signed
// lists and the account's own head in them, and throws IllegalStateError when either is absent,
// before the signing key is derived.
Json RunnerClient::acceptProof(const RunnerClientSession& session, const std::string& conversationId,
                               const std::string& turnId, std::int64_t revision, const std::string& draftSha256) {
  crypto_->initialize();
  if (!lists_) throw platform::IllegalStateError("Signed lists are needed to accept a reply");
  const std::optional<encryption::Head> head = lists_->ownHead(session.accountId);
  if (!head) throw platform::IllegalStateError("Required value was null.");
  const encryption::ListBytes deviceKeyId = idBytes(session.deviceKeyId);
  // Filled by position: family, conversation, turn, account, draft hash. The first four have the
  // same type, so swapping two would compile and sign a different statement.
  const encryption::AcceptSubject subject{idBytes(session.familyId), idBytes(conversationId), idBytes(turnId),
                                          idBytes(session.accountId),
                                          encryption::ListBytes(platform::fromHex(draftSha256))};
  encryption::SigningKeyPair keys =
      encryption::RecipientListKeys(crypto_).deviceSigningKeyPair(session.deviceSeed, deviceKeyId);
  // Declared outside the try so that the proof outlives it and the key can be wiped before the
  // proof is encoded.
  encryption::AcceptProof proof;
  try {
    proof = encryption::SpaceRecordSignature(crypto_).signAccept(subject, deviceKeyId, *head, revision,
                                                                  keys.secretKey);
  } catch (...) {
    // The secret key is wiped on the failing path here and on the normal path below; a further way
    // out of this function would need its own wipe.
    crypto_->wipe(keys.secretKey);
    throw;
  }
  crypto_->wipe(keys.secretKey);
  return encodeWire(RunnerAcceptProof::ofProof(proof));
}

}  // namespace vorla::runner
