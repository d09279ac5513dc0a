#pragma once
// Refusals of the member operations, and the two server calls that end a membership
// ("list_member_clear" and "family_leave"), shared by the family members and the recipient
// clearing of the lists.

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

enum class MemberRemovalRefusal { SELF, NOT_A_MEMBER, SIGNER_PENDING, NOT_LISTED, LAST_MEMBER, OTHERS_REMAIN };
BOOST_DESCRIBE_ENUM(MemberRemovalRefusal, SELF, NOT_A_MEMBER, SIGNER_PENDING, NOT_LISTED, LAST_MEMBER, OTHERS_REMAIN)

// "Member removal refused (" + the refusal's name + ")".
class MemberRemovalRefusedException : public platform::IllegalStateError {
 public:
  explicit MemberRemovalRefusedException(MemberRemovalRefusal refusal);
  MemberRemovalRefusal refusal() const noexcept { return refusal_; }

 private:
  MemberRemovalRefusal refusal_;
};

class MembershipClears {
 public:
  // Blocks; runs the procedure for the account and returns once the reply arrived.
  using Call = std::function<void(const std::string& accountId, FamilySetupOperation operation,
                                  const platform::OrderedJson& parameters)>;

  explicit MembershipClears(Call call) : call_(std::move(call)) {}
  static MembershipClears over(std::shared_ptr<IFamilySetupBackend> backend);
  static MembershipClears over(std::shared_ptr<services::IAccountRpc> rpc);

  // "list_member_clear" with {"p_family_id", "p_account_id", "p_expected_revision"}.
  void clear(const std::string& accountId, const std::string& familyId, const std::string& memberAccountId,
             std::int64_t expectedRevision) const;
  // "family_leave" with {"p_family_id", "p_expected_revision"}.
  void leave(const std::string& accountId, const std::string& familyId, std::int64_t expectedRevision) const;

 private:
  Call call_;
};

}  // namespace vorla::family
