#pragma once
// Test material for the record reader and writer: the procedures' stand-in on a local backend
// reached through the real procedure client, the reading device with its verified account
// list, a device-access fake that lends that device, a spying crypto box, a switchable
// signed-in account and the skip reports.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/family/device/family_device_access.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/tests/record_world.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::space::testing_support {

// Lends a fresh copy of one test device's identity (the seed zeroed when the block ends), only
// for that device's account; a served read must name that device.
class FakeDeviceAccess final : public family::IFamilyDeviceAccess {
 public:
  explicit FakeDeviceAccess(localservices::TestDevice device) : device_(std::move(device)) {}

  std::atomic<int> lends{0};

  void withDeviceErased(const std::string& accountId, const Block& block) override { lend(accountId, block); }
  void withDeviceLeavingErased(const std::string& accountId, const Block& block) override { lend(accountId, block); }
  void withFreshDeviceErased(const std::string& accountId, const Block& block) override { lend(accountId, block); }
  void withServedReadErased(const std::string& accountId, const Read& read, const Block& block) override {
    const family::ServingDevice served = read();
    lend(accountId, [&](const family::FamilyDeviceIdentity& identity) {
      served.requireServes(identity);
      block(identity);
    });
  }

 private:
  void lend(const std::string& accountId, const Block& block) {
    if (accountId != device_.accountId) throw platform::IllegalStateError("No device identity for the account");
    ++lends;
    family::FamilyDeviceIdentity identity = device_.identity();
    family::lendIdentity(identity, block);
  }

  localservices::TestDevice device_;
};

struct RecordIoWorld : services::testing_support::RpcFixture {
  RecordIoWorld()
      : standIn(backend, &realtime),
        world(accountId),
        rpc(std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
            [this] { return http; }, supabase, backend.url(), backend.publishableKey()))),
        records(std::make_shared<SupabaseSpaceRecordBackend>(rpc)),
        devices(std::make_shared<FakeDeviceAccess>(world.device)) {
    standIn.reader(accountId, {kKeyId, kPersonal, std::string(kFamily)});
  }

  CurrentAccountQuery currentAccount() {
    return [this] {
      std::lock_guard lock(currentMutex);
      return current;
    };
  }
  void switchAccount(std::optional<std::string> account) {
    std::lock_guard lock(currentMutex);
    current = std::move(account);
  }

  // The procedures called, in order.
  std::vector<std::string> procedures() {
    std::vector<std::string> names;
    const std::string prefix = "/rest/v1/rpc/";
    for (const auto& request : backend.server().requests()) {
      if (request.path.rfind(prefix, 0) == 0) names.push_back(request.path.substr(prefix.size()));
    }
    return names;
  }

  // Where the stand-in announces its writes.
  localservices::LocalRealtime realtime{
      {.publishableKey = backend.publishableKey(),
       .acceptsToken = [this](const std::string& token) { return backend.acceptsAccessToken(token); }}};
  localservices::SpaceRecordStandIn standIn;
  RecordWorld world;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<SupabaseSpaceRecordBackend> records;
  std::shared_ptr<FakeDeviceAccess> devices;
  std::shared_ptr<CountingCryptoBox> spy = std::make_shared<CountingCryptoBox>();
  std::mutex currentMutex;
  std::optional<std::string> current = accountId;
};

}  // namespace vorla::space::testing_support
