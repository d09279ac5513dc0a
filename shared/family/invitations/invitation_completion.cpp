// The completion of accepted invitations: evidence, the invitee's chain, the delivery plan, the
// member add with the sealed key epochs, and the recording of the outcome in the record.
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/invitations/invitation_json.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using encryption::ListBytes;
using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using platform::OrderedJson;

// The record passed in was read before the completion, so its own summary could still show it as
// open with a link; both members are forced to false here instead of reading the record again.
RecordSummary closedSummary(const InvitationRecord& record) {
  RecordSummary summary = record.summary();
  summary.open = false;
  summary.keepsLink = false;
  return summary;
}

// Builds an updater for records_->update that copies the record and sets one flag. The member
// pointer is captured by value, so the updater can outlive this call.
std::function<InvitationRecord(const InvitationRecord&)> flagging(bool InvitationRecord::*flag) {
  return [flag](const InvitationRecord& record) {
    InvitationRecord next = record;
    next.*flag = true;
    return next;
  };
}

const OrderedJson& objectReply(const OrderedJson& reply) {
  platform::json_detail::requireObject(reply);
  return reply;
}

std::int64_t longMember(const OrderedJson& object, std::string_view key) {
  const OrderedJson* member = platform::json_detail::findMember(object, key);
  // The JSON library counts null as a primitive, so null needs its own test. A missing member,
  // null, an array and an object all end in the same error.
  if (member == nullptr || !member->is_primitive() || member->is_null()) {
    throw platform::IllegalArgumentError("Element " + std::string(key) + " is not a JsonPrimitive");
  }
  return invitation_json::longOf(*member);
}

}  // namespace

InvitationCompletion::InvitationCompletion(Collaborators k)
    : rpc_(std::move(k.rpc)),
      lists_(std::move(k.lists)),
      devices_(std::move(k.devices)),
      crypto_(std::move(k.crypto)),
      codec_(*k.codec),
      author_(*k.author),
      signingKeys_(*k.signingKeys),
      records_(std::move(k.records)),
      nowMs_(std::move(k.nowMs)) {}

// Tries each accepted invitation in listing order. The count covers only members added by this
// pass, while the summaries also hold records closed because the add had already landed, or
// flagged after a failure, so the two can differ in size.
Completed InvitationCompletion::completeListed(
    const std::string& accountId, PersonalSpaceOnce& personal, const std::vector<ListedInvitation>& listed,
    const platform::OrderedMap<std::string, std::optional<InvitationRecord>>& accepted) {
  Completed completed;
  for (const auto& listing : listed) {
    if (listing.state != "accepted") continue;
    std::optional<InvitationRecord> record;
    if (const std::optional<InvitationRecord>* known = accepted.find(listing.invitationId)) {
      // An entry that is present but holds no record is an answer too: it is not read again, and
      // the test below skips it.
      record = *known;
    } else {
      record = records_->readRecord(accountId, personal.get(), listing.invitationId);
    }
    if (!record || record->state != RecordState::OPEN || record->failed || record->windowExpired) continue;
    // The window is half open: a record created at t still qualifies at t + WINDOW_MS - 1 and is
    // skipped from t + WINDOW_MS on.
    if (nowMs_() >= record->createdAtMs + WINDOW_MS) continue;
    if (completeRecording(accountId, personal.get(), *record, completed.summaries)) ++completed.count;
  }
  return completed;
}

// Runs one completion and turns its outcome into a record change and a summary. True means this
// call added the member. The failure is stored rather than handled in the first catch, because the
// list must be asked whether the add landed before the record may be marked as failed. Ordinary
// failures not caught by type below leave this method and end the caller's loop.
bool InvitationCompletion::completeRecording(const std::string& accountId, const std::string& personalSpaceId,
                                             const InvitationRecord& record,
                                             std::unordered_map<std::string, RecordSummary>& summaries) {
  std::exception_ptr failure;
  try {
    // False here means not ready yet, so the record gets neither a flag nor a new summary and a
    // later pass can try again.
    if (!completeOne(accountId, personalSpaceId, record, 1)) return false;
    summaries[record.invitationId] = closedSummary(record);
    return true;
  } catch (...) {
    failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
  }
  // A failed attempt does not prove that the member is absent: the add may have been applied and
  // only its reply lost. In that case the record is closed, but false keeps it out of the count.
  if (landedElsewhere(accountId, record)) {
    markCompleted(accountId, personalSpaceId, record.invitationId);
    summaries[record.invitationId] = closedSummary(record);
    return false;
  }
  std::function<InvitationRecord(const InvitationRecord&)> mark;
  try {
    std::rethrow_exception(failure);
  } catch (const InviteeUnverifiedException&) {
    mark = flagging(&InvitationRecord::failed);
  } catch (const encryption::RecipientListException& e) {
    // These two list errors concern the time window and set windowExpired; every other list error
    // sets failed. Either flag makes completeListed skip the record from then on.
    const bool window = e.error() == encryption::ListError::INVITATION_EXPIRED ||
                        e.error() == encryption::ListError::INVITATION_WINDOW_UNKNOWN;
    mark = flagging(window ? &InvitationRecord::windowExpired : &InvitationRecord::failed);
  } catch (const model::AccountRpcException&) {
    // A failed server call says nothing about the invitee, so no flag is set and the record stays
    // eligible.
    return false;
  }
  if (std::optional<InvitationRecord> updated = records_->update(accountId, personalSpaceId, record.invitationId, mark)) {
    summaries[record.invitationId] = updated->summary();
  }
  return false;
}

// Looks for a member add that carries this record's authorization. An ordinary failure of the
// lookup counts as not found, which leaves the decision to the failure that led here.
bool InvitationCompletion::landedElsewhere(const std::string& accountId, const InvitationRecord& record) {
  try {
    return lists_->hasMemberAdd(accountId, ListBytes(model::uuidToBytes(record.familyId)), record.authorization);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return false;
  }
}

void InvitationCompletion::markCompleted(const std::string& accountId, const std::string& personalSpaceId,
                                         const std::string& invitationId) {
  // Comes before the record update, so the invitation is remembered as ended even when that update
  // fails; an ordinary failure there is swallowed and does not undo a completion that has already
  // happened.
  records_->rememberEnded(accountId, {invitationId});
  try {
    records_->update(accountId, personalSpaceId, invitationId, [](const InvitationRecord& record) {
      InvitationRecord next = record;
      // The bytes are overwritten while the optional still holds them; after reset they could no
      // longer be reached.
      if (next.secret) platform::wipe(*next.secret);
      next.secret.reset();
      next.state = RecordState::COMPLETED;
      return next;
    });
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

// Fetches the evidence and ties it to the local record. The reply must repeat the record's
// authorization exactly, and the decoded authorization comes from the record, not from the reply.
// An empty result means that there is no acceptance yet, which is not a failure.
std::optional<AcceptedEvidence> InvitationCompletion::acceptedEvidence(const std::string& accountId,
                                                                       const InvitationRecord& record) {
  const OrderedJson reply = rpc_->call(accountId, "invitation_evidence", OrderedJson{{"p_invitation_id", record.invitationId}});
  objectReply(reply);
  const std::optional<std::string> authorization = invitation_json::stringOrNull(reply, "authorization");
  if (!authorization || *authorization != platform::toHex(record.authorization.view())) {
    throw InviteeUnverifiedException();
  }
  const std::optional<std::string> acceptanceText = invitation_json::stringOrNull(reply, "acceptance");
  if (!acceptanceText) return std::nullopt;
  encryption::Authorization decodedAuthorization = codec_.decodeAuthorization(record.authorization.view());
  encryption::Acceptance acceptance;
  try {
    // Bad hex and undecodable bytes both count as an unverified invitee. The record's own
    // authorization is decoded outside this try, so a failure there is not blamed on the invitee.
    acceptance = codec_.decodeAcceptance(platform::fromHex(*acceptanceText));
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    throw InviteeUnverifiedException();
  }
  const bool sameInvitation = decodedAuthorization.familyId == acceptance.familyId &&
                              decodedAuthorization.invitationId == acceptance.invitationId;
  // The invitation key from the record's authorization must verify the acceptance. Comparing the
  // family and invitation ids first rejects an acceptance made for another invitation.
  if (!sameInvitation || !crypto_->signVerifyDetached(acceptance.signature.toByteArray(), acceptance.message(),
                                                      decodedAuthorization.invitationKey.toByteArray())) {
    throw InviteeUnverifiedException();
  }
  return AcceptedEvidence{std::move(decodedAuthorization), std::move(acceptance)};
}

// Reads the invitee's account chain from its genesis, with the family's runner entry when the
// family is loaded. List errors are converted here, so even an expiry error raised while reading
// the chain marks the record as failed, not as windowExpired.
encryption::AccountChain InvitationCompletion::inviteeChain(const std::string& accountId,
                                                            const encryption::Acceptance& acceptance,
                                                            const FamilyView& family) {
  std::optional<encryption::RunnerEntry> runner;
  if (family.family) runner = family.family->state.runner;
  std::optional<encryption::AccountChain> chain;
  try {
    chain = lists_->accountFromGenesis(accountId, acceptance.inviteeAccount, acceptance.head.incarnation, runner).first;
  } catch (const encryption::RecipientListException&) {
    throw InviteeUnverifiedException();
  } catch (const ListProtocolException&) {
    throw InviteeUnverifiedException();
  }
  // The acceptance names a head of the account; a chain without a state at that head cannot back
  // it.
  if (!chain->stateAt(acceptance.head)) throw InviteeUnverifiedException();
  return std::move(*chain);
}

// Gathers and checks everything the add needs, then hands over to addMember. It returns false
// while something is still missing and throws when something contradicts the evidence. The
// attempts value is the number of restarts still allowed.
bool InvitationCompletion::completeOne(const std::string& accountId, const std::string& personalSpaceId,
                                       const InvitationRecord& record, std::int32_t attempts) {
  std::optional<AcceptedEvidence> evidence = acceptedEvidence(accountId, record);
  if (!evidence) return false;
  ListViews views = lists_->views(accountId);
  // Both the account view and the family view must be current, since the new version is built on
  // the family head seen here.
  if (!views.second || views.second->sync != ListSync::CURRENT || views.first.sync != ListSync::CURRENT) return false;
  FamilyView& family = *views.second;
  encryption::AccountChain chain = inviteeChain(accountId, evidence->acceptance, family);

  OrderedJson plan = rpc_->call(accountId, "invitation_delivery_plan", OrderedJson{{"p_invitation_id", record.invitationId}});
  objectReply(plan);
  const std::optional<std::string> recipient = invitation_json::stringOrNull(plan, "recipient_account_id");
  // The plan must deliver to the very account named in the acceptance; otherwise the keys would be
  // sealed for someone else.
  if (!recipient || *recipient != model::uuidFromBytes(evidence->acceptance.inviteeAccount.view())) {
    throw InviteeUnverifiedException();
  }
  // Epoch 0 leaves no key to deliver, so the completion waits instead of failing.
  if (longMember(plan, "epoch") == 0) return false;
  const OrderedJson* listed = platform::json_detail::findMember(plan, "recipients");
  if (listed == nullptr || !listed->is_array()) {
    platform::json_detail::wrongType(platform::json_detail::Location{}, "an array",
                                     listed == nullptr ? "nothing" : listed->type_name());
  }
  std::vector<encryption::Recipient> recipients = SetupLists::parseRecipients(*listed);

  const SealTarget target = seal_target::Invitee{chain, evidence->acceptance.head, recipients};
  std::optional<SealPermit> permit;
  try {
    // Checks the plan's recipients against the verified lists before any key is opened. It has to
    // run before evidence and recipients are moved into the delivery below, because the target is
    // built from them.
    permit.emplace(SealPermit::check(target, views.first, family, *lists_));
  } catch (const RecipientsUnverifiedException&) {
    throw InviteeUnverifiedException();
  }
  // verifyFamily later receives family.accounts, so the invitee's chain has to be in that set by
  // then.
  family.accounts.insert(chain);
  MemberDelivery delivery{family, std::move(*evidence), std::move(plan), std::move(recipients), std::move(*permit)};
  return addMember(accountId, personalSpaceId, record, delivery, attempts);
}

bool InvitationCompletion::addMember(const std::string& accountId, const std::string& personalSpaceId,
                                     const InvitationRecord& record, MemberDelivery& delivery, std::int32_t attempts) {
  const std::optional<bool> done = devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    return memberAddStep(device, accountId, personalSpaceId, record, delivery, attempts);
  });
  // No value means that the family head moved, so everything is read again with one attempt fewer.
  // Starting from 1, the first head change restarts with 0, and a second one is thrown to
  // completeRecording.
  if (done) return *done;
  return completeOne(accountId, personalSpaceId, record, attempts - 1);
}

// Signs or reuses the member add, queues it, seals the keys, sends both and commits the result. It
// returns true when the member was added and no value when the caller should start over; other
// failures are thrown.
std::optional<bool> InvitationCompletion::memberAddStep(const FamilyDeviceIdentity& device, const std::string& accountId,
                                                        const std::string& personalSpaceId,
                                                        const InvitationRecord& record, MemberDelivery& delivery,
                                                        std::int32_t attempts) {
  const FamilyView& family = delivery.family;
  if (!family.family) throw platform::IllegalStateError("Required value was null.");
  const encryption::VerifiedFamily& list = *family.family;

  // A queued member add is sent again only when it adds this very invitee: the same family,
  // signed on the current head, and carrying this evidence's authorization and acceptance.
  std::optional<encryption::SignedVersion> version;
  for (const auto& queued : lists_->store()->pending(accountId)) {
    if (queued.op != FamilyInvitationRepo::OP_MEMBER_ADD || queued.listId != family.familyId) continue;
    if (codec_.link(queued.version).prevHash != list.head.hash) continue;
    const encryption::Body body = codec_.decode(queued.version.body.view());
    if (body.evidence.authorization != delivery.evidence.authorization ||
        body.evidence.acceptance != delivery.evidence.acceptance) {
      continue;
    }
    version = queued.version;
    break;
  }
  // A new version is signed only when the queue held no match, so a repeated attempt sends the
  // same signed bytes as before.
  if (!version) {
    version = signingKeys_.withDevice(device.seed, ListBytes(model::uuidToBytes(device.keyId)),
                                      [&](const encryption::ListSigningKey& key) {
      return author_.memberAdd(list, delivery.evidence.authorization, delivery.evidence.acceptance,
                               ListBytes(model::uuidToBytes(accountId)), key);
    });
  }
  lists_->verifier().verifyFamily(list, *version, family.accounts);
  // Queued after verification but before sealing and sending. If either of those fails, the signed
  // version remains in the queue for the loop above to find on a later pass.
  lists_->store()->putPending(accountId, PendingListOperation{std::string(FamilyInvitationRepo::OP_MEMBER_ADD),
                                                              encryption::ListKind::FAMILY, family.familyId,
                                                              list.head.incarnation, *version});

  // A plan without a space id means the space whose id is the family id.
  const std::string spaceId = invitation_json::stringOrNull(delivery.plan, "space_id")
                                  .value_or(model::uuidFromBytes(family.familyId.view()));
  const std::int64_t epoch = longMember(delivery.plan, "epoch");
  OrderedJson envelopes = seal(device, spaceId, epoch, delivery.recipients, delivery.permit);

  OrderedJson parameters = OrderedJson::object();
  parameters["p_invitation_id"] = record.invitationId;
  // The operation id comes from the record, so repeated attempts for one invitation carry the same
  // id.
  parameters["p_operation_id"] = record.operationId;
  parameters["p_expected_acceptance_revision"] = longMember(delivery.plan, "acceptance_revision");
  parameters["p_expected_authority_revision"] = longMember(delivery.plan, "authority_revision");
  parameters["p_envelopes"] = std::move(envelopes);
  parameters["p_body"] = byteParameter(version->body.view());
  parameters["p_signature"] = byteParameter(version->signature.view());
  OrderedJson reply;
  try {
    reply = rpc_->call(accountId, "list_member_add", parameters);
  } catch (const model::AccountRpcException& e) {
    if (e.reason() == std::optional<std::string>("list_head_changed") && attempts >= 1) {
      // The queued version links to a head that is no longer current and could not be sent again,
      // so it is dropped before the restart. With attempts at 0 the error is rethrown and the
      // entry stays.
      lists_->store()->removePending(accountId, *version);
      return std::nullopt;
    }
    throw;
  }
  objectReply(reply);
  const OrderedJson* receipt = platform::json_detail::findMember(reply, "list");
  if (receipt == nullptr || !receipt->is_object()) {
    platform::json_detail::wrongType(platform::json_detail::Location{}, "an object",
                                     receipt == nullptr ? "nothing" : receipt->type_name());
  }
  // The family list is committed before the record is closed. If the commit throws, the record is
  // still open and completeRecording asks the list whether the add landed.
  lists_->commitFamily(accountId, family, *version, list_replies::parseListReceipt(*receipt));
  markCompleted(accountId, personalSpaceId, record.invitationId);
  return true;
}

// Opens each key epoch from 1 to the current one with this device's seed and seals it again for
// every recipient, so the new member can also read older epochs. Epoch 3 with 2 recipients gives 6
// envelopes, ordered by epoch and then by recipient.
OrderedJson InvitationCompletion::seal(const FamilyDeviceIdentity& device, const std::string& spaceId,
                                       std::int64_t epoch, const std::vector<encryption::Recipient>& recipients,
                                       const SealPermit& permit) {
  // The upper bound also limits the work, as the loop makes one envelope read per epoch.
  if (epoch < 1 || epoch > MAX_EPOCH) throw platform::IllegalArgumentError("Failed requirement.");
  encryption::SpaceKeyEnvelopeCodec codec(crypto_);
  const SpaceKeyReads reads = SpaceKeyReads::over(rpc_);
  OrderedJson envelopes = OrderedJson::array();
  for (std::int64_t e = 1; e <= epoch; ++e) {
    const OrderedJson reply = reads.envelope(device.accountId, spaceId, e);
    objectReply(reply);
    // A missing member compares unequal to the expected text, so absent and wrong ids fail alike.
    if (invitation_json::stringOrNull(reply, "space_id") != spaceId ||
        invitation_json::stringOrNull(reply, "key_id") != device.keyId) {
      throw platform::IllegalStateError("Check failed.");
    }
    const OrderedJson* replyEpoch = platform::json_detail::findMember(reply, "epoch");
    if (replyEpoch == nullptr || !replyEpoch->is_primitive() || replyEpoch->is_null() ||
        invitation_json::longOf(*replyEpoch) != e) {
      throw platform::IllegalStateError("Check failed.");
    }
    const std::string ciphertext = invitation_json::requiredString(reply, "ciphertext");
    platform::Bytes key = codec.open(platform::fromHex(ciphertext),
                                     SpaceKeyEnvelopeContext(spaceId, e, device.keyId, SpaceKeyRecipientKind::DEVICE),
                                     device.seed);
    try {
      for (const auto& recipient : recipients) {
        // Kind 3 is sealed as a recovery key and every other kind as a device key, while the
        // envelope sent carries the recipient's original number.
        const SpaceKeyRecipientKind kind =
            recipient.kind == 3 ? SpaceKeyRecipientKind::RECOVERY : SpaceKeyRecipientKind::DEVICE;
        const std::string keyId = model::uuidFromBytes(recipient.keyId.view());
        // The public key is taken from the permit, which was checked against the lists, and not
        // from the recipient entry in the plan.
        const ListBytes publicKey = permit.publicKey(ListBytes(model::uuidToBytes(keyId)), encryption::wireValue(kind));
        const platform::Bytes sealed =
            codec.seal(SpaceKeyEnvelopeContext(spaceId, e, keyId, kind), key, publicKey.toByteArray());
        OrderedJson envelope = OrderedJson::object();
        envelope["key_id"] = keyId;
        envelope["epoch"] = e;
        envelope["kind"] = recipient.kind;
        envelope["ciphertext"] = platform::toHex(sealed);
        envelopes.push_back(std::move(envelope));
      }
    } catch (...) {
      // The opened key is wiped on this path and on the normal one below, so a failed seal leaves
      // no plain key behind in this buffer.
      crypto_->wipe(key);
      throw;
    }
    crypto_->wipe(key);
  }
  return envelopes;
}

}  // namespace vorla::family
