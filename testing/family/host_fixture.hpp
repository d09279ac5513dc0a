#pragma once
// The family host of a new account end to end on the stand-ins: the backend, list, space,
// family setup, family member and invitation stand-ins, the realtime stand-in the space stand-in announces its writes on, and
// the runner stand-in behind a real gateway, shared by every test of a program, and one account on them, signed in by a mailed code and created with a PIN through
// the account setup once per program (the PIN derivation is slow). Each test starts from that
// account as created (the stand-ins' state and the keychain put back) with a fresh client side:
// the real account setup, recipient-list, family and runner repositories, `FamilyHostOperations`
// and the `FamilyHostRepo` over them. The fixture publishes space-ready once the account's load
// answers READY, as the account lifecycle does.
//
// The runner behaves as a host does: it offers an installation for a family the account
// creates, and proposes its personal grant when a device asks for its personal recipient
// (unless told not to).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/invitations/invitations_stand_in.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/realtime/local_realtime.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

// The stand-ins of one test program and the account made on them.
class HostStandIns {
 public:
  static constexpr const char* kEmail = "host-owner@example.test";
  static constexpr const char* kPin = "246802";
  static constexpr const char* kEnrollment = "5e5e5e5e-1111-4222-8333-444444444444";

  // Made, with the account, at the first call.
  static HostStandIns& shared();
  ~HostStandIns();

  LocalBackend& backend();
  ListStandIn& lists();
  SpaceRecordStandIn& spaces();
  // The realtime channels the space stand-in announces its writes on.
  LocalRealtime& realtime();
  FamilySetupStandIn& familySetup();
  // The family invitation procedures, reaching the spaces, the realtime channels and the
  // families' enrolled runners as in vorla-local-services.
  InvitationsStandIn& invitations();
  LocalRunner& runner();
  // The runner client's native call over a gateway that trusts only these stand-ins.
  std::function<std::string(const std::string&)> runnerCall() const;
  std::string runnerOrigin() const;

  const std::string& accountId() const { return accountId_; }
  // Where the account's keychain lives; `restore` puts its files back.
  const std::filesystem::path& keychainFolder() const { return keychain_; }
  // The stand-ins' state and the keychain as right after the account was created; the runner
  // proposes again and the family setup stand-in's call log starts empty.
  void restore();
  // Stops every server of the stand-ins for good (the test program's end does).
  void stopServing();

 private:
  struct Parts;
  HostStandIns();
  void createAccount();
  void save();

  std::unique_ptr<Parts> parts_;
  std::filesystem::path root_;
  std::filesystem::path keychain_;
  std::filesystem::path savedKeychain_;
  std::string accountId_;
};

// The app's objects below the repositories (keychain, auth, procedure client, list repository,
// account setup), over the shared stand-ins.
class HostClient;

// Analytics events as logged, in order.
class RecordedAnalytics final : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override;
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
  std::vector<std::pair<std::string, lumar::AnalyticsProperties>> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, lumar::AnalyticsProperties>> events_;
};

// The app's side for the shared account, built afresh for each test.
class FamilyHostEndToEndFixture : public ::testing::Test {
 protected:
  FamilyHostEndToEndFixture();
  ~FamilyHostEndToEndFixture() override;

  // Blocks (at most 60 s) until the published state satisfies `pred`; returns it.
  family::FamilyHostState await(const std::function<bool(const family::FamilyHostState&)>& pred);
  // Blocks until no repair run is running and `started` runs have been started.
  family::FamilyHostState afterRuns(int started);

  HostStandIns& standIns;
  const std::string accountId;

  std::unique_ptr<HostClient> client;
  // Built by the constructor, in this order, over `client`.
  std::shared_ptr<account::IAuthRepo> auth;
  std::shared_ptr<account::AccountAccessRepo> access;
  std::shared_ptr<family::AccountSetupRepo> setup;
  std::shared_ptr<family::FamilyRepo> familyRepo;
  std::shared_ptr<family::FamilyRunnerRepo> runnerRepo;
  std::shared_ptr<family::IFamilyHostOperations> operations;
  std::shared_ptr<RecordedAnalytics> analytics = std::make_shared<RecordedAnalytics>();
  platform::MutableStateStream<int> hostAnswering{0};
  std::unique_ptr<family::FamilyHostRepo> repo;
};

}  // namespace vorla::localservices
