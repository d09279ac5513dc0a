#pragma once
// Signs this device out when the backend removed it from the open account: an inactive verdict
// of the open account is confirmed by reloading the account setup (with a few growing pauses
// after failures) before the sign-out runs, and only while the same account is still open.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/account/status/account_status_repo.hpp"

namespace vorla::account {

class InactiveDeviceSignOut {
 public:
  using OpenAccount = std::function<std::optional<std::string>()>;
  // Blocks; whether the device is confirmed removed from the account. May fail.
  using Reload = std::function<bool(const std::string& accountId)>;
  // Blocks; signs the device out of the open account.
  using SignOut = std::function<void()>;

  // The pauses before the second, third and fourth confirmation attempts.
  static constexpr std::array<std::chrono::seconds, 3> RETRY_DELAYS{std::chrono::seconds(2), std::chrono::seconds(8),
                                                                    std::chrono::seconds(30)};

  // Starts the watch in a child of `scope`; the destructor ends and awaits it.
  InactiveDeviceSignOut(std::shared_ptr<IAccountStatusRepo> status, OpenAccount openAccount, Reload reload,
                        SignOut signOut, const platform::Scope& scope);
  ~InactiveDeviceSignOut();
  InactiveDeviceSignOut(const InactiveDeviceSignOut&) = delete;
  InactiveDeviceSignOut& operator=(const InactiveDeviceSignOut&) = delete;

 private:
  void signOutIfRemoved(const device_verdict::Inactive& verdict);

  std::shared_ptr<IAccountStatusRepo> status_;
  OpenAccount openAccount_;
  Reload reload_;
  SignOut signOut_;
  platform::Scope tasks_;
};

}  // namespace vorla::account
