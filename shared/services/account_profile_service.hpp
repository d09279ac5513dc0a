#pragma once
// The signed-in user's preferred name, read and written through the backend procedures
// "account_profile_get" and "account_profile_set_name" with the session's credentials.

#include <memory>
#include <optional>
#include <string>

#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::services {

class IAccountProfileService {
 public:
  virtual ~IAccountProfileService() = default;
  // Blocks. None when the user has no name.
  virtual std::optional<std::string> fetchName(const std::string& accountId) = 0;
  // Blocks. None clears the name; returns the name the backend now holds.
  virtual std::optional<std::string> saveName(const std::string& accountId, const std::optional<std::string>& name) = 0;
};

// Failures of the procedure client pass unchanged. A reply that is not an object, or whose
// "preferred_name" is an object or array: IllegalArgumentError. No "preferred_name":
// IllegalStateError "Invalid profile response". A stored name the name rule refuses: its
// IllegalArgumentError.
class AccountProfileService final : public IAccountProfileService {
 public:
  explicit AccountProfileService(std::shared_ptr<IAppRpc> rpc);

  std::optional<std::string> fetchName(const std::string& accountId) override;
  std::optional<std::string> saveName(const std::string& accountId, const std::optional<std::string>& name) override;

  // The stored name of a reply of either procedure.
  static std::optional<std::string> readReply(const platform::OrderedJson& reply);

 private:
  std::shared_ptr<IAppRpc> rpc_;
};

}  // namespace vorla::services
