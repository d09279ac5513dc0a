/*
 * Sends family access operations to the backend and checks the replies before anything relies on
 * them. Ids passed as separate arguments are checked before any call, and replies are parsed
 * strictly into records. Approval is the long path: read the family revision, obtain a device
 * identity, sign a new family list version, submit it, check the confirmation, and only then
 * commit the version locally. That order keeps an unconfirmed approval out of the local list.
 */
#include "shared/family/family_access_operations.hpp"

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/model/codec/value_codecs.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

[[noreturn]] void unexpectedPin() { throw platform::IllegalStateError(std::string(kUnexpectedPinResponse)); }

// Identifiers from the caller must already be canonical; checked before any call.
void requireCanonical(const std::string& id) {
  // An id that parses but is written differently from its canonical form is refused too, since
  // replies are later compared with it character by character.
  if (model::canonicalUuid(id) != id) throw platform::IllegalArgumentError();
}

Json requestParameters(const std::string& requestId) {
  Json parameters = Json::object();
  parameters["p_request_id"] = requestId;
  return parameters;
}

// The confirmation of a decision: the same request, then the expected state word.
void requireConfirmation(const Json& reply, const std::string& requestId, std::string_view state) {
  platform::json_detail::requireObject(reply);
  // A reply about a different request must not confirm this one, even if its state word is right.
  if (requireReplyString(reply, "request_id") != requestId) unexpectedPin();
  if (requireReplyString(reply, "state") != state) unexpectedPin();
}

FamilyAccessDevice readDevice(const Json& object) {
  platform::json_detail::requireObject(object);
  const Json* metadata = platform::json_detail::findMember(object, "metadata");
  // A null "metadata" is treated like a missing one, leaving platform and model empty. Any other
  // value that is not an object throws.
  if (metadata != nullptr && metadata->is_null()) metadata = nullptr;
  if (metadata != nullptr) platform::json_detail::requireObject(*metadata);
  FamilyAccessDevice device;
  device.keyId = requireReplyId(object, "key_id");
  if (metadata != nullptr) {
    device.platform = optionalReplyString(*metadata, "platform");
    device.model = optionalReplyString(*metadata, "model");
  }
  return device;
}

PendingFamilyAccessRequest readPending(const Json& object) {
  platform::json_detail::requireObject(object);
  PendingFamilyAccessRequest request;
  request.id = requireReplyId(object, "id");
  request.accountId = requireReplyId(object, "account_id");
  request.createdAt = requireReplyString(object, "created_at");
  request.expiresAt = requireReplyString(object, "expires_at");
  request.recipientHash = requireReplyString(object, "recipient_hash");
  // Checked while parsing, so a pending request that reaches the caller always has a well-formed
  // hash.
  if (!isRecipientHash(request.recipientHash)) unexpectedPin();
  const Json& devices = platform::readField<Json>(object, "devices");
  if (!devices.is_array()) platform::json_detail::wrongType(platform::json_detail::Location{"devices", "/devices"}, "an array", devices.type_name());
  // One malformed device makes the whole request fail; none is dropped silently.
  for (const Json& device : devices) request.devices.push_back(readDevice(device));
  return request;
}

}  // namespace

std::string wireName(PersonalResetFamilyMode mode) {
  return model::codec::LowerCaseEnumCodec<PersonalResetFamilyMode>::wireName(mode);
}

std::optional<PersonalResetFamilyMode> personalResetFamilyModeOf(std::string_view word) {
  return model::codec::LowerCaseEnumCodec<PersonalResetFamilyMode>::fromWireName(word);
}

bool isRecipientHash(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Upper-case digits fail as well: 64 characters of "a" pass, 64 of "A" do not.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::int64_t authorityRevisionOf(const Json& reply) {
  platform::json_detail::requireObject(reply);
  return platform::readField<std::int64_t>(reply, "authority_revision");
}

// The bytes 0x0a 0xff become the six characters \x0aff; the doubled backslash in the source is a
// single one in the text.
std::string byteParameter(platform::ByteView bytes) { return "\\x" + platform::toHex(bytes); }

FamilyAccessOperations::FamilyAccessOperations(std::shared_ptr<IFamilySetupBackend> backend,
                                               std::shared_ptr<IFamilyDeviceAccess> devices,
                                               std::optional<ListFlows> flows,
                                               std::shared_ptr<RecipientListRepo> lists)
    : backend_(std::move(backend)), devices_(std::move(devices)), flows_(std::move(flows)), lists_(std::move(lists)) {}

FamilyAccessRequest FamilyAccessOperations::askAgain(const std::string& accountId) {
  // The id is made here, so each call asks under a new one; calling again after a failure is a
  // separate request, not a repeat of the first.
  const std::string requestId = model::randomMessageId();
  const Json reply = backend_->call(accountId, FamilySetupOperation::FAMILY_ACCESS_REQUEST, requestParameters(requestId));
  platform::json_detail::requireObject(reply);
  return readFamilyAccessRequest(reply);
}

void FamilyAccessOperations::cancel(const std::string& accountId, const std::string& requestId) {
  requireCanonical(requestId);
  // The reply is not looked at: returning without an exception is the only sign of success, unlike
  // a decline, which checks the echoed id and state.
  backend_->call(accountId, FamilySetupOperation::FAMILY_ACCESS_CANCEL, requestParameters(requestId));
}

void FamilyAccessOperations::decline(const std::string& accountId, const std::string& requestId) {
  requireCanonical(requestId);
  const Json reply = backend_->call(accountId, FamilySetupOperation::FAMILY_ACCESS_DECLINE, requestParameters(requestId));
  requireConfirmation(reply, requestId, "declined");
}

void FamilyAccessOperations::leave(const std::string& accountId, const std::string& familyId) {
  requireCanonical(familyId);
  Json parameters = Json::object();
  parameters["p_family_id"] = familyId;
  backend_->call(accountId, FamilySetupOperation::FAMILY_LEAVE_HELD, parameters);
}

std::vector<PendingFamilyAccessRequest> FamilyAccessOperations::pendingRequests(const std::string& accountId) {
  const Json reply = backend_->call(accountId, FamilySetupOperation::FAMILY_ACCESS_REQUESTS);
  if (!reply.is_array()) platform::json_detail::wrongType(platform::json_detail::Location{}, "an array", reply.type_name());
  std::vector<PendingFamilyAccessRequest> requests;
  requests.reserve(reply.size());
  // The first malformed element throws and the entire list is lost, so a caller never sees a
  // shortened list as if it were complete.
  for (const Json& element : reply) requests.push_back(readPending(element));
  return requests;
}

void FamilyAccessOperations::approve(const std::string& accountId, const std::string& familyId,
                                     const PendingFamilyAccessRequest& request) {
  requireCanonical(familyId);
  // The revision is read before the collaborators are checked, as the server sees it.
  const std::int64_t revision = authorityRevisionOf(SpaceKeyReads::over(backend_).status(accountId, familyId));
  if (!flows_ || !devices_) throw platform::IllegalStateError("Required value was null.");
  // The callback holds references to this call's arguments and to the revision, so it has to run
  // before this function returns. The device key is used only inside it.
  devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    approveListed(accountId, familyId, request, revision, device);
  });
}

void FamilyAccessOperations::approveListed(const std::string& accountId, const std::string& familyId,
                                           const PendingFamilyAccessRequest& request, std::int64_t revision,
                                           const FamilyDeviceIdentity& device) {
  const auto [own, family] = flows_->views(accountId);
  (void)own;
  // The view must hold the very family the caller named; otherwise this stops before anything is
  // signed or sent.
  if (!family || family->familyId != listIdOf(familyId)) throw ListUnverifiedException();
  // Signing uses the view as it was read. The copy made below is extended for the local commit
  // only.
  const SignedVersion version = flows_->memberReaccept(accountId, family, request.accountId, device.keyId, device.seed);
  // The local commit verifies the version against the view's account chains, which do not yet
  // hold the requester's new incarnation: add it as the signing did.
  FamilyView committed = *family;
  const VerifiedFamily verified = ListFlows::requireVerifiedFamily(family);
  const ListBytes requester = listIdOf(request.accountId);
  // No incarnation means there is nothing to add, and the copy stays equal to the view.
  if (const std::optional<std::uint32_t> incarnation = flows_->reacceptIncarnation(accountId, verified, requester)) {
    committed.accounts.insert(
        lists_->accountFromGenesis(accountId, requester, *incarnation, verified.state.runner).first);
  }
  Json parameters = Json::object();
  parameters["p_request_id"] = request.id;
  // This is the revision read before signing, not a fresh one, so it states which family state the
  // approval was based on. Reading it again here would hide a change made in between.
  parameters["p_expected_family_revision"] = revision;
  parameters["p_body"] = byteParameter(version.body.view());
  parameters["p_signature"] = byteParameter(version.signature.view());
  const Json reply = backend_->call(accountId, FamilySetupOperation::LIST_FAMILY_ACCESS_APPROVE, parameters);
  // Has to come before the commit: a reply with another id or state throws here and leaves the
  // local list as it was, even though the request has already been sent.
  requireConfirmation(reply, request.id, "approved");
  // Commits against the extended copy, not the original view, because verification needs the
  // requester's added account chain. The receipt comes from the same reply that was just
  // confirmed.
  lists_->commitFamily(accountId, committed, version, ListFlows::listReceiptOf(reply));
}

}  // namespace vorla::family
