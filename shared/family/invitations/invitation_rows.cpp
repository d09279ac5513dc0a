// The inviter's rows: the server's listing joined with the local records, kept as `seen` and
// published as InvitationsState.
#include "platform/time/iso8601.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/invitations/invitation_json.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

// Listings in these two states never become visible rows. Any other state text, even one not known
// here, counts as still running and is shown as INVITED unless it is "accepted" or a later check
// in rowOf decides otherwise.
bool ended(const std::string& state) { return state == "completed" || state == "cancelled"; }

// The bare tick count is compared with nowMs_() and the day constants, so the parsed time point
// must keep counting in milliseconds.
std::int64_t msOf(const std::string& instant) {
  return platform::parseInstant(instant).time_since_epoch().count();
}

}  // namespace

std::vector<ListedInvitation> FamilyInvitationRepo::listed(const std::string& accountId, const std::string& familyId) {
  const OrderedJson reply = rpc_->call(accountId, "invitations", OrderedJson{{"p_family_id", familyId}});
  if (!reply.is_array()) platform::json_detail::wrongType(platform::json_detail::Location{}, "an array", reply.type_name());
  std::vector<ListedInvitation> out;
  out.reserve(reply.size());
  for (const auto& element : reply) {
    platform::json_detail::requireObject(element);
    ListedInvitation listing;
    listing.invitationId = invitation_json::requiredString(element, "invitation_id");
    listing.email = invitation_json::requiredString(element, "recipient_email");
    listing.state = invitation_json::requiredString(element, "state");
    listing.expiresAt = invitation_json::requiredString(element, "expires_at");
    // The flag is optional, unlike the four fields above. Absent, null, an array or an object all
    // give false; null needs its own test because is_primitive is true for it.
    const OrderedJson* emailed = platform::json_detail::findMember(element, "emailed");
    listing.emailed = emailed != nullptr && emailed->is_primitive() && !emailed->is_null() &&
                      platform::primitiveContent(*emailed) == "true";
    out.push_back(std::move(listing));
  }
  return out;
}

std::string FamilyInvitationRepo::personalSpace(const std::string& accountId) {
  if (openSpace_) {
    // The open space is used only when it belongs to the asked account; after an account switch it
    // could be someone else's, and records would then be looked up in the wrong space. Otherwise
    // the id comes from the account's device identity.
    if (std::optional<model::account_access::SpaceReady> open = openSpace_(); open && open->accountId == accountId) {
      return open->personalSpaceId;
    }
  }
  return devices_->withDevice(accountId, [](const FamilyDeviceIdentity& device) { return device.personalSpaceId; });
}

// Reads seen_ directly, so the caller must hold the state lock, as rows does. A listing that
// equals the one seen before keeps its old summary, which saves reading and decrypting its record
// again.
RowsRead FamilyInvitationRepo::withRecords(const std::string& accountId, const std::string& familyId,
                                           const std::vector<ListedInvitation>& listings, PersonalSpaceOnce& personal,
                                           bool canInvite) {
  // Rows seen for another account or family are ignored, which makes every listing count as
  // changed.
  const SeenRows* previous = seen_ && seen_->accountId == accountId && seen_->familyId == familyId ? &seen_->rows : nullptr;
  const std::int64_t now = nowMs_();
  std::vector<std::string> endedIds;
  RowsRead read;
  for (const auto& listing : listings) {
    const SeenRow* before = previous ? previous->find(listing.invitationId) : nullptr;
    const bool changed = before == nullptr || !(before->listed == listing);
    if (ended(listing.state)) {
      // Only a newly seen ending is remembered, and only until a day after the expiry: 23 hours
      // past it is stored, 25 hours past it is not. An expiry still ahead gives a negative
      // difference and is stored too.
      if (changed && now - msOf(listing.expiresAt) < DAY_MS) endedIds.push_back(listing.invitationId);
      read.rows.put(listing.invitationId, SeenRow{listing, std::nullopt});
      continue;
    }
    const bool accepted = listing.state == "accepted";
    // The order matters: before is null only when changed is true, so the later tests may
    // dereference it. An unreadable record is tried again each time. For an inviter, an accepted
    // one is also read each time, because seen rows hold just the summary while read.accepted
    // hands on the whole record.
    const bool readAgain = changed || (before->record && before->record->unreadable) || (canInvite && accepted);
    std::optional<RecordSummary> summary;
    if (readAgain) {
      std::optional<InvitationRecord> record =
          recordStore_->readRecord(accountId, personal.get(), listing.invitationId);
      // The summary has to be taken before the record is moved away below. An accepted invitation
      // without a record still gets an entry in read.accepted, holding none.
      if (record) summary = record->summary();
      if (accepted) read.accepted.put(listing.invitationId, std::move(record));
    } else {
      summary = before->record;
    }
    read.rows.put(listing.invitationId, SeenRow{listing, summary});
  }
  if (!endedIds.empty()) recordStore_->rememberEnded(accountId, endedIds);
  return read;
}

InvitationRow FamilyInvitationRepo::bareRow(const ListedInvitation& listed, InvitationRowState state) {
  return InvitationRow{listed.invitationId, listed.email, state, listed.expiresAt, false, false};
}

// Decides what one listing shows at the given time, or none to hide it. The first matching test
// wins, so a record that is no longer open hides the row even while the server still lists the
// invitation as running.
std::optional<InvitationRow> FamilyInvitationRepo::rowOf(const SeenRow& row, std::int64_t now) {
  const ListedInvitation& listed = row.listed;
  const std::optional<RecordSummary>& summary = row.record;
  if (ended(listed.state)) return std::nullopt;
  if (summary && !summary->open) return std::nullopt;
  const std::int64_t expiry = msOf(listed.expiresAt);
  // Either clock can end the invitation: the server's expiry or seven days from the record's
  // creation, whichever comes first.
  const bool expired = now >= expiry || (summary && now >= summary->createdAtMs + SEVEN_DAYS_MS);
  // Tested before the expiry result is used, so a placeholder's creation time never makes a row
  // look expired.
  if (summary && summary->unreadable) return bareRow(listed, InvitationRowState::COULD_NOT_VERIFY);
  const bool windowExpired = summary && summary->windowExpired;
  if (expired || windowExpired) {
    // With a record created on day 0 and a server expiry on day 8, the cut-off is day 7: the row
    // shows EXPIRED through day 8 and then disappears. A record flagged windowExpired skips this
    // limit and stays for as long as it is listed.
    const std::int64_t cutOff = summary ? std::min(expiry, summary->createdAtMs + SEVEN_DAYS_MS) : expiry;
    if (now - cutOff > DAY_MS && !windowExpired) return std::nullopt;
    return bareRow(listed, InvitationRowState::EXPIRED);
  }
  if (listed.state == "accepted") {
    return bareRow(listed, summary && summary->failed ? InvitationRowState::COULD_NOT_VERIFY
                                                      : InvitationRowState::ACCEPTED_ADDING);
  }
  return InvitationRow{listed.invitationId, listed.email, InvitationRowState::INVITED, listed.expiresAt,
                       summary && summary->keepsLink, listed.emailed};
}

// Builds the rows afresh for the caller without storing them in seen_ or publishing them. An
// account without a family gets an empty list.
std::vector<InvitationRow> FamilyInvitationRepo::rows(const std::string& accountId) {
  const std::optional<std::string> family = familyId(accountId);
  if (!family) return {};
  const std::vector<ListedInvitation> listings = listed(accountId, *family);
  RowsRead read;
  // The server is asked before the lock is taken, but the blocking record reads happen under it,
  // since withRecords compares against seen_.
  withStateLock([&](std::optional<Seen>&) {
    PersonalSpaceOnce personal([&] { return std::optional<std::string>(personalSpace(accountId)); });
    read = withRecords(accountId, *family, listings, personal, false);
  });
  const std::int64_t now = nowMs_();
  std::vector<InvitationRow> out;
  for (const auto& [_, row] : read.rows) {
    if (std::optional<InvitationRow> shown = rowOf(row, now)) out.push_back(std::move(*shown));
  }
  return out;
}

// Does nothing when the seen rows belong to another account or, if a family is given, to another
// family. Both ids are brought to canonical form, so a difference in spelling alone does not drop
// the edit.
void FamilyInvitationRepo::edit(const std::string& accountId, const std::optional<std::string>& familyId,
                                const RowsTransform& transform) {
  const std::optional<std::string> family = familyId ? std::optional(model::canonicalUuid(*familyId)) : std::nullopt;
  withStateLock([&](std::optional<Seen>& seen) {
    if (!seen || seen->accountId != accountId) return;
    if (family && model::canonicalUuid(seen->familyId) != *family) return;
    // The new value is complete before it replaces the old one, so a transform that throws leaves
    // the seen rows untouched. Publishing inside the lock keeps published states in the order of
    // the edits.
    Seen next{seen->accountId, seen->familyId, seen->canInvite, seen->paused, transform(seen->rows)};
    seen = std::move(next);
    publishSeen();
  });
}

// Returns a changed copy in the same order; an unknown id gives an equal copy.
SeenRows FamilyInvitationRepo::editRow(const SeenRows& rows, const std::string& invitationId,
                                       const std::function<SeenRow(const SeenRow&)>& change) {
  SeenRows next;
  for (const auto& [id, row] : rows) next.put(id, id == invitationId ? change(row) : row);
  return next;
}

// Takes no lock itself and must run under the state lock. Rows are judged against the current
// time, so one may turn EXPIRED or vanish though the edit did not touch it.
void FamilyInvitationRepo::publishSeen() {
  if (!seen_) return;
  const std::int64_t now = nowMs_();
  InvitationsState state;
  state.accountId = seen_->accountId;
  state.familyId = seen_->familyId;
  state.visible = true;
  state.canInvite = seen_->canInvite;
  state.paused = seen_->paused;
  for (const auto& [_, row] : seen_->rows) {
    if (std::optional<InvitationRow> shown = rowOf(row, now)) state.rows.push_back(std::move(*shown));
  }
  publish(state);
}

void FamilyInvitationRepo::publish(const InvitationsState& state) {
  state_.set(state);
  // A state without an account has no key to be stored under, so it is only published in memory.
  if (!state.accountId) return;
  try {
    stateStore_.write(state);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    // The published state stands; the stored copy catches up at the next publish.
  }
}

void FamilyInvitationRepo::withStateLock(const std::function<void(std::optional<Seen>& seen)>& block) {
  stateMutex_.withLock([&] { block(seen_); });
}

}  // namespace vorla::family
