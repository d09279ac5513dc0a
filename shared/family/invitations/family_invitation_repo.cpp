/*
 * Runs the inviter's commands on family invitations and answers questions about family membership.
 * A new invitation passes the address, availability and list checks, gets a random secret, is
 * signed by this device, stored as a local record, announced to the server and shown as a row.
 * Sharing and e-mailing later start from that stored record, so they work while it is open, keeps
 * its secret and is within its lifetime. Cancelling ends the record locally before the server is
 * asked. Rows change through edit, and the link secret is copied out of the record for one
 * operation at a time.
 */
#include "shared/family/invitations/family_invitation_repo.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <algorithm>
#include <set>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/invitations/invitation_json.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/invitations/wiped.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using encryption::ListBytes;
using platform::OrderedJson;

// The open record's secret bytes, or none when the record may not be shared now.
std::optional<InvitationRecord> shareable(std::optional<InvitationRecord> record, std::int64_t nowMs) {
  // Cancelling removes the secret and changes the state, so a cancelled record fails here on both
  // counts. Callers may read the secret without another check once a record comes back.
  if (!record || record->state != RecordState::OPEN || !record->secret) return std::nullopt;
  // The end of the lifetime is exclusive: with creation at 1,000 and a lifetime of 500, the record
  // is shareable at 1,499 and closed at 1,500.
  if (!(nowMs < record->createdAtMs + InvitationPolicy::LIFETIME_MS)) return std::nullopt;
  return record;
}

// An address as addresses are compared: trimmed, in lower case.
std::string normalisedAddress(const std::string& email) { return platform::toLowerCase(platform::trim(email)); }

// Whether one of the family's invitations still stands for `address`: invited and not expired
// at `nowMs`, or accepted and waiting to be added.
bool standsFor(const std::vector<ListedInvitation>& listings, const std::string& address, std::int64_t nowMs) {
  // The address passed in must already be normalised, because just the listing's side is
  // normalised here. States other than accepted and invited never block a new invitation.
  return std::any_of(listings.begin(), listings.end(), [&](const ListedInvitation& listing) {
    if (normalisedAddress(listing.email) != address) return false;
    if (listing.state == "accepted") return true;
    if (listing.state != "invited") return false;
    const std::optional<platform::Instant> expires = platform::tryParseInstant(listing.expiresAt);
    // An expiry that cannot be parsed counts as still standing, so an unreadable date refuses a
    // second invitation instead of allowing it. At the exact moment of expiry the invitation no
    // longer stands.
    return !expires || nowMs < expires->time_since_epoch().count();
  });
}

// The ids (16 bytes each) of the family's completed invitations for `address`: each brought in
// the account that accepted it.
std::set<ListBytes> completedFor(const std::vector<ListedInvitation>& listings, const std::string& address) {
  // One address may have several completed invitations, for instance after leaving and joining
  // again, so all their ids are collected; the set drops repeats.
  std::set<ListBytes> ids;
  for (const auto& listing : listings) {
    if (listing.state != "completed" || normalisedAddress(listing.email) != address) continue;
    try {
      ids.insert(ListBytes(model::uuidToBytes(listing.invitationId)));
    } catch (const platform::IllegalArgumentError&) {
      // A listing without a usable id names no member.
    }
  }
  return ids;
}

}  // namespace

std::string_view nameOf(InvitationFailure failure) {
  // A value without a described enumerator yields the fallback text, so the result can be used
  // without a check.
  return boost::describe::enum_to_string(failure, "UNKNOWN");
}

const std::string& PersonalSpaceOnce::get() {
  // Just a found value is kept. If the source gives none, the exception leaves the cache empty and
  // the next call asks the source again.
  if (!value_) {
    std::optional<std::string> produced = source_();
    if (!produced) throw platform::IllegalStateError("Required value was null.");
    value_ = std::move(produced);
  }
  return *value_;
}

// Members are initialised in the order the class declares them, not the order written here. The
// codec, author and key helpers must stay declared before the completion and the join, which
// receive pointers to them. The collaborators are moved out of k first, so later initialisers read
// the members and not k.
FamilyInvitationRepo::FamilyInvitationRepo(Collaborators k)
    : rpc_(std::move(k.rpc)),
      lists_(std::move(k.lists)),
      devices_(std::move(k.devices)),
      storage_(std::move(k.storage)),
      crypto_(std::move(k.crypto)),
      records_(std::move(k.records)),
      nowMs_(std::move(k.nowMs)),
      familyRepo_(std::move(k.familyRepo)),
      openSpace_(std::move(k.openSpace)),
      emailSender_(std::move(k.emailSender)),
      hostJoin_(std::move(k.hostJoin)),
      ownEmail_(std::move(k.ownEmail)),
      codec_(crypto_),
      author_(codec_),
      signingKeys_(crypto_),
      listKeys_(crypto_),
      recordStore_(std::make_shared<InvitationRecordStore>(records_, storage_, crypto_, nowMs_)),
      completion_(InvitationCompletion::Collaborators{.rpc = rpc_,
                                                      .lists = lists_,
                                                      .devices = devices_,
                                                      .crypto = crypto_,
                                                      .codec = &codec_,
                                                      .author = &author_,
                                                      .signingKeys = &signingKeys_,
                                                      .records = recordStore_,
                                                      .nowMs = nowMs_}),
      join_(InviteeJoinOperations::Collaborators{.rpc = rpc_,
                                                 .lists = lists_,
                                                 .crypto = crypto_,
                                                 .codec = &codec_,
                                                 .author = &author_,
                                                 .signingKeys = &signingKeys_,
                                                 .listKeys = &listKeys_,
                                                 .storage = storage_,
                                                 .familyRepo = familyRepo_,
                                                 .hostJoin = hostJoin_,
                                                 .nowMs = nowMs_}),
      state_(InvitationsState{}),
      stateStore_(storage_) {}

// ---- availability and family ----

InviteAvailability FamilyInvitationRepo::availability(const std::string& accountId) {
  // The order decides which answer wins: no family comes before held, and held before the state of
  // the lists. Both the account's own list and the family's must be current with no higher
  // incarnation on the server; a missing family list therefore gives PAUSED.
  const FamilyState family = familyRepo_->current(accountId);
  if (!family.familyId) return InviteAvailability::NOT_IN_FAMILY;
  if (family.held) return InviteAvailability::HELD;
  const ListViews views = lists_->shownViews(accountId);
  const bool own = views.first.sync == ListSync::CURRENT && !views.first.serverHasHigherIncarnation;
  const bool shared = views.second && views.second->sync == ListSync::CURRENT && !views.second->serverHasHigherIncarnation;
  return own && shared ? InviteAvailability::AVAILABLE : InviteAvailability::PAUSED;
}

std::optional<std::string> FamilyInvitationRepo::familyId(const std::string& accountId) {
  return familyRepo_->current(accountId).familyId;
}

std::optional<std::string> FamilyInvitationRepo::memberFamily(const std::string& accountId) {
  // The id is returned in canonical form, so callers can compare it with other canonical ids as
  // text.
  const FamilyAccessStatus status = familyRepo_->status(accountId);
  if (!status.familyId) return std::nullopt;
  return model::canonicalUuid(*status.familyId);
}

bool FamilyInvitationRepo::isFamilyInvitation(const std::string& accountId, const std::string& familyId,
                                              const std::string& invitationId) {
  // Ids may be spelled differently by their sources, so both sides are brought to canonical form
  // before comparison.
  const std::string family = model::canonicalUuid(familyId);
  const std::string wanted = model::canonicalUuid(invitationId);
  std::vector<std::string> known;
  // The ids are copied out under the state mutex and compared after it is released, which also
  // keeps the listing call below outside the lock.
  withStateLock([&](std::optional<Seen>& seen) {
    if (seen && seen->accountId == accountId && seen->familyId == family) {
      for (const auto& [id, _] : seen->rows) known.push_back(id);
    }
  });
  for (const auto& id : known) {
    if (model::canonicalUuid(id) == wanted) return true;
  }
  // A miss in the last computed rows proves nothing, since they may be old or belong to another
  // account or family. The listing has the last word.
  for (const auto& listing : listed(accountId, familyId)) {
    if (model::canonicalUuid(listing.invitationId) == wanted) return true;
  }
  return false;
}

// ---- the inviter's operations ----

CreatedInvitation FamilyInvitationRepo::create(const std::string& accountId, const std::string& email) {
  const std::string address = normalisedAddress(email);
  if (!lumar::ValidationUtilities::isValidEmail(address)) throw InvitationException(InvitationFailure::INVALID_EMAIL);
  // Without a lookup, or when it knows no address for the account, this check is skipped and
  // creation goes on.
  if (ownEmail_) {
    if (const std::optional<std::string> own = ownEmail_(accountId); own && normalisedAddress(*own) == address) {
      throw InvitationException(InvitationFailure::OWN_ADDRESS);
    }
  }
  if (availability(accountId) != InviteAvailability::AVAILABLE) throw InvitationException(InvitationFailure::PAUSED);
  const std::string personalSpaceId = personalSpace(accountId);
  // The record has to be stored before the server is told, so a personal space that cannot be
  // written stops the creation before a secret exists.
  if (!records_->writable(accountId, personalSpaceId)) {
    throw InvitationException(InvitationFailure::PERSONAL_SPACE_BUSY);
  }
  const ListViews views = lists_->views(accountId);
  // The lists as they stand now, not as they were last shown: the invitation is signed against
  // the family's list and the check for a member below reads it, so neither goes ahead on a list
  // that cannot be verified.
  const auto current = [](ListSync sync, bool higher) { return sync == ListSync::CURRENT && !higher; };
  // An absent family list passes this test and is caught by the null check that follows, as an
  // illegal state and not as PAUSED.
  if (!current(views.first.sync, views.first.serverHasHigherIncarnation) ||
      (views.second && !current(views.second->sync, views.second->serverHasHigherIncarnation))) {
    throw InvitationException(InvitationFailure::PAUSED);
  }
  if (!views.second || !views.second->family) throw platform::IllegalStateError("Required value was null.");
  const FamilyView& familyView = *views.second;
  const std::string familyId = model::uuidFromBytes(familyView.familyId.view());
  // The head is taken from the same view that the member check reads, so the authorization is
  // signed against the list that was checked.
  const encryption::Head authHead = familyView.family->head;
  // One invitation for one address: a second would take a second seat of the family. Nor one
  // for a member: the server lists no member's address, but the family's signed list names the
  // invitation each member joined through, and the listing that invitation's address. Someone
  // who joined and left again is no member, and can be invited again.
  const std::vector<ListedInvitation> listings = listed(accountId, familyId);
  if (standsFor(listings, address, nowMs_())) throw InvitationException(InvitationFailure::ALREADY_INVITED);
  bool member = false;
  try {
    member = lists_->joinedThrough(accountId, familyView, completedFor(listings, address));
  } catch (const ListUnverifiedException&) {
    // Whether the address is a member's cannot be told: no seat is offered on a guess.
    throw InvitationException(InvitationFailure::PAUSED);
  }
  if (member) throw InvitationException(InvitationFailure::ALREADY_MEMBER);

  const std::string invitationId = model::randomUuid(model::defaultRandomSource());
  const ListBytes invitationBytes(model::uuidToBytes(invitationId));
  crypto_->initialize();
  platform::Bytes secret = crypto_->randomBytes(static_cast<std::int32_t>(InvitationLink::SECRET_BYTES));
  // The guard is declared after the buffer, so it is destroyed first and zeroes the bytes while
  // they still exist, also when a later step throws.
  Wiped wipeSecret(*crypto_, secret);

  // The server never receives the link secret from this method. It gets the SHA-256 hash of an
  // authentication secret made from the link secret and the invitation id.
  platform::Bytes authSecret = listKeys_.invitationAuth(secret, invitationBytes);
  platform::Bytes tokenHash;
  {
    // The inner block wipes the authentication secret as soon as its hash is taken, well before
    // the server call.
    Wiped wipeAuth(*crypto_, authSecret);
    tokenHash = crypto_->sha256(authSecret);
  }
  // Just the public half leaves the callback. It goes into the authorization, tying the signed
  // statement to the link's secret.
  const ListBytes invitationKey =
      signingKeys_.withInvitation(secret, invitationBytes, [](const encryption::ListSigningKey& key) { return key.publicKey(); });
  // This device's key signs over the family, the invitation id and its public key, the inviting
  // account and the list head. The signing key is used inside the nested callbacks and does not
  // outlive them.
  const encryption::Authorization authorization = devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    return signingKeys_.withDevice(device.seed, ListBytes(model::uuidToBytes(device.keyId)),
                                   [&](const encryption::ListSigningKey& key) {
      return author_.authorization(encryption::InvitationIdentity{familyView.familyId, invitationBytes, invitationKey},
                                   ListBytes(model::uuidToBytes(accountId)), authHead, key);
    });
  });

  InvitationRecord record;
  record.invitationId = invitationId;
  record.familyId = familyId;
  record.secret = platform::toHex(secret);
  record.authorization = encryption::RecipientListCodec::authorizationBytes(authorization);
  record.email = address;
  // This time starts the lifetime that shareable measures, and it also gives the expiry shown when
  // the server's reply has none.
  record.createdAtMs = nowMs_();
  record.operationId = model::randomUuid(model::defaultRandomSource());
  record.state = RecordState::OPEN;
  // If the write throws, the server has not yet heard of the invitation. In the other order, a
  // failed write could leave a seat taken on the server with no secret here to share its link
  // again.
  recordStore_->write(accountId, personalSpaceId, record, 0);

  OrderedJson parameters = OrderedJson::object();
  parameters["p_family_id"] = familyId;
  parameters["p_invitation_id"] = invitationId;
  parameters["p_recipient_email"] = address;
  parameters["p_token_hash"] = byteParameter(tokenHash);
  parameters["p_authorization"] = byteParameter(record.authorization.view());
  OrderedJson reply;
  try {
    reply = rpc_->call(accountId, "list_invitation_create", parameters);
  } catch (const model::AccountRpcException& e) {
    // A full family becomes a failure the caller can show; other refusals pass on unchanged.
    // Either way no row is added, because the edit comes later.
    if (e.reason() == std::optional<std::string>("family_full")) throw InvitationException(InvitationFailure::FAMILY_FULL);
    throw;
  }
  std::optional<std::string> expiresAt;
  // A reply that is no object, or has no expiry, still counts as success. The expiry is then
  // creation time plus lifetime, the same limit shareable applies.
  if (reply.is_object()) expiresAt = invitation_json::stringOrNull(reply, "expires_at");
  if (!expiresAt) {
    expiresAt = platform::formatInstant(platform::Instant(std::chrono::milliseconds(record.createdAtMs + InvitationPolicy::LIFETIME_MS)));
  }

  const SeenRow row{ListedInvitation{invitationId, address, "invited", *expiresAt, false}, record.summary()};
  // The new row goes first and the others keep their order. Skipping an existing row with this id
  // keeps a refresh that has already listed the invitation from being overridden by its older
  // entry.
  edit(accountId, familyId, [&](const SeenRows& rows) {
    SeenRows next;
    next.put(invitationId, row);
    for (const auto& [id, existing] : rows) {
      if (id != invitationId) next.put(id, existing);
    }
    return next;
  });

  // The link must be formatted before the return, when the guard zeroes the secret it is built
  // from.
  std::string link = InvitationLinks::format(InvitationLink(invitationId, secret));
  return CreatedInvitation{invitationId, address, std::move(link)};
}

std::optional<std::string> FamilyInvitationRepo::shareLink(const std::string& accountId, const std::string& invitationId) {
  const std::string personalSpaceId = personalSpace(accountId);
  // The stored secret and the same id go into the link again, so no new invitation is made. None
  // covers a missing, closed or expired record and one without its secret.
  const std::optional<InvitationRecord> record =
      shareable(recordStore_->readRecord(accountId, personalSpaceId, invitationId), nowMs_());
  if (!record) return std::nullopt;
  platform::Bytes secret = platform::fromHex(*record->secret);
  Wiped wipeSecret(*crypto_, secret);
  return InvitationLinks::format(InvitationLink(invitationId, secret));
}

bool FamilyInvitationRepo::canEmail(const std::string& accountId) {
  return emailSender_ && emailSender_->available(accountId);
}

InviteEmailResult FamilyInvitationRepo::sendEmail(const std::string& accountId, const std::string& invitationId) {
  // A missing sender is reported before the personal space is looked up, so that lookup cannot
  // throw in this case. A record that may no longer be shared gives CLOSED instead.
  if (!emailSender_) return InviteEmailResult::FAILED;
  const std::string personalSpaceId = personalSpace(accountId);
  const std::optional<InvitationRecord> record =
      shareable(recordStore_->readRecord(accountId, personalSpaceId, invitationId), nowMs_());
  if (!record) return InviteEmailResult::CLOSED;
  InviteEmailResult result;
  {
    // The block ends the decoded secret's life right after the send, before the row is edited.
    platform::Bytes secret = platform::fromHex(*record->secret);
    Wiped wipeSecret(*crypto_, secret);
    result = emailSender_->send(accountId, invitationId, secret, record->email);
  }
  // ALREADY_SENT marks the row too, so it catches up when an earlier send went through without
  // being noted here. Other results leave the row as it was.
  if (result == InviteEmailResult::SENT || result == InviteEmailResult::ALREADY_SENT) {
    edit(accountId, record->familyId, [&](const SeenRows& rows) {
      return editRow(rows, invitationId, [](const SeenRow& row) {
        SeenRow next = row;
        next.listed.emailed = true;
        return next;
      });
    });
  }
  return result;
}

void FamilyInvitationRepo::cancel(const std::string& accountId, const std::string& invitationId) {
  const std::string personalSpaceId = personalSpace(accountId);
  // The local record is ended first, so the link can no longer be shared from it even if the
  // server call below fails. The text is overwritten before reset, because releasing a string does
  // not clear its memory.
  recordStore_->update(accountId, personalSpaceId, invitationId, [](const InvitationRecord& record) {
    InvitationRecord next = record;
    if (next.secret) platform::wipe(*next.secret);
    next.secret.reset();
    next.state = RecordState::CANCELLED;
    return next;
  });
  recordStore_->rememberEnded(accountId, {invitationId});
  // This first edit closes the record's part of the row and leaves the listed state alone, since
  // the server has not answered yet.
  edit(accountId, std::nullopt, [&](const SeenRows& rows) {
    return editRow(rows, invitationId, [](const SeenRow& row) {
      SeenRow next = row;
      if (next.record) {
        next.record->open = false;
        next.record->keepsLink = false;
      }
      return next;
    });
  });
  try {
    rpc_->call(accountId, "invitation_cancel", OrderedJson{{"p_invitation_id", invitationId}});
  } catch (const model::AccountRpcException& e) {
    // An invitation that was already completed is not reported as an error. Any other refusal
    // reaches the caller with the listed state unchanged, while the local record stays cancelled.
    if (e.reason() != std::optional<std::string>("invitation_completed")) throw;
  }
  // The listed state turns to cancelled after the server call, so a row never claims it while that
  // call is pending or has failed with a rethrown error.
  edit(accountId, std::nullopt, [&](const SeenRows& rows) {
    return editRow(rows, invitationId, [](const SeenRow& row) {
      SeenRow next = row;
      next.listed.state = "cancelled";
      return next;
    });
  });
}

}  // namespace vorla::family
