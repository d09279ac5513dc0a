#pragma once
// A family host repository whose state the test sets, counting the repair runs asked for and
// recording the background refreshes, and builders of host snapshots and runner identities.

#include <atomic>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/family/host/family_host_repo.hpp"

namespace vorla::family::testing {

class FakeFamilyHostRepo final : public IFamilyHostRepo {
 public:
  platform::StateStream<FamilyHostState> state() const override { return published.asStateStream(); }
  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) override { return snapshot; }
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) override { return snapshot; }
  void createFamily() override { createCalls.update([](int n) { return n + 1; }); }
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) override { return snapshot; }
  void fix() override { fixCalls.update([](int n) { return n + 1; }); }
  void publish(const RunnerSettingsSnapshot& snapshot) override {
    published.update([&](FamilyHostState state) {
      state.accountId = snapshot.accountId;
      state.snapshot = snapshot;
      return state;
    });
  }
  void refresh(bool) override {}
  void refreshInBackground(bool force) override {
    backgroundRefreshes.update([force](std::vector<bool> forces) {
      forces.push_back(force);
      return forces;
    });
  }
  void reloadAccount() override {}
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) override { return snapshot; }
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) override { return snapshot; }

  platform::MutableStateStream<FamilyHostState> published{FamilyHostState{}};
  platform::MutableStateStream<int> fixCalls{0};
  platform::MutableStateStream<int> createCalls{0};
  // The `force` flag of each background refresh asked for, in order.
  platform::MutableStateStream<std::vector<bool>> backgroundRefreshes{std::vector<bool>{}};
};

inline std::string hex64(char digit) { return std::string(64, digit); }

// A valid identity of `familyId`; `seed` (one digit 1-6) varies every id and key.
inline FamilyRunnerIdentity hostIdentity(const std::string& familyId, std::int64_t generation, char seed = '1') {
  std::string id = std::string(8, seed) + "-1111-4111-8111-111111111111";
  std::string enrollment = std::string(8, seed) + "-2222-4222-8222-222222222222";
  return FamilyRunnerIdentity(id, enrollment, familyId, generation, hex64(seed), hex64(static_cast<char>('a' + (seed - '1'))));
}

inline FamilyRunnerPersonalAccess personalGrant(const FamilyRunnerIdentity& identity, const std::string& state) {
  FamilyRunnerPersonalAccess access{identity, "personal-space", "recipient", hex64('e'), 1, 1, 1,
                                    {"personal_context", "linked_integrations"}, state};
  return access;
}

// A snapshot of `accountId` in `familyId`, the family ready and nothing else known.
inline RunnerSettingsSnapshot readyFamily(const std::string& familyId, const std::string& accountId = "account") {
  RunnerSettingsSnapshot snapshot;
  snapshot.accountId = accountId;
  snapshot.familyId = familyId;
  snapshot.familyReady = true;
  return snapshot;
}

// The state the repository publishes once it has read `snapshot`.
inline FamilyHostState withSnapshot(RunnerSettingsSnapshot snapshot) {
  FamilyHostState state;
  state.accountId = snapshot.accountId;
  state.snapshot = std::move(snapshot);
  return state;
}

}  // namespace vorla::family::testing
