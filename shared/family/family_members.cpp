/*
 * Applies membership changes to the signed recipient list first and to the server's records
 * second. removeMember and leave use removeListed for the list change, then clear or leaveFamily
 * for the server step; end has the server step alone. leave and end first ask sqlFamily, which
 * gives the family id or refuses from the server's member list. The server steps share one
 * pattern: read the authority revision, call with it, and after an authority_changed refusal
 * repeat once with a newly read one.
 */
#include "shared/family/family_members.hpp"

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

bool hasReason(const model::AccountRpcException& error, std::string_view reason) {
  return error.reason() && *error.reason() == reason;
}

}  // namespace

FamilyMemberOperations::FamilyMemberOperations(std::shared_ptr<IFamilySetupBackend> backend,
                                               std::shared_ptr<IFamilyDeviceAccess> devices, ListFlows flows,
                                               std::shared_ptr<RecipientListRepo> lists, MembershipClears clears)
    : backend_(std::move(backend)),
      devices_(std::move(devices)),
      flows_(std::move(flows)),
      lists_(std::move(lists)),
      clears_(std::move(clears)) {}

void FamilyMemberOperations::removeMember(const std::string& accountId, const std::string& member) {
  // The id is compared as text with accountId below and passed on unchanged, so a spelling that
  // differs from the canonical one is refused here instead of slipping past the self check.
  if (model::canonicalUuid(member) != member) throw platform::IllegalArgumentError();
  if (member == accountId) throw MemberRemovalRefusedException(MemberRemovalRefusal::SELF);
  devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    const auto [own, family] = flows_.views(accountId);
    (void)own;
    if (!family) throw ListUnverifiedException();
    const std::string familyId = model::uuidFromBytes(family->familyId.view());
    const VerifiedFamily verified = ListFlows::requireVerifiedFamily(family);
    // A member already off the signed list (a removal committed before its server step
    // failed) only needs the server's record cleared.
    if (verified.state.member(listIdOf(member))) removeListed(accountId, *family, member, device);
    clear(accountId, familyId, member, true);
  });
}

void FamilyMemberOperations::removeListed(const std::string& accountId, const FamilyView& family,
                                          const std::string& member, const FamilyDeviceIdentity& device) {
  // commitFamily takes the receipt that append returns, so a version whose append throws is not
  // committed. A throw in here also stops removeMember and leave before their server step.
  const SignedVersion version = flows_.memberRemove(accountId, family, member, device.keyId, device.seed);
  const ListReceipt receipt = lists_->backend()->append(accountId, version);
  lists_->commitFamily(accountId, family, version, receipt);
}

void FamilyMemberOperations::leave(const std::string& accountId) {
  devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    const std::optional<std::string> familyId = sqlFamily(accountId, true);
    if (!familyId) return;
    const auto [own, family] = flows_.views(accountId);
    (void)own;
    // The list view must belong to the very family the server named; otherwise the removal would
    // be signed for one family and the leave sent for another.
    if (!family || family->familyId != listIdOf(*familyId)) throw ListUnverifiedException();
    ListFlows::requireCurrent(family->sync);
    if (!family->family) throw platform::IllegalStateError("Required value was null.");
    const encryption::FamilyState& state = family->family->state;
    // An account already off the list goes straight to the server step, so a leave interrupted
    // after the list commit can be repeated.
    if (state.member(listIdOf(accountId))) {
      // A second last-member test, this time on the signed list. sqlFamily judged by the server's
      // records, and the two can differ while a removal is half finished.
      if (state.members.size() == 1) throw MemberRemovalRefusedException(MemberRemovalRefusal::LAST_MEMBER);
      removeListed(accountId, *family, accountId, device);
    }
    leaveFamily(accountId, *familyId, true);
  });
}

void FamilyMemberOperations::end(const std::string& accountId) {
  devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity&) {
    const std::optional<std::string> familyId = sqlFamily(accountId, false);
    if (!familyId) return;
    endFamily(accountId, *familyId, true);
  });
}

// Each attempt reads the revision inside the try, which is what makes repeating useful: if 7 was
// read and the authority has since moved to 8, the second attempt sends 8. Passing retry as false
// ends the recursion, so a second refusal reaches the caller.
void FamilyMemberOperations::leaveFamily(const std::string& accountId, const std::string& familyId, bool retry) {
  try {
    clears_.leave(accountId, familyId, authorityRevision(accountId, familyId));
  } catch (const model::AccountRpcException& error) {
    if (!retry || !hasReason(error, "authority_changed")) throw;
    leaveFamily(accountId, familyId, false);
  }
}

void FamilyMemberOperations::endFamily(const std::string& accountId, const std::string& familyId, bool retry) {
  try {
    backend_->call(accountId, FamilySetupOperation::FAMILY_END, revisionParameters(accountId, familyId));
  } catch (const model::AccountRpcException& error) {
    if (!retry || !hasReason(error, "authority_changed")) throw;
    endFamily(accountId, familyId, false);
  }
}

void FamilyMemberOperations::clear(const std::string& accountId, const std::string& familyId,
                                   const std::string& member, bool retry) {
  try {
    clears_.clear(accountId, familyId, member, authorityRevision(accountId, familyId));
  } catch (const model::AccountRpcException& error) {
    // Tested before the retry condition, so it ends the work on the second attempt as well as the
    // first.
    if (hasReason(error, "list_clear_not_applicable")) return;
    if (!retry || !hasReason(error, "authority_changed")) throw;
    clear(accountId, familyId, member, false);
  }
}

std::int64_t FamilyMemberOperations::authorityRevision(const std::string& accountId, const std::string& familyId) {
  return authorityRevisionOf(SpaceKeyReads::over(backend_).status(accountId, familyId));
}

Json FamilyMemberOperations::revisionParameters(const std::string& accountId, const std::string& familyId) {
  const std::int64_t revision = authorityRevision(accountId, familyId);
  Json parameters = Json::object();
  parameters["p_family_id"] = familyId;
  parameters["p_expected_revision"] = revision;
  return parameters;
}

// With members a and b and caller a, leaving yields the family id and ending is refused with
// OTHERS_REMAIN. With a alone, leaving is refused with LAST_MEMBER and ending yields the id. An
// empty member list counts like the caller being alone.
std::optional<std::string> FamilyMemberOperations::sqlFamily(const std::string& accountId, bool leaving) {
  const Json reply = FamilyStatusReads::over(backend_).status(accountId);
  if (reply.is_null()) return std::nullopt;
  platform::json_detail::requireObject(reply);
  const Json& members = platform::readField<Json>(reply, "members");
  if (!members.is_array()) {
    platform::json_detail::wrongType(platform::json_detail::Location{"members", "/members"}, "an array", members.type_name());
  }
  bool othersRemain = false;
  for (const Json& element : members) {
    platform::json_detail::requireObject(element);
    if (platform::primitiveContent(platform::readField<Json>(element, "account_id")) != accountId) {
      if (!leaving) throw MemberRemovalRefusedException(MemberRemovalRefusal::OTHERS_REMAIN);
      othersRemain = true;
      break;
    }
  }
  if (!othersRemain && leaving) throw MemberRemovalRefusedException(MemberRemovalRefusal::LAST_MEMBER);
  return platform::primitiveContent(platform::readField<Json>(reply, "family_id"));
}

}  // namespace vorla::family
