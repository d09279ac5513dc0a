#pragma once
// What the family repository publishes about the account's family, the reduced membership
// that other repositories follow, and the two server reads of family status.
//
// This FamilyState is the repository's, not the verified family-list state of the list
// protocol (encryption::FamilyState): write the namespace wherever both are visible.

#include <boost/describe.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/core/ordered_map.hpp"
#include "platform/json/json.hpp"
#include "shared/family/family_access.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

struct FamilyAccessStatus {
  std::optional<std::string> familyId;
  // The family holds the account back from this device; never true without a family id.
  bool held = false;
  std::optional<FamilyAccessRequest> request;

  bool operator==(const FamilyAccessStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyAccessStatus, (), (familyId, held, request))

struct FamilyMembership {
  std::string accountId;
  std::optional<std::string> familyId;
  bool held = false;

  bool operator==(const FamilyMembership&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyMembership, (), (accountId, familyId, held))

struct FamilyMember {
  std::string accountId;
  bool isSelf = false;
  bool pending = false;

  bool operator==(const FamilyMember&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyMember, (), (accountId, isSelf, pending))

struct FamilyMembers {
  std::optional<std::string> familyId;
  std::vector<FamilyMember> members;
  bool canRemove = false;
  bool canLeave = false;

  static const FamilyMembers NONE;

  // Exactly one member, and it is this account.
  bool alone() const { return members.size() == 1 && members.front().isSelf; }
  bool operator==(const FamilyMembers&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyMembers, (), (familyId, members, canRemove, canLeave))

// The family repository's published state for one account.
struct FamilyState {
  std::optional<std::string> accountId;
  std::optional<std::string> familyId;
  bool held = false;
  std::optional<FamilyAccessRequest> request;
  bool statusRead = false;
  FamilyMembers members = FamilyMembers::NONE;
  // Display names by account id, in the order the names reply gave them.
  platform::OrderedMap<std::string, std::string> names;
  std::vector<PendingFamilyAccessRequest> pendingRequests;
  // The error that ended the last member load; compared by identity.
  std::exception_ptr membersFailure;

  FamilyAccessStatus access() const { return FamilyAccessStatus{familyId, held, request}; }
  // The read family once the status was read; before that the stored or listed one.
  std::optional<std::string> shownFamily() const;

  bool operator==(const FamilyState&) const = default;
  // The usual text form; the failure prints as its short type name and message.
  std::string toText() const;
};

// Reads of "family_access_status" and "family_status" through one read function.
class FamilyStatusReads {
 public:
  using Read = std::function<platform::OrderedJson(const std::string& accountId, FamilySetupOperation operation)>;

  explicit FamilyStatusReads(Read read) : read_(std::move(read)) {}
  // Over the family setup backend, with its empty default parameters.
  static FamilyStatusReads over(std::shared_ptr<IFamilySetupBackend> backend);
  // Over the account procedure client, with the operation's procedure name and {}.
  static FamilyStatusReads over(std::shared_ptr<services::IAccountRpc> rpc);

  // Blocks. Checks in order: an object (else the JSON layer's WrongType), "family_id"
  // (a string, else "Unexpected family access response"; canonical, else "Unexpected PIN
  // response"), "held" (true or false), held without a family ("Unexpected PIN response"),
  // "request" (null, or an object read as a FamilyAccessRequest).
  FamilyAccessStatus access(const std::string& accountId) const;
  // Blocks. The "family_status" reply as it came.
  platform::OrderedJson status(const std::string& accountId) const;

 private:
  Read read_;
};

// The (account, family, held) of every state whose status was read, consecutive repeats dropped.
platform::Flow<FamilyMembership> membership(platform::Flow<FamilyState> states);

}  // namespace vorla::family
