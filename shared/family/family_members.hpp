#pragma once
// The member operations of the family: removing another member, leaving the family and ending
// it. Each keeps the family's signed recipient list and the backend's family records in step:
// a removal or a leave appends a signed member-removal version to the list first, then clears
// the membership on the server under the family space's expected authority revision, reading
// a fresh revision once when the server answers that the authority changed.
//
// Holds its collaborators only; every operation blocks and runs inside this device's identity
// access, which serialises it with every other use of the identity.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"

namespace vorla::family {

class FamilyMemberOperations {
 public:
  FamilyMemberOperations(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<IFamilyDeviceAccess> devices,
                         ListFlows flows, std::shared_ptr<RecipientListRepo> lists, MembershipClears clears);

  // The member id must be canonical ("Failed requirement."; canonicalUuid's error for no id
  // at all); removing oneself is refused with SELF before anything is sent. A member still on
  // the signed list is removed from it; the server's record is cleared in every case.
  void removeMember(const std::string& accountId, const std::string& member);
  // No family on the server: nothing happens. The last member is refused (LAST_MEMBER) before
  // any write.
  void leave(const std::string& accountId);
  // No family on the server: nothing happens. Another remaining member is refused
  // (OTHERS_REMAIN) before any write. The signed list is not changed.
  void end(const std::string& accountId);

  // The server steps; `retry` allows one repetition after "authority_changed".
  void leaveFamily(const std::string& accountId, const std::string& familyId, bool retry);
  void endFamily(const std::string& accountId, const std::string& familyId, bool retry);
  // "list_clear_not_applicable" counts as done.
  void clear(const std::string& accountId, const std::string& familyId, const std::string& member, bool retry);
  // The family space's current authority revision ("space_status").
  std::int64_t authorityRevision(const std::string& accountId, const std::string& familyId);
  // {"p_family_id", "p_expected_revision"}.
  platform::OrderedJson revisionParameters(const std::string& accountId, const std::string& familyId);
  // The family id from "family_status", or none without a family; refuses LAST_MEMBER (leaving)
  // or OTHERS_REMAIN (ending) from the server's member list.
  std::optional<std::string> sqlFamily(const std::string& accountId, bool leaving);

 private:
  // Signs, submits and commits the removal of `member` from the family view's list.
  void removeListed(const std::string& accountId, const FamilyView& family, const std::string& member,
                    const FamilyDeviceIdentity& device);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  ListFlows flows_;
  std::shared_ptr<RecipientListRepo> lists_;
  MembershipClears clears_;
};

}  // namespace vorla::family
