/*
 * Records confirmation requests under a lock and answers them from a switch the test controls.
 * Both ways of asking, with a maximum age or demanding a fresh answer, end in one private step
 * that counts the request, runs the test's hook and then throws if refusal is on. The remaining
 * calls do nothing or return empty values, except `forget`, which notes the account.
 */
#pragma once
// An account status that confirms every device unless told to refuse, and counts what it was
// asked, for the device identity store's tests and benchmark.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/account/status/account_status_repo.hpp"

namespace vorla::family::testing {

class CountingAccountStatus final : public account::IAccountStatusRepo {
 public:
  struct Confirmation {
    std::string accountId;
    account::ExpectedDevice device;
    std::optional<std::chrono::nanoseconds> maxAge;  // none: requireFresh
  };

  // Nothing here sets a new value, so observers see only the initial default verdicts.
  platform::StateStream<account::DeviceVerdicts> verdicts() const override { return verdicts_; }
  void confirmActive(const std::string& accountId, const account::ExpectedDevice& device,
                     std::chrono::nanoseconds maxAge) override {
    confirm({accountId, device, maxAge});
  }
  void failed(const std::string&, const std::optional<std::string>&) override {}
  void forget(const std::string& accountId) override {
    std::lock_guard lock(mutex_);
    // Only noted: confirmations already recorded for the account stay in the list.
    forgotten.push_back(accountId);
  }
  void forgetAll() override {}
  platform::OrderedJson read(const std::string&) override { return platform::OrderedJson::object(); }
  void refreshIfStale(const std::string&) override {}
  void requireFresh(const std::string& accountId, const account::ExpectedDevice& device) override {
    confirm({accountId, device, std::nullopt});
  }

  // Returns a copy made under the lock, so a test can examine it while other threads go on
  // confirming.
  std::vector<Confirmation> confirmations() const {
    std::lock_guard lock(mutex_);
    return confirmations_;
  }
  std::vector<std::string> forgottenAccounts() const {
    std::lock_guard lock(mutex_);
    return forgotten;
  }

  // Atomic, so a test can switch it while confirmations run on other threads. A refused request is
  // still counted.
  std::atomic<bool> refuse{false};
  // Runs inside each confirmation, after it was counted.
  std::function<void()> during;

 private:
  void confirm(Confirmation confirmation) {
    {
      // The lock ends with this block, before the hook runs. A hook may therefore call
      // `confirmations()`, which would otherwise lock the same mutex twice.
      std::lock_guard lock(mutex_);
      confirmations_.push_back(std::move(confirmation));
    }
    // Runs before `refuse` is read, so a hook that sets it makes this same confirmation fail. The
    // hook itself is read without the lock and should be set before other threads start
    // confirming.
    if (during) during();
    if (refuse) throw platform::IllegalStateError("This device is not active for the account");
  }

  mutable std::mutex mutex_;
  std::vector<Confirmation> confirmations_;
  std::vector<std::string> forgotten;
  platform::MutableStateStream<account::DeviceVerdicts> verdicts_{account::DeviceVerdicts{}};
};

}  // namespace vorla::family::testing
