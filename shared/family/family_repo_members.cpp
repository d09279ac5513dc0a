// The member side of the family repository: the member list read from the family's signed
// recipient list and published, and removing a member, leaving and ending the family.
#include "platform/core/errors.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

FamilyMembers FamilyRepo::memberList(const std::string& accountId) {
  // Without the lists there is no signed family list to read members from.
  if (!lists_) return FamilyMembers::NONE;
  const auto [own, family] = lists_->shownViews(accountId);
  if (!family) return FamilyMembers::NONE;
  FamilyMembers list;
  list.familyId = model::uuidFromBytes(family->familyId.view());
  if (!family->family) return list;
  const encryption::FamilyState& state = family->family->state;
  const ListBytes self = listIdOf(accountId);
  for (const encryption::Member& member : state.members) {
    list.members.push_back(FamilyMember{model::uuidFromBytes(member.accountId.view()), member.accountId == self,
                                        member.refHead.isPending()});
  }
  const std::optional<encryption::Member> entry = state.member(self);
  list.canLeave = own.sync == ListSync::CURRENT && family->sync == ListSync::CURRENT && entry.has_value() &&
                  !entry->refHead.isPending();
  list.canRemove = list.canLeave && list.members.size() >= 2;
  return list;
}

FamilyMembers FamilyRepo::members(const std::string& accountId) {
  switchTo(accountId);
  FamilyMembers list;
  try {
    list = memberList(accountId);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    const std::exception_ptr failure = std::current_exception();
    updateFor(accountId, [&](const FamilyState& s) {
      FamilyState next = s;
      next.membersFailure = failure;
      return next;
    });
    throw;
  }
  FamilyMembers result = list;
  const std::optional<FamilyState> published = updateFor(accountId, [&](const FamilyState& s) {
    FamilyState next = s;
    // A list of another family than the one the status names is not shown.
    next.members = s.statusRead && list.familyId != s.familyId ? FamilyMembers::NONE : list;
    next.membersFailure = nullptr;
    return next;
  });
  if (published) result = published->members;
  if (result.familyId) {
    std::vector<std::string> ids;
    ids.reserve(result.members.size());
    for (const FamilyMember& member : result.members) ids.push_back(member.accountId);
    namesFor(accountId, *result.familyId, ids);
  }
  persist();
  return result;
}

void FamilyRepo::removeMember(const std::string& accountId, const std::string& member) {
  memberOperations().removeMember(accountId, member);
  refreshMembers(accountId);
}

FamilyMemberOperations& FamilyRepo::memberOperations() {
  if (!memberOps_) throw platform::IllegalStateError("Required value was null.");
  return *memberOps_;
}

void FamilyRepo::leave(const std::string& accountId) {
  changingAccess(accountId, [&] { memberOperations().leave(accountId); });
}

void FamilyRepo::end(const std::string& accountId) {
  changingAccess(accountId, [&] { memberOperations().end(accountId); });
}

}  // namespace vorla::family
