#include "testing/invitations/invitations_stand_in.hpp"

#include <algorithm>
#include <chrono>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

// The default for nowMs_ until setClock replaces it.
std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Records hold epoch milliseconds so that expiry is a plain integer comparison; replies carry the
// same instant as text.
std::string isoOf(std::int64_t ms) { return platform::formatInstant(platform::Instant(std::chrono::milliseconds(ms))); }

// Throws std::invalid_argument, which answer turns into a 400 with this text, such as
// {"message":"missing parameter p_token"}. A null or a number counts as missing, while an empty
// string passes, so a caller that needs content checks for it, as create does for the address.
std::string textParameter(const Json& p, const char* key) {
  if (!p.is_object() || !p.contains(key) || !p.at(key).is_string()) {
    throw std::invalid_argument(std::string("missing parameter ") + key);
  }
  return p.at(key).get<std::string>();
}

// A canonical id parameter (400 otherwise).
std::string idParameter(const Json& p, const char* key) {
  const std::string id = textParameter(p, key);
  if (!vorla::model::isInCanonicalForm(id)) throw std::invalid_argument(std::string("malformed ") + key);
  return id;
}

// A "\x"-hex byte parameter (400 otherwise).
platform::Bytes bytesParameter(const Json& p, const char* key) {
  const std::string text = textParameter(p, key);
  // The prefix is two characters, a backslash and an x, and is cut off before decoding: "\x0aff"
  // becomes the two bytes 0a ff.
  if (!text.starts_with("\\x")) throw std::invalid_argument(std::string("malformed ") + key);
  std::optional<platform::Bytes> bytes = platform::tryFromHex(std::string_view(text).substr(2));
  if (!bytes) throw std::invalid_argument(std::string("malformed ") + key);
  return *bytes;
}

// Expiry is not a state of its own: nothing rewrites "invited" when the time runs out, so the
// clock has to be compared here. The expiry millisecond itself already counts as closed. An
// accepted invitation stays open, since its invitee is not yet a member.
bool isOpen(const InvitationsStandIn::Invitation& invitation, std::int64_t now) {
  return (invitation.state == "invited" || invitation.state == "accepted") && now < invitation.expiresAtMs;
}

// The saved form of an invitation. loadState reads these same keys, so a renamed key must change
// in both places.
Json toJson(const InvitationsStandIn::Invitation& i) {
  return Json{{"invitation_id", i.invitationId},
              {"family_id", i.familyId},
              {"inviter_id", i.inviterId},
              {"email", i.email},
              {"state", i.state},
              {"created_at_ms", i.createdAtMs},
              {"expires_at_ms", i.expiresAtMs},
              {"emailed", i.emailed},
              {"token_hash", i.tokenHash},
              {"authorization", i.authorization},
              {"invitee_id", i.inviteeId},
              {"acceptance", i.acceptance},
              {"acceptance_revision", i.acceptanceRevision}};
}

}  // namespace

// codec_ is built from the member crypto_, not from the moved-out parameter; that works because
// crypto_ is declared before codec_ and members are initialised in declaration order. The
// registered lambdas capture this, so the object has to stay at its address while the backend can
// call them.
InvitationsStandIn::InvitationsStandIn(LocalBackend& backend, ListStandIn& lists,
                                       std::shared_ptr<encryption::ICryptoBox> crypto)
    : lists_(lists), crypto_(std::move(crypto)), codec_(crypto_), nowMs_(systemNowMs) {
  backend.procedure("list_invitation_create", [this](const BackendCall& call) {
    return answer("list_invitation_create", call, [this](const std::string& a, const Json& p) { return create(a, p); });
  });
  backend.procedure("invitations", [this](const BackendCall& call) {
    return answer("invitations", call, [this](const std::string& a, const Json& p) { return list(a, p); });
  });
  backend.procedure("invitation_cancel", [this](const BackendCall& call) {
    return answer("invitation_cancel", call, [this](const std::string& a, const Json& p) { return cancel(a, p); });
  });
  backend.procedure("invitation_preview", [this](const BackendCall& call) {
    return answer("invitation_preview", call, [this](const std::string& a, const Json& p) { return preview(a, p); });
  });
  backend.procedure("list_invitation_accept", [this](const BackendCall& call) {
    return answer("list_invitation_accept", call, [this](const std::string& a, const Json& p) { return accept(a, p); });
  });
  backend.procedure("invitation_status", [this](const BackendCall& call) {
    return answer("invitation_status", call, [this](const std::string& a, const Json& p) { return status(a, p); });
  });
  backend.procedure("invitation_evidence", [this](const BackendCall& call) {
    return answer("invitation_evidence", call, [this](const std::string& a, const Json& p) { return evidence(a, p); });
  });
  backend.procedure("invitation_delivery_plan", [this](const BackendCall& call) {
    return answer("invitation_delivery_plan", call,
                  [this](const std::string& a, const Json& p) { return deliveryPlan(a, p); });
  });
  // memberAdd goes through answer by itself. Wrapping it in answer here as well would lock the
  // non-recursive mutex_ twice on one thread.
  backend.procedure("list_member_add", [this](const BackendCall& call) { return memberAdd(call); });
  backend.procedure("invitation_host", [this](const BackendCall& call) {
    return answer("invitation_host", call, [this](const std::string& a, const Json& p) { return host(a, p); });
  });
}

// The parts of Connections are optional: handlers test each pointer and function before use and
// fall back to null, 0 or {}. The pointers are not owned. profileName and host are called with
// mutex_ held, so they must not call back into this object's locking methods.
void InvitationsStandIn::connect(Connections connections) {
  std::lock_guard lock(mutex_);
  connections_ = std::move(connections);
}

// Waits until whoever holds mutex_ has released it before the members are destroyed.
InvitationsStandIn::~InvitationsStandIn() { std::lock_guard lock(mutex_); }

// The function must not be empty, as it is called without a test, and it runs with mutex_ held, so
// it must not call a method that locks it.
void InvitationsStandIn::setClock(std::function<std::int64_t()> nowMs) {
  std::lock_guard lock(mutex_);
  nowMs_ = std::move(nowMs);
}

void InvitationsStandIn::onChange(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(changed);
}

void InvitationsStandIn::onMail(std::function<void(const Mail&)> mailed) {
  std::lock_guard lock(mutex_);
  onMail_ = std::move(mailed);
}

// Copies the callback under the lock and calls it after the release, so the callback can itself
// call locking methods such as saveState. Must not be called with mutex_ held.
void InvitationsStandIn::changed() {
  std::function<void()> told;
  {
    std::lock_guard lock(mutex_);
    told = onChange_;
  }
  if (told) told();
}

// The common path of the procedures: sign-in, then a scripted reply if there is one, then the
// handler under mutex_. Handlers therefore call each other directly and must not lock, call
// changed() or broadcast. A scripted reply replaces the handler and skips the broadcast and the
// change notice.
Reply InvitationsStandIn::answer(const std::string& procedure, const BackendCall& call,
                                 const std::function<Json(const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    try {
      reply = Reply{200, handle(*call.userId, call.body).dump()};
    } catch (const Refusal& refusal) {
      return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
    } catch (const std::exception& e) {
      return Reply{400, Json{{"message", e.what()}}.dump()};
    }
  }
  std::optional<std::string> announced;
  std::optional<std::string> joined;
  {
    std::lock_guard lock(mutex_);
    // Swapping with empty optionals takes the announcement and clears it, so that a later call
    // does not send it again.
    announced.swap(announce_);
    joined.swap(announceJoined_);
  }
  if (announced) broadcastAuthority(*announced, joined);
  // Read-only procedures are listed here so that they do not report a change. A new read-only
  // procedure has to be added, or it will trigger onChange_ on success.
  if (procedure != "invitations" && procedure != "invitation_status" && procedure != "invitation_evidence" &&
      procedure != "invitation_delivery_plan" && procedure != "invitation_preview" && procedure != "invitation_host") {
    changed();
  }
  return reply;
}

// Having no family and being in another one get the same refusal. With notHeld, a member listed in
// the family's held accounts is refused too, with its own message; list and cancel pass false and
// so admit held members. After a normal return, lists_.familyOf(accountId) has had a value, which
// create and memberAdd rely on.
void InvitationsStandIn::requireMember(const std::string& accountId, const std::string& familyId, bool notHeld) const {
  const std::optional<ListStandIn::Family> family = lists_.familyOf(accountId);
  if (!family || family->familyId != familyId) throw Refusal{403, "family_access_denied"};
  if (notHeld && std::find(family->held.begin(), family->held.end(), accountId) != family->held.end()) {
    throw Refusal{403, "family_access_held"};
  }
}

// Counts the places promised but not yet taken. Completed invitations are left out because their
// invitee is already among the family's members and would be counted twice.
std::size_t InvitationsStandIn::openIn(const std::string& familyId, std::int64_t now) const {
  return static_cast<std::size_t>(std::count_if(invitations_.begin(), invitations_.end(), [&](const Invitation& i) {
    return i.familyId == familyId && isOpen(i, now);
  }));
}

Json InvitationsStandIn::create(const std::string& accountId, const Json& p) {
  const std::string familyId = idParameter(p, "p_family_id");
  const std::string invitationId = idParameter(p, "p_invitation_id");
  const std::string email = textParameter(p, "p_recipient_email");
  const platform::Bytes tokenHash = bytesParameter(p, "p_token_hash");
  // A SHA-256 digest is 32 bytes long; another length could not match the hash openWithToken
  // computes.
  if (tokenHash.size() != 32 || email.empty()) throw std::invalid_argument("malformed invitation");
  const encryption::Authorization authorization = codec_.decodeAuthorization(bytesParameter(p, "p_authorization"));
  // Binds the authorization to this request: its family, its invitation and the signed-in caller
  // must agree. accept later trusts the ids and the invitation key in the stored authorization, so
  // a mismatch has to be stopped here.
  if (authorization.familyId.toByteArray() != model::uuidToBytes(familyId) ||
      authorization.invitationId.toByteArray() != model::uuidToBytes(invitationId) ||
      authorization.inviterAccount.toByteArray() != model::uuidToBytes(accountId)) {
    throw std::invalid_argument("the authorization names another invitation");
  }
  requireMember(accountId, familyId, true);
  const std::int64_t now = nowMs_();
  // Ids are compared across the invitations of every family and in every state, so a cancelled or
  // expired invitation still occupies its id. Lookups by id rely on this uniqueness.
  for (const auto& existing : invitations_) {
    if (existing.invitationId == invitationId) throw Refusal{409, "invitation_exists"};
  }
  const std::size_t members = lists_.familyOf(accountId)->members.size();
  // Open invitations reserve places. With 3 members and 1 open invitation the sum is 4 and a new
  // one fits; with 3 members and 2 open ones it is 5 and the call is refused.
  if (members + openIn(familyId, now) >= FAMILY_LIMIT) throw Refusal{409, "family_full"};
  Invitation invitation;
  invitation.invitationId = invitationId;
  invitation.familyId = familyId;
  invitation.inviterId = accountId;
  invitation.email = email;
  invitation.createdAtMs = now;
  // LIFETIME_MS is 7 × 24 × 3600 × 1000 = 604,800,000.
  invitation.expiresAtMs = now + LIFETIME_MS;
  // Kept as text from toHex, the same function openWithToken applies to its digest, so the two can
  // be compared as strings.
  invitation.tokenHash = platform::toHex(tokenHash);
  invitation.authorization = platform::toHex(bytesParameter(p, "p_authorization"));
  invitations_.push_back(invitation);
  return Json{{"expires_at", isoOf(invitation.expiresAtMs)}};
}

// Ended and expired invitations stay in the answer. An expired one still shows the state it last
// had, so a reader has to look at "expires_at" as well.
Json InvitationsStandIn::list(const std::string& accountId, const Json& p) const {
  const std::string familyId = idParameter(p, "p_family_id");
  requireMember(accountId, familyId, false);
  Json out = Json::array();
  for (const auto& i : invitations_) {
    if (i.familyId != familyId) continue;
    out.push_back(Json{{"invitation_id", i.invitationId},
                       {"recipient_email", i.email},
                       {"state", i.state},
                       {"expires_at", isoOf(i.expiresAtMs)},
                       {"emailed", i.emailed}});
  }
  return out;
}

Json InvitationsStandIn::cancel(const std::string& accountId, const Json& p) {
  const std::string invitationId = idParameter(p, "p_invitation_id");
  auto found = std::find_if(invitations_.begin(), invitations_.end(),
                            [&](const Invitation& i) { return i.invitationId == invitationId; });
  if (found == invitations_.end()) throw Refusal{404, "invitation_not_found"};
  // The family is known only from the invitation, so the lookup comes first: an unknown id gives
  // 404 and a foreign family's invitation 403.
  requireMember(accountId, found->familyId, false);
  if (found->state == "completed") throw Refusal{409, "invitation_completed"};
  // Frees the reserved place at once, as openIn no longer counts it. Cancelling again, or after
  // expiry, succeeds too.
  found->state = "cancelled";
  return nullptr;
}

// The reference points into invitations_: it holds only while mutex_ is held and until the vector
// grows or is replaced, as in create and loadState.
InvitationsStandIn::Invitation& InvitationsStandIn::find(const std::string& invitationId) {
  auto found = std::find_if(invitations_.begin(), invitations_.end(),
                            [&](const Invitation& i) { return i.invitationId == invitationId; });
  if (found == invitations_.end()) throw Refusal{404, "invitation_unavailable"};
  return *found;
}

// The open invitation whose kept hash is the SHA-256 of the secret parameter.
InvitationsStandIn::Invitation& InvitationsStandIn::openWithToken(const Json& p, const char* key, std::int64_t now) {
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  platform::Bytes secret = bytesParameter(p, key);
  const std::string hash = platform::toHex(crypto_->sha256(secret));
  platform::wipe(secret);
  if (hash != invitation.tokenHash || !isOpen(invitation, now)) throw Refusal{404, "invitation_unavailable"};
  return invitation;
}

Json InvitationsStandIn::preview(const std::string& accountId, const Json& p) {
  Invitation& invitation = openWithToken(p, "p_auth", nowMs_());
  // Checked after the token, so a caller without the secret learns nothing about the family.
  // Membership of this same family is what refuses; a caller in another family gets the preview
  // and is turned away in accept.
  if (const auto family = lists_.familyOf(accountId); family && family->familyId == invitation.familyId) {
    throw Refusal{409, "already_in_family"};
  }
  std::optional<std::string> name;
  if (connections_.profileName) name = connections_.profileName(invitation.inviterId);
  return Json{{"invitation_id", invitation.invitationId},
              {"family_id", invitation.familyId},
              {"inviter_name", name ? Json(*name) : Json()},
              {"expires_at", isoOf(invitation.expiresAtMs)}};
}

Json InvitationsStandIn::accept(const std::string& accountId, const Json& p) {
  // The clock is read once and passed on, so this expiry check and the one in openWithToken cannot
  // disagree at the boundary.
  const std::int64_t now = nowMs_();
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  // Comes before the token check so that an ended or expired invitation gives 409; openWithToken
  // would answer the same case with 404.
  if (invitation.state == "completed" || invitation.state == "cancelled" || now >= invitation.expiresAtMs) {
    throw Refusal{409, "invitation_unavailable"};
  }
  openWithToken(p, "p_token", now);
  if (lists_.familyOf(accountId)) throw Refusal{409, "already_in_family"};
  const platform::Bytes bytes = bytesParameter(p, "p_acceptance");
  const encryption::Acceptance acceptance = codec_.decodeAcceptance(bytes);
  const encryption::Authorization authorization = codec_.decodeAuthorization(platform::fromHex(invitation.authorization));
  // The acceptance must name the same family and invitation as the stored authorization, name the
  // caller, and carry a signature that verifies under the authorization's invitation key. Thus an
  // acceptance made for another account or invitation is refused with 400.
  if (acceptance.familyId != authorization.familyId || acceptance.invitationId != authorization.invitationId ||
      acceptance.inviteeAccount.toByteArray() != model::uuidToBytes(accountId) ||
      !crypto_->signVerifyDetached(acceptance.signature.toByteArray(), acceptance.message(),
                                   authorization.invitationKey.toByteArray())) {
    throw std::invalid_argument("the acceptance does not verify");
  }
  // The first account to accept keeps the invitation. The same account may accept again, which
  // replaces its acceptance; a different one is refused. The record changes only below this line,
  // so a refused call leaves it as it was.
  if (!invitation.inviteeId.empty() && invitation.inviteeId != accountId) throw Refusal{409, "invitation_unavailable"};
  invitation.state = "accepted";
  invitation.inviteeId = accountId;
  invitation.acceptance = platform::toHex(bytes);
  // A repeated accept makes earlier delivery plans stale: a plan read at revision 1 is refused by
  // memberAdd once the revision is 2.
  ++invitation.acceptanceRevision;
  // The family's devices verify the invitee's account list from its genesis.
  if (const auto family = lists_.familyOf(invitation.inviterId)) {
    for (const auto& member : family->members) {
      lists_.grant(member, encryption::ListKind::ACCOUNT, encryption::ListBytes(model::uuidToBytes(accountId)));
    }
  }
  // Only noted here, as the handler runs under the lock; answer broadcasts it afterwards.
  announce_ = invitation.familyId;
  return Json{{"state", "accepted"}};
}

Json InvitationsStandIn::status(const std::string& accountId, const Json& p) {
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  const auto family = lists_.familyOf(accountId);
  const bool member = family && family->familyId == invitation.familyId;
  // Outsiders get the same 404 as for an unknown id. Held members may read the state, because the
  // held list is not consulted here.
  if (invitation.inviteeId != accountId && !member) throw Refusal{404, "invitation_unavailable"};
  return Json{{"state", invitation.state}, {"expires_at", isoOf(invitation.expiresAtMs)}};
}

Json InvitationsStandIn::evidence(const std::string& accountId, const Json& p) {
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  requireMember(accountId, invitation.familyId, true);
  return Json{{"authorization", invitation.authorization},
              {"acceptance", invitation.acceptance.empty() ? Json() : Json(invitation.acceptance)}};
}

// The keys come from the invitee's account chain, not from the caller. The two revisions in the
// reply are what memberAdd compares with its expected ones, so a change between plan and add is
// noticed.
Json InvitationsStandIn::deliveryPlan(const std::string& accountId, const Json& p) {
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  requireMember(accountId, invitation.familyId, true);
  if (invitation.state != "accepted") throw Refusal{409, "invitation_unavailable"};
  const encryption::Acceptance acceptance = codec_.decodeAcceptance(platform::fromHex(invitation.acceptance));
  const encryption::AccountChains chains = lists_.accountChains({acceptance.inviteeAccount});
  // The chain is looked up at the incarnation named in the acceptance's head, so the plan stays
  // with the account list the invitee accepted with. Its latest state supplies the devices,
  // including changes made within that incarnation since.
  const encryption::AccountChain* chain = chains.get(acceptance.inviteeAccount, acceptance.head.incarnation);
  if (chain == nullptr) throw Refusal{409, "invitee_unverified"};
  const encryption::AccountState& state = chain->latest().state;
  Json recipients = Json::array();
  for (const auto& device : state.devices) {
    recipients.push_back(Json{{"key_id", model::uuidFromBytes(device.keyId.view())},
                              {"kind", 1},
                              {"public_key", platform::toHex(device.x25519.view())}});
  }
  // The recovery key follows the devices as one more recipient, marked by kind 3 where devices
  // have kind 1.
  recipients.push_back(Json{{"key_id", model::uuidFromBytes(state.recovery.keyId.view())},
                            {"kind", 3},
                            {"public_key", platform::toHex(state.recovery.x25519.view())}});
  std::optional<SpaceRecordStandIn::SpaceStatus> space;
  if (connections_.spaces != nullptr) space = connections_.spaces->statusOf(invitation.familyId);
  // Without a connected or known space, epoch and authority revision are 0. memberAdd falls back
  // to the same 0, so a plan made without a space can still be completed.
  return Json{{"recipient_account_id", invitation.inviteeId},
              {"space_id", invitation.familyId},
              {"epoch", space ? space->epoch : 0},
              {"acceptance_revision", invitation.acceptanceRevision},
              {"authority_revision", space ? space->authorityRevision : 0},
              {"recipients", recipients}};
}

// Completes an accepted invitation: checks revisions and the version's evidence, appends the
// version to the family list, then grants reading rights, enlarges the family and updates its
// space. The checks stand before the append because nothing here undoes it.
Reply InvitationsStandIn::memberAdd(const BackendCall& call) {
  return answer("list_member_add", call, [this](const std::string& accountId, const Json& p) {
    Invitation& invitation = find(idParameter(p, "p_invitation_id"));
    requireMember(accountId, invitation.familyId, true);
    if (invitation.state != "accepted") throw Refusal{409, "invitation_unavailable"};
    std::optional<SpaceRecordStandIn::SpaceStatus> space;
    if (connections_.spaces != nullptr) space = connections_.spaces->statusOf(invitation.familyId);
    const std::int64_t authority = space ? space->authorityRevision : 0;
    // Presence is tested first so that an absent revision gives 409 like a moved one; at() would
    // throw and end as 400.
    if (!p.contains("p_expected_acceptance_revision") || !p.contains("p_expected_authority_revision") ||
        p.at("p_expected_acceptance_revision") != invitation.acceptanceRevision ||
        p.at("p_expected_authority_revision") != authority) {
      throw Refusal{409, "authority_changed"};
    }
    const encryption::Body body = codec_.decode(bytesParameter(p, "p_body"));
    // The acceptance inside the version is encoded again and compared with the bytes kept by
    // accept. A version made for an earlier acceptance or another invitee differs and is refused.
    if (!body.evidence.acceptance ||
        platform::toHex(encryption::RecipientListCodec::acceptanceBytes(*body.evidence.acceptance).view()) !=
            invitation.acceptance) {
      throw std::invalid_argument("the version adds another invitee");
    }
    if (!p.contains("p_envelopes") || !p.at("p_envelopes").is_array()) throw std::invalid_argument("malformed p_envelopes");
    const Reply appended = lists_.appendFrom(accountId, p);
    if (appended.status != 200) {
      // Parsing without exceptions keeps the list's own status even when its body is not JSON; the
      // message is then empty.
      const Json refusal = Json::parse(appended.body, nullptr, false);
      throw Refusal{appended.status, refusal.is_object() ? refusal.value("message", std::string()) : std::string()};
    }
    const encryption::ListBytes invitee(model::uuidToBytes(invitation.inviteeId));
    const encryption::ListBytes familyList(model::uuidToBytes(invitation.familyId));
    ListStandIn::Family family = *lists_.familyOf(accountId);
    lists_.grant(invitation.inviteeId, encryption::ListKind::FAMILY, familyList);
    // Runs before the invitee joins the vector, so it pairs the newcomer with the existing
    // members: they may read its account list and it may read theirs.
    for (const auto& member : family.members) {
      lists_.grant(invitation.inviteeId, encryption::ListKind::ACCOUNT, encryption::ListBytes(model::uuidToBytes(member)));
      lists_.grant(member, encryption::ListKind::ACCOUNT, invitee);
    }
    family.members.push_back(invitation.inviteeId);
    // The enlarged family is handed over once per member, the invitee included, because families
    // are looked up by account.
    for (const auto& member : family.members) lists_.family(member, family);
    if (connections_.spaces != nullptr) {
      for (const auto& envelope : p.at("p_envelopes")) {
        connections_.spaces->putEnvelope(space::DeviceSpaceEnvelope{
            invitation.familyId, envelope.at("epoch").get<std::int64_t>(), envelope.at("key_id").get<std::string>(),
            envelope.at("ciphertext").get<std::string>()});
      }
      connections_.spaces->joinFamily(invitation.inviteeId, invitation.familyId);
      if (space) {
        // The family space's recipients take the new member's; its authority moves on.
        Json recipients = space->recipients;
        // Works only while the state is still "accepted", as deliveryPlan refuses otherwise; this
        // is why "completed" is set further down. It is a direct call under the lock already held.
        const Json plan = deliveryPlan(accountId, p);
        for (const auto& recipient : plan.at("recipients")) recipients.push_back(recipient);
        // The epoch stays and the authority revision rises by one. Going from 4 to 5, for example,
        // makes an add prepared at 4 fail with "authority_changed".
        connections_.spaces->spaceStatus(invitation.familyId,
                                         {space->writable, space->epoch, space->authorityRevision + 1, recipients});
      }
    }
    invitation.state = "completed";
    announce_ = invitation.familyId;
    announceJoined_ = invitation.inviteeId;
    return Json{{"list", Json::parse(appended.body)}};
  });
}

// inviteeId is filled by accept, so before that the lookup is refused for every signed-in account
// with a non-empty id. An absent host function and a family without a runner both give {}.
Json InvitationsStandIn::host(const std::string& accountId, const Json& p) {
  Invitation& invitation = find(idParameter(p, "p_invitation_id"));
  if (invitation.inviteeId != accountId) throw Refusal{404, "invitation_unavailable"};
  std::optional<Json> identity;
  if (connections_.host) identity = connections_.host(invitation.familyId);
  return identity ? *identity : Json::object();
}

// Called by answer without the lock, which it takes itself to copy what it needs. Broadcasting
// follows the release, so a receiver can call back into this object.
void InvitationsStandIn::broadcastAuthority(const std::string& familyId, const std::optional<std::string>& joined) {
  LocalRealtime* realtime = nullptr;
  std::int64_t revision = 1;
  std::optional<std::string> joinedSpace;
  {
    std::lock_guard lock(mutex_);
    realtime = connections_.realtime;
    if (connections_.spaces != nullptr) {
      // The announced revision is at least 1: with no known space, or a revision still at 0, it
      // goes out as 1.
      if (const auto space = connections_.spaces->statusOf(familyId)) revision = std::max<std::int64_t>(1, space->authorityRevision);
      if (joined) {
        if (const auto reader = connections_.spaces->readerOf(*joined); reader && !reader->personalSpaceId.empty()) {
          joinedSpace = reader->personalSpaceId;
        }
      }
    }
  }
  if (realtime == nullptr) return;
  for (const char* kind : {"invitations", "membership"}) {
    realtime->broadcast("realtime:space:" + familyId, "authority_changed", Json{{"kind", kind}, {"revision", revision}});
  }
  if (!joinedSpace) return;
  // The personal space has its own authority revision, so the family's number is not reused on
  // that topic.
  std::int64_t own = 1;
  if (const auto space = connections_.spaces->statusOf(*joinedSpace)) own = std::max<std::int64_t>(1, space->authorityRevision);
  realtime->broadcast("realtime:space:" + *joinedSpace, "authority_changed", Json{{"kind", "membership"}, {"revision", own}});
}

// Returns a copy, so later changes to the invitation do not show in it.
std::optional<InvitationsStandIn::Invitation> InvitationsStandIn::invitation(const std::string& invitationId) const {
  std::lock_guard lock(mutex_);
  for (const auto& i : invitations_) {
    if (i.invitationId == invitationId) return i;
  }
  return std::nullopt;
}

// Moves the state alone: no invitee, acceptance, revision or broadcast goes with it, and the word
// is not checked. An unknown id changes nothing but is still reported to onChange_.
void InvitationsStandIn::setState(const std::string& invitationId, const std::string& state) {
  {
    std::lock_guard lock(mutex_);
    for (auto& i : invitations_) {
      if (i.invitationId == invitationId) i.state = state;
    }
  }
  changed();
}

std::string InvitationsStandIn::inviteEmail(const std::string& accountId, const std::string& invitationId,
                                            const std::string& secretHex, const std::string& recipientEmail) {
  Mail mail;
  std::function<void(const Mail&)> told;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(invitations_.begin(), invitations_.end(),
                              [&](const Invitation& i) { return i.invitationId == invitationId; });
    // isOpen also admits "accepted", so the state is tested again: a link is mailed only while
    // nobody has accepted.
    if (found == invitations_.end() || !isOpen(*found, nowMs_()) || found->state != "invited") return "closed";
    if (found->email != recipientEmail) return "mismatch";
    if (found->inviterId != accountId) return "not_inviter";
    if (found->emailed) return "already_sent";
    platform::Bytes secret = platform::fromHex(secretHex);
    mail = Mail{recipientEmail, family::InvitationLinks::format(family::InvitationLink(invitationId, secret))};
    platform::wipe(secret);
    // Set under the same lock as the check above, so two simultaneous requests cannot both send.
    // It comes after the link is built, so an exception there leaves the invitation unsent.
    found->emailed = true;
    mailbox_.push_back(mail);
    told = onMail_;
  }
  // Both callbacks run after the release, the change notice first; by then the mail is already in
  // the mailbox.
  changed();
  if (told) told(mail);
  return "sent";
}

std::vector<InvitationsStandIn::Mail> InvitationsStandIn::mailbox() const {
  std::lock_guard lock(mutex_);
  return mailbox_;
}

void InvitationsStandIn::script(const std::string& procedure, ScriptedProcedures::Script script) {
  procedures_.script(procedure, std::move(script));
}

std::vector<Json> InvitationsStandIn::calls(const std::string& procedure) const { return procedures_.calls(procedure); }

// Covers invitations and mails, both in their kept order. Scripts, connections, callbacks and the
// clock are not part of it and must be set up again after a load.
Json InvitationsStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json invitations = Json::array();
  for (const auto& i : invitations_) invitations.push_back(toJson(i));
  Json mailbox = Json::array();
  for (const auto& m : mailbox_) mailbox.push_back(Json{{"address", m.address}, {"link", m.link}});
  return Json{{"invitations", invitations}, {"mailbox", mailbox}};
}

void InvitationsStandIn::loadState(const Json& state) {
  try {
    // Both lists are built aside and moved in at the end, so a malformed state throws and leaves
    // the current one untouched. A load does not call onChange_.
    std::vector<Invitation> invitations;
    for (const auto& i : state.at("invitations")) {
      // Positional initialisation: the values must follow the order in which Invitation declares
      // its fields. The fields read with value() may be absent and then become empty or 0.
      invitations.push_back(Invitation{i.at("invitation_id").get<std::string>(), i.at("family_id").get<std::string>(),
                                       i.at("inviter_id").get<std::string>(), i.at("email").get<std::string>(),
                                       i.at("state").get<std::string>(), i.at("created_at_ms").get<std::int64_t>(),
                                       i.at("expires_at_ms").get<std::int64_t>(), i.at("emailed").get<bool>(),
                                       i.at("token_hash").get<std::string>(), i.value("authorization", std::string()),
                                       i.value("invitee_id", std::string()), i.value("acceptance", std::string()),
                                       i.value("acceptance_revision", std::int64_t{0})});
    }
    std::vector<Mail> mailbox;
    for (const auto& m : state.at("mailbox")) {
      mailbox.push_back(Mail{m.at("address").get<std::string>(), m.at("link").get<std::string>()});
    }
    std::lock_guard lock(mutex_);
    invitations_ = std::move(invitations);
    mailbox_ = std::move(mailbox);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("not an invitations state: ") + e.what());
  }
}

}  // namespace vorla::localservices
