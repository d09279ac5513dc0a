#pragma once
// The signed-in account's trusted devices for the devices screen, and their removal. The list is
// built on this device (see trusted_devices.hpp) and published as the last snapshot read; it is
// dropped as soon as the access state stops being SpaceReady for the same account and device.
// A removal signs a DEVICE_REMOVE version of the own account list with this device's key,
// submits it ("list_device_revoke") and commits it before anything else is touched.
//
// Refreshes may overlap one another, removals and access changes: a snapshot is published only
// while the access state is still the one it was read under (checked and published under one
// lock that the access subscription's clearing also takes), and never over the snapshot of a
// refresh that started later.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "platform/core/ordered_map.hpp"
#include "platform/core/result.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/family/devices/device_directory_reads.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/devices/trusted_devices.hpp"
#include "shared/family/lists/list_flows.hpp"

namespace vorla::family {

using DevicesRefresh = platform::Result<DevicesSnapshot>;

class IDevicesRepo {
 public:
  virtual ~IDevicesRepo() = default;
  virtual platform::StateStream<std::optional<DevicesSnapshot>> snapshot() const = 0;
  // Blocks. AccountSetupNotFinishedException unless SpaceReady; "Check failed." for another
  // signed-in user, an access state that changed while reading, more than 64 activity entries
  // or this device missing from the verified list.
  virtual DevicesSnapshot refresh() = 0;
  // Blocks. False (nothing sent) when the account has fewer than two devices.
  virtual bool removeSelf(const std::string& accountId) = 0;
  // Blocks. Failures up to the removal are thrown; the refresh after it is returned.
  virtual DevicesRefresh revoke(const DevicesSnapshot& snapshot, const std::string& deviceId) = 0;
  virtual std::pair<std::int32_t, DevicesRefresh> revokeOthers(const DevicesSnapshot& snapshot) = 0;
};

class DevicesRepo final : public IDevicesRepo {
 public:
  static constexpr std::size_t MAX_ACTIVITY = 64;
  // Blocks; revokes the push registrations of these device key ids.
  using RevokeTokens = std::function<void(const std::set<std::string>& keyIds)>;

  struct DeviceActivity {
    bool signedIn = false;
    std::optional<std::string> lastActiveAt;
    std::optional<std::string> addedAt;
    bool operator==(const DeviceActivity&) const = default;
  };

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::IAccountRpc> rpc;
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<account::IAccountAccessRepo> access;
    std::shared_ptr<account::IAuthRepo> auth;
    std::shared_ptr<RecipientListRepo> lists;
    // Null: no label ever verifies.
    std::shared_ptr<DeviceLabelStore> labels;
    RevokeTokens revokeTokens;
    // Null: the default dispatcher.
    std::shared_ptr<platform::Dispatcher> dispatcher;
  };

  explicit DevicesRepo(Collaborators collaborators);
  ~DevicesRepo() override = default;

  platform::StateStream<std::optional<DevicesSnapshot>> snapshot() const override { return holder_.asStateStream(); }
  DevicesSnapshot refresh() override;
  bool removeSelf(const std::string& accountId) override;
  DevicesRefresh revoke(const DevicesSnapshot& snapshot, const std::string& deviceId) override;
  std::pair<std::int32_t, DevicesRefresh> revokeOthers(const DevicesSnapshot& snapshot) override;

  // Called once after construction: refreshes on device and list changes of the account shown.
  void followRefreshes(account::IAccountRefresh& refresh);

 private:
  DevicesSnapshot read(const FamilyDeviceIdentity& identity, const std::string& accountId);
  encryption::AccountState shownOwnHead(const std::string& accountId);
  platform::OrderedMap<std::string, DeviceActivity> activity(const std::string& accountId);
  void removeListed(const std::string& accountId, const FamilyDeviceIdentity& identity, const std::string& keyId,
                    std::int64_t expectedRevision);
  void revokeTokensQuietly(const std::set<std::string>& keyIds);
  DevicesRefresh refreshAfterWrite();
  std::string requireCurrentAccount(const DevicesSnapshot& snapshot);
  void checkSignedIn(const std::string& accountId);
  std::int64_t directoryRevision(const std::string& accountId);

  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<account::IAccountAccessRepo> access_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<DeviceLabelStore> labels_;
  RevokeTokens revokeTokens_;
  ListFlows flows_;
  platform::MutableStateStream<std::optional<DevicesSnapshot>> holder_{std::nullopt};
  // Refreshes are numbered as they start; publishing and the access clearing hold the lock.
  std::atomic<std::uint64_t> nextRefresh_{0};
  std::mutex publishMutex_;
  std::uint64_t publishedRefresh_ = 0;
  platform::Subscription following_;
};

}  // namespace vorla::family
