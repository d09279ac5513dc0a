#pragma once
// The account status as the backend gives it, kept per account as a device verdict, and the
// account procedure channel that feeds procedure failures back into those verdicts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/json/json.hpp"
#include "platform/time/clock.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::account {

class AccountStatusRepo final : public IAccountStatusRepo {
 public:
  // Blocks; the session id of the account's current backend session, or none.
  using CurrentSession = std::function<std::optional<std::string>(const std::string& accountId)>;

  AccountStatusRepo(std::shared_ptr<family::IFamilySetupBackend> backend, std::chrono::nanoseconds maxAge,
                    std::shared_ptr<const platform::MonotonicClock> clock, CurrentSession currentSession);

  platform::StateStream<DeviceVerdicts> verdicts() const override { return verdicts_.asStateStream(); }
  void confirmActive(const std::string& accountId, const ExpectedDevice& device, std::chrono::nanoseconds maxAge) override;
  void failed(const std::string& accountId, const std::optional<std::string>& reason) override;
  void forget(const std::string& accountId) override;
  void forgetAll() override;
  platform::OrderedJson read(const std::string& accountId) override { return readNow(accountId); }
  void refreshIfStale(const std::string& accountId) override;
  void requireFresh(const std::string& accountId, const ExpectedDevice& device) override {
    confirmActive(accountId, device, std::chrono::nanoseconds::zero());
  }

  // Registers at the ACCOUNT step for DEVICES changes: a change re-reads whatever the age, a
  // foreground pass or joined feed only when the active verdict is stale or missing.
  void followRefreshes(IAccountRefresh& refresh);

 private:
  platform::OrderedJson readNow(const std::string& accountId);
  bool reusable(const std::string& accountId, const ExpectedDevice& device, std::chrono::nanoseconds maxAge);
  void invalidate() {
    generation_.update([](std::int64_t value) { return value + 1; });
  }
  platform::TimeMark mark() const { return platform::TimeMark::markNow(clock_); }

  std::shared_ptr<family::IFamilySetupBackend> backend_;
  std::chrono::nanoseconds maxAge_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  CurrentSession currentSession_;
  platform::MutableStateStream<DeviceVerdicts> verdicts_{DeviceVerdicts{}};
  platform::MutableStateStream<std::int64_t> generation_{0};
  platform::Mutex lock_;
};

// Passes every call on; a failure other than cancellation is reported to `failed` (with the
// reason only for a 403 refusal) before it is rethrown.
class VerdictReportingAccountRpc final : public services::IAccountRpc {
 public:
  using Failed = std::function<void(const std::string& accountId, const std::optional<std::string>& reason)>;

  VerdictReportingAccountRpc(std::shared_ptr<services::IAccountRpc> rpc, Failed failed)
      : rpc_(std::move(rpc)), failed_(std::move(failed)) {}

  platform::OrderedJson call(const std::string& accountId, const std::string& function,
                             const platform::OrderedJson& parameters) override;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
  Failed failed_;
};

}  // namespace vorla::account
