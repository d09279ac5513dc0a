// The invitee's side: preview, accept and each wait check, with the accepted invitation kept
// under "invitation-accepted." and the canonical account id until the wait ends.
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/invitations/invitation_json.hpp"
#include "shared/family/invitations/wiped.hpp"
#include "shared/family/lists/list_ids.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using encryption::ListBytes;
using platform::OrderedJson;
using platform::SecretJson;
using Accepted = InviteeJoinOperations::AcceptedInvitation;

// The copy goes into the wiping string type, so the JSON value holds no plain copy; the caller's
// text stays the caller's to wipe.
SecretJson secretText(const std::string& text) { return SecretJson(platform::SecretString(text.begin(), text.end())); }

}  // namespace

InviteeJoinOperations::InviteeJoinOperations(Collaborators k)
    : rpc_(std::move(k.rpc)),
      lists_(std::move(k.lists)),
      crypto_(std::move(k.crypto)),
      codec_(*k.codec),
      author_(*k.author),
      signingKeys_(*k.signingKeys),
      listKeys_(*k.listKeys),
      storage_(std::move(k.storage)),
      familyRepo_(std::move(k.familyRepo)),
      hostJoin_(std::move(k.hostJoin)),
      nowMs_(std::move(k.nowMs)) {}

// Derives from the link secret and the invitation id the value that preview and send pass to the
// server, so the raw secret does not go into those calls. The result is secret too, and both
// callers wipe it.
platform::Bytes InviteeJoinOperations::authSecret(const platform::Bytes& secret, const std::string& invitationId) const {
  return listKeys_.invitationAuth(secret, idBytes(invitationId));
}

// Sends the derived value and takes the reply only if it names the same invitation and a family,
// whose id is returned in canonical form. Nothing is stored, so waiting knows nothing of a
// preview.
InvitationPreview InviteeJoinOperations::preview(const std::string& accountId, const InvitationLink& link) {
  platform::Bytes auth;
  {
    platform::Bytes copy = link.secret();
    Wiped wipeCopy(*crypto_, copy);
    auth = authSecret(copy, link.invitationId());
  }
  Wiped wipeAuth(*crypto_, auth);
  OrderedJson reply;
  try {
    reply = rpc_->call(accountId, "invitation_preview",
                       OrderedJson{{"p_invitation_id", link.invitationId()}, {"p_auth", byteParameter(auth)}});
  } catch (const model::AccountRpcException& e) {
    // Only this reason is kept apart; any other AccountRpcException becomes UNAVAILABLE, while
    // failures of other types pass unchanged.
    if (e.reason() == std::optional<std::string>("already_in_family")) {
      throw InvitationException(InvitationFailure::ALREADY_IN_FAMILY);
    }
    throw InvitationException(InvitationFailure::UNAVAILABLE);
  }
  platform::json_detail::requireObject(reply);
  if (invitation_json::stringOrNull(reply, "invitation_id") != link.invitationId()) {
    throw InvitationException(InvitationFailure::UNAVAILABLE);
  }
  const std::optional<std::string> familyId = invitation_json::stringOrNull(reply, "family_id");
  if (!familyId) throw InvitationException(InvitationFailure::UNAVAILABLE);
  std::string family = model::canonicalUuid(*familyId);
  std::optional<std::string> inviterName = invitation_json::stringOrNull(reply, "inviter_name");
  std::string expiresAt = invitation_json::requiredString(reply, "expires_at");
  return InvitationPreview{link.invitationId(), std::move(family), std::move(inviterName), std::move(expiresAt)};
}

// Builds a first record without acceptance or host answer, stamped with the time from which the
// wait is measured, and lets send sign, store and deliver it. The record's hex text is a second
// copy of the secret beside the bytes, so it is wiped on the normal and the throwing path.
void InviteeJoinOperations::accept(const std::string& accountId, const InvitationLink& link,
                                   const InvitationPreview& preview) {
  platform::Bytes copy = link.secret();
  Wiped wipeCopy(*crypto_, copy);
  Accepted invitation{link.invitationId(), preview.familyId, platform::toHex(copy), std::nullopt,
                      preview.inviterName,  nowMs_(),          std::nullopt};
  try {
    send(accountId, invitation);
  } catch (...) {
    platform::wipe(invitation.secret);
    throw;
  }
  platform::wipe(invitation.secret);
}

// Shared by the first accept and the resend from waiting. The order is: refresh the account list,
// get an acceptance for its latest head, store the record, call the server.
void InviteeJoinOperations::send(const std::string& accountId, const Accepted& invitation) {
  const OwnAccountView own = lists_->refreshAccount(accountId, std::nullopt);
  const std::optional<encryption::VerifiedAccount> latest = own.latest();
  // The acceptance names the account's latest head, so a list that is not current ends the
  // operation here, before anything is signed or stored.
  if (own.sync != ListSync::CURRENT || !latest) throw InvitationException(InvitationFailure::ACCOUNT_UNVERIFIED);
  const encryption::Head head = latest->head;

  platform::Bytes secret = platform::fromHex(invitation.secret);
  Wiped wipeSecret(*crypto_, secret);
  const ListBytes invitationId = idBytes(invitation.invitationId);

  std::optional<encryption::Acceptance> acceptance;
  if (invitation.acceptance) {
    encryption::Acceptance stored = codec_.decodeAcceptance(invitation.acceptance->view());
    // A stored acceptance is reused only while the head it names is still the latest. If the
    // account list has moved, say from seq 4 to seq 5, it is dropped and a new one is signed
    // below.
    if (stored.head == head) acceptance = std::move(stored);
  }
  if (!acceptance) {
    acceptance = signingKeys_.withInvitation(secret, invitationId, [&](const encryption::ListSigningKey& key) {
      return author_.acceptance(idBytes(invitation.familyId), invitationId, idBytes(accountId), head, key);
    });
  }
  Accepted kept = invitation;
  WipedText wipeKept(kept.secret);
  kept.acceptance = encryption::RecipientListCodec::acceptanceBytes(*acceptance);
  // Stored before the call: if the answer is lost, the server may already hold this acceptance,
  // and waiting needs the same bytes to adopt the family or to send them again.
  writeAccepted(accountId, kept);

  platform::Bytes token = authSecret(secret, invitation.invitationId);
  Wiped wipeToken(*crypto_, token);
  try {
    rpc_->call(accountId, "list_invitation_accept",
               OrderedJson{{"p_invitation_id", invitation.invitationId},
                           {"p_token", byteParameter(token)},
                           {"p_acceptance", byteParameter(kept.acceptance->view())}});
  } catch (const model::AccountRpcException& e) {
    if (e.reason() == std::optional<std::string>("already_in_family")) {
      throw InvitationException(InvitationFailure::ALREADY_IN_FAMILY);
    }
    if (e.reason() == std::optional<std::string>("invitation_unavailable")) {
      throw InvitationException(InvitationFailure::UNAVAILABLE);
    }
    throw;
  }
}

// One check of the wait: time limit, adoption, server status, a resend while the state is
// accepted, then adoption once more. None means that no record is stored for the account.
// Unavailable is returned only after the record was deleted, so the next check gives none.
std::optional<InvitationWait> InviteeJoinOperations::waiting(const std::string& accountId) {
  std::optional<Accepted> invitation = readAccepted(accountId);
  if (!invitation) return std::nullopt;
  WipedText wipeSecret(invitation->secret);
  const std::int64_t now = nowMs_();
  // Measured from the first accept, whose time a resend keeps, so resending does not lengthen the
  // wait. An age of exactly WAIT_MS still waits.
  if (now - invitation->acceptedAtMs > WAIT_MS) {
    forgetAccepted(accountId);
    return invitation_wait::Unavailable{};
  }
  if (std::optional<InvitationWait> adopted = adopt(accountId, *invitation)) return adopted;
  const std::optional<OrderedJson> status = invitationStatus(accountId, invitation->invitationId);
  if (!status) {
    forgetAccepted(accountId);
    return invitation_wait::Unavailable{};
  }
  const std::optional<std::string> state = invitation_json::stringOrNull(*status, "state");
  const std::optional<std::string> expiresAt = invitation_json::stringOrNull(*status, "expires_at");
  // An expiry equal to now counts as expired, and a status without expires_at does not expire. The
  // state completed overrides the expiry, so such a wait goes on to the adoption below.
  const bool expired = expiresAt && !(platform::parseInstant(*expiresAt).time_since_epoch().count() > now);
  if (state == std::optional<std::string>("cancelled") || (expired && state != std::optional<std::string>("completed"))) {
    forgetAccepted(accountId);
    return invitation_wait::Unavailable{};
  }
  // Only the accepted state is sent again; in other states the stored host answer is shown, or
  // true when none is stored.
  const bool hosted = state == std::optional<std::string>("accepted") ? resendAccepted(accountId, *invitation)
                                                                      : invitation->hosted.value_or(true);
  if (std::optional<InvitationWait> adopted = adopt(accountId, *invitation)) return adopted;
  return invitation_wait::Waiting{invitation->inviterName, hosted};
}

// An AccountRpcException becomes none, which waiting treats as an invitation that is gone and
// answers by deleting the record. Failures of other types pass and leave the record in place.
std::optional<OrderedJson> InviteeJoinOperations::invitationStatus(const std::string& accountId,
                                                                   const std::string& invitationId) {
  OrderedJson reply;
  try {
    reply = rpc_->call(accountId, "invitation_status", OrderedJson{{"p_invitation_id", invitationId}});
  } catch (const model::AccountRpcException&) {
    return std::nullopt;
  }
  platform::json_detail::requireObject(reply);
  return reply;
}

// Repeats send and the host request, and returns whether a host is there. On an
// AccountRpcException or InvitationException the previous answer is returned, so neither ends the
// wait.
bool InviteeJoinOperations::resendAccepted(const std::string& accountId, const Accepted& invitation) {
  const bool fallback = invitation.hosted.value_or(true);
  try {
    send(accountId, invitation);
    const bool answer = askHost(accountId, invitation.invitationId);
    if (invitation.hosted != std::optional<bool>(answer)) {
      // The record is read again because send may have stored a newer acceptance than the one in
      // invitation; writing that older copy back would lose it.
      if (std::optional<Accepted> stored = readAccepted(accountId)) {
        WipedText wipeStored(stored->secret);
        stored->hosted = answer;
        writeAccepted(accountId, *stored);
      }
    }
    return answer;
  } catch (const model::AccountRpcException&) {
    return fallback;
  } catch (const InvitationException&) {
    return fallback;
  }
}

// False comes only from having no host join or from an answer of none. A failed request does not
// prove that the family has no host, so it gives true; cancellation is passed on.
bool InviteeJoinOperations::askHost(const std::string& accountId, const std::string& invitationId) {
  if (!hostJoin_) return false;
  try {
    return hostJoin_->ask(accountId, invitationId).has_value();
  } catch (...) {
    platform::rethrowIfCancelled();
    return true;
  }
}

// None means not yet: no acceptance, no view, or a failure other than cancellation, all left to a
// later check. On success the record is deleted before the refresh in joined, so the link secret
// leaves the storage even if that refresh fails.
std::optional<InvitationWait> InviteeJoinOperations::adopt(const std::string& accountId, const Accepted& invitation) {
  if (!invitation.acceptance) return std::nullopt;
  std::optional<FamilyView> view;
  try {
    view = lists_->adoptFamilyByInvitation(accountId, idBytes(invitation.familyId), *invitation.acceptance);
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
  if (!view) return std::nullopt;
  // An adopted view must contain this account as a member. The check stands outside the try above,
  // so its failure reaches the caller instead of reading as not yet.
  if (!view->family || !view->family->state.member(idBytes(accountId))) throw platform::IllegalStateError("Check failed.");
  forgetAccepted(accountId);
  joined(accountId);
  return invitation_wait::Joined{invitation.inviterName};
}

void InviteeJoinOperations::joined(const std::string& accountId) { readAfterChange(*familyRepo_, accountId); }

// The canonical form leads different spellings of one account id to one record; without it a read
// could miss what a write stored.
std::string InviteeJoinOperations::keyOf(const std::string& accountId) const {
  return KEY_PREFIX + model::canonicalUuid(accountId);
}

// None only when nothing is stored; a record that does not parse or lacks a required value throws
// and stays in the storage. The result carries the secret as hex text, which the caller must wipe.
std::optional<Accepted> InviteeJoinOperations::readAccepted(const std::string& accountId) {
  std::optional<std::string> text = storage_->retrieveString(keyOf(accountId));
  if (!text) return std::nullopt;
  WipedText wipeText(*text);
  // Parsed as secret JSON: every copy of the link secret the parser and the value hold is
  // wiped when freed; the one copied out is wiped on every path but the return.
  const SecretJson json = platform::parseStrictSecret(*text);
  platform::json_detail::requireObject(json);
  Accepted invitation;
  try {
    invitation.invitationId = invitation_json::requiredString(json, "invitation");
    invitation.familyId = invitation_json::requiredString(json, "family");
    invitation.secret = invitation_json::requiredString(json, "s");
    if (std::optional<std::string> acceptance = invitation_json::stringOrNull(json, "acceptance")) {
      invitation.acceptance = ListBytes(platform::fromHex(*acceptance));
    }
    invitation.inviterName = invitation_json::stringOrNull(json, "inviter_name");
    const SecretJson* at = platform::json_detail::findMember(json, "accepted_at_ms");
    if (at == nullptr || !at->is_primitive() || at->is_null()) {
      throw platform::IllegalArgumentError("Required value was null.");
    }
    invitation.acceptedAtMs = invitation_json::longOf(*at);
    if (std::optional<std::string> hosted = invitation_json::stringOrNull(json, "hosted")) {
      try {
        // A host answer that is no boolean becomes unset, which waiting and resendAccepted read as
        // true, so the rest of the record stays usable.
        invitation.hosted = invitation_json::booleanOf(*hosted);
      } catch (const platform::IllegalStateError&) {
        invitation.hosted.reset();
      }
    }
  } catch (...) {
    platform::wipe(invitation.secret);
    throw;
  }
  return invitation;
}

void InviteeJoinOperations::writeAccepted(const std::string& accountId, const Accepted& invitation) {
  // Secret JSON: the value's copy of the link secret and the writer's buffers are wiped when
  // freed, and the text handed to the storage is wiped however the write ends.
  SecretJson json = SecretJson::object();
  json["invitation"] = secretText(invitation.invitationId);
  json["family"] = secretText(invitation.familyId);
  json["s"] = secretText(invitation.secret);
  json["acceptance"] = invitation.acceptance ? secretText(platform::toHex(invitation.acceptance->view())) : SecretJson();
  json["inviter_name"] = invitation.inviterName ? secretText(*invitation.inviterName) : SecretJson();
  json["accepted_at_ms"] = invitation.acceptedAtMs;
  if (invitation.hosted) json["hosted"] = *invitation.hosted;
  const platform::SecretString dumped = json.dump();
  std::string text(dumped.begin(), dumped.end());
  WipedText wipeText(text);
  storage_->storeString(keyOf(accountId), text);
}

void InviteeJoinOperations::forgetAccepted(const std::string& accountId) { storage_->deleteItem(keyOf(accountId)); }

// ---- the repository's doors ----

InvitationPreview FamilyInvitationRepo::preview(const std::string& accountId, const InvitationLink& link) {
  return join_.preview(accountId, link);
}

void FamilyInvitationRepo::accept(const std::string& accountId, const InvitationLink& link,
                                  const InvitationPreview& preview) {
  join_.accept(accountId, link, preview);
}

std::optional<InvitationWait> FamilyInvitationRepo::waiting(const std::string& accountId) {
  return join_.waiting(accountId);
}

}  // namespace vorla::family
