/*
 * Sends the two membership-ending calls through one stored function, so clear() and leave() work
 * the same over a setup backend or an account RPC. Both build a JSON object of parameters and pass
 * it on with the operation; replies are dropped and exceptions reach the caller.
 */
#include "shared/family/membership_clears.hpp"

#include <boost/describe/enum_to_string.hpp>

namespace vorla::family {

// The empty string is the fallback for a value missing from the enum's description, which would
// leave the parentheses empty.
MemberRemovalRefusedException::MemberRemovalRefusedException(MemberRemovalRefusal refusal)
    : IllegalStateError(std::string("Member removal refused (") + boost::describe::enum_to_string(refusal, "") + ")"),
      refusal_(refusal) {}

MembershipClears MembershipClears::over(std::shared_ptr<IFamilySetupBackend> backend) {
  // The lambda holds its own shared_ptr, keeping the backend alive as long as the stored call.
  return MembershipClears([backend](const std::string& accountId, FamilySetupOperation operation,
                                    const platform::OrderedJson& parameters) {
    backend->call(accountId, operation, parameters);
  });
}

MembershipClears MembershipClears::over(std::shared_ptr<services::IAccountRpc> rpc) {
  return MembershipClears([rpc](const std::string& accountId, FamilySetupOperation operation,
                                const platform::OrderedJson& parameters) {
    // The qualified name is needed because the captured rpc hides the function that maps an
    // operation to its procedure.
    rpc->call(accountId, family::rpc(operation), parameters);
  });
}

// The first id is the account that makes the call; the member to clear travels in the parameters.
void MembershipClears::clear(const std::string& accountId, const std::string& familyId,
                             const std::string& memberAccountId, std::int64_t expectedRevision) const {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_family_id"] = familyId;
  parameters["p_account_id"] = memberAccountId;
  parameters["p_expected_revision"] = expectedRevision;
  call_(accountId, FamilySetupOperation::LIST_MEMBER_CLEAR, parameters);
}

void MembershipClears::leave(const std::string& accountId, const std::string& familyId,
                             std::int64_t expectedRevision) const {
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_family_id"] = familyId;
  parameters["p_expected_revision"] = expectedRevision;
  call_(accountId, FamilySetupOperation::FAMILY_LEAVE, parameters);
}

}  // namespace vorla::family
