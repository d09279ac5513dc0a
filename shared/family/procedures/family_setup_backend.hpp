#pragma once
// The catalogue of the family procedures of the backend and the one call through which the
// family code runs them. Every family procedure name of the system is listed here once.

#include <boost/describe/enum.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

enum class FamilySetupOperation {
  ACCOUNT_STATUS,
  DEVICE_REQUEST,
  DEVICE_REQUEST_CANCEL,
  DEVICE_REQUEST_RENEW,
  DEVICES_LIST,
  RECOVERY_MATERIAL,
  SPACE_STATUS,
  EPOCH_COMMIT,
  FAMILY_STATUS,
  FAMILY_RECOVERY_MATERIAL,
  FAMILY_DEVICE_DELIVER,
  ENVELOPE,
  PIN_STATUS,
  PIN_MATERIAL,
  PERSONAL_RESET_PREVIEW,
  FAMILY_ACCESS_STATUS,
  FAMILY_ACCESS_REQUEST,
  FAMILY_ACCESS_CANCEL,
  FAMILY_ACCESS_REQUESTS,
  FAMILY_ACCESS_DECLINE,
  FAMILY_LEAVE_HELD,
  FAMILY_RESTART_STATUS,
  FAMILY_MEMBER_NAMES,
  FAMILY_LEAVE,
  FAMILY_END,
  LIST_ACCOUNT_BOOTSTRAP,
  LIST_FAMILY_CREATE,
  LIST_PIN_REGISTER,
  LIST_PIN_RECOVERY_COMPLETE,
  LIST_PERSONAL_RESET,
  LIST_FAMILY_ACCESS_APPROVE,
  LIST_MEMBER_CLEAR,
};
BOOST_DESCRIBE_ENUM(FamilySetupOperation, ACCOUNT_STATUS, DEVICE_REQUEST, DEVICE_REQUEST_CANCEL, DEVICE_REQUEST_RENEW,
                    DEVICES_LIST, RECOVERY_MATERIAL, SPACE_STATUS, EPOCH_COMMIT, FAMILY_STATUS,
                    FAMILY_RECOVERY_MATERIAL, FAMILY_DEVICE_DELIVER, ENVELOPE, PIN_STATUS, PIN_MATERIAL,
                    PERSONAL_RESET_PREVIEW, FAMILY_ACCESS_STATUS, FAMILY_ACCESS_REQUEST, FAMILY_ACCESS_CANCEL,
                    FAMILY_ACCESS_REQUESTS, FAMILY_ACCESS_DECLINE, FAMILY_LEAVE_HELD, FAMILY_RESTART_STATUS,
                    FAMILY_MEMBER_NAMES, FAMILY_LEAVE, FAMILY_END, LIST_ACCOUNT_BOOTSTRAP, LIST_FAMILY_CREATE,
                    LIST_PIN_REGISTER, LIST_PIN_RECOVERY_COMPLETE, LIST_PERSONAL_RESET, LIST_FAMILY_ACCESS_APPROVE,
                    LIST_MEMBER_CLEAR)

// The procedure name, sent exactly as written: the entry's name in lower case, except
// ENVELOPE, which is "envelope_get".
const std::string& rpc(FamilySetupOperation operation);
// Every entry in declaration order.
const std::vector<FamilySetupOperation>& allFamilySetupOperations();
inline int ordinal(FamilySetupOperation operation) { return static_cast<int>(operation); }

class IFamilySetupBackend {
 public:
  virtual ~IFamilySetupBackend() = default;
  // Blocks. Runs the operation's procedure for the account with the parameter object and
  // gives the reply as it came (JSON null for an empty body). A refusal is
  // AccountRpcException; other failures pass unchanged.
  virtual platform::OrderedJson call(const std::string& accountId, FamilySetupOperation operation,
                                     const platform::OrderedJson& parameters) = 0;
  // The form without parameters sends the empty object, never null.
  platform::OrderedJson call(const std::string& accountId, FamilySetupOperation operation) {
    return call(accountId, operation, platform::OrderedJson::object());
  }
};

// Over the account-bound procedure client; no state of its own, nothing caught or retried.
class SupabaseFamilySetupBackend final : public IFamilySetupBackend {
 public:
  explicit SupabaseFamilySetupBackend(std::shared_ptr<services::IAccountRpc> rpc) : rpc_(std::move(rpc)) {}
  using IFamilySetupBackend::call;
  platform::OrderedJson call(const std::string& accountId, FamilySetupOperation operation,
                             const platform::OrderedJson& parameters) override;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
};

}  // namespace vorla::family
