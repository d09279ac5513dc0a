#pragma once
// The family host (the family runner) of the signed-in account as this device sees it, read
// into one RunnerSettingsSnapshot, and the actions that change it: create the family, connect
// this device to the host, adopt a replacement host, and ask for, approve and revoke the
// host's personal access.
//
// Reads and the actions share a short-lived cache of the account setup: a successful load (or
// family creation) keeps a READY setup unless forgetSetup ran since the read began. Actions
// and reads right after them reuse it for `sharedFor`, ordinary refreshes for `keptFor` once
// the device verdict and the family state agree with it.
//
// Every read and action proves the device is still signed in with space access as the account,
// first and last: failing checks are IllegalStateError "Check failed.", missing required values
// IllegalArgumentError "Required value was null."; collaborator failures pass unchanged. The
// actions do not lock: the host repository serialises them. Sources: family_host_operations.cpp
// (reads and cache), family_host_actions.cpp (actions).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/host/family_host_runner.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

// All but forgetSetup block.
class IFamilyHostOperations {
 public:
  virtual ~IFamilyHostOperations() = default;
  virtual RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) = 0;
  // Invalidates every read in flight and empties the kept setup.
  virtual void forgetSetup() = 0;
  // The host's personal grant for the account, none when the host has none yet; with askHost,
  // the host is first asked to publish its personal recipient.
  virtual std::optional<FamilyRunnerPersonalAccess> personalProposal(const RunnerSettingsSnapshot& snapshot,
                                                                     bool askHost) = 0;
  virtual RunnerSettingsSnapshot read(const std::string& accountId, HostSetupSource source) = 0;
  virtual RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
};

// Blocks. Approves the host's personal grant of a freshly connected snapshot when it is
// connected, has no replacement pending and carries a grant not yet approved; otherwise the
// snapshot unchanged.
RunnerSettingsSnapshot allowAfterConnecting(IFamilyHostOperations& operations,
                                            const RunnerSettingsSnapshot& connected);

// Server failure codes the host repository may put into a setup-failure report: one lowercase
// ASCII letter, then up to 63 lowercase letters, digits or underscores.
inline constexpr std::string_view kReportableCodePattern = "^[a-z][a-z0-9_]{0,63}$";
bool isReportableCode(std::string_view code);

class FamilyHostOperations final : public IFamilyHostOperations {
 public:
  static constexpr std::chrono::seconds kRevokeReloadPause{1};
  static constexpr std::chrono::nanoseconds kKeptFor = account::IAccountStatusRepo::MAX_AGE;
  static constexpr std::chrono::seconds kSharedFor{30};
  // How old an unlock's setup counts as when it is kept: the unlock snapshot's own age limit.
  static constexpr std::chrono::milliseconds kUnlockAge{AccountUnlockSnapshot::MAX_AGE_MS};

  // Everything the operations are built from, by name; all but `family` and `deviceStatus` are
  // required (IllegalArgumentError otherwise).
  struct Collaborators {
    std::shared_ptr<IAccountSetupRepo> setup;
    std::shared_ptr<IFamilyHostRunner> runner;
    std::shared_ptr<IFamilyRunnerConnection> connection;
    std::shared_ptr<runner::IRunnerClientSessionSource> sessions;
    std::shared_ptr<account::IAccountAccessRepo> access;
    std::shared_ptr<account::IAuthRepo> auth;
    // Waited on the task's clock.
    std::chrono::nanoseconds revokeReloadPause{0};
    std::shared_ptr<AccountUnlockSnapshot> unlocked;
    // Null: a kept setup is never reused for a read.
    std::shared_ptr<IFamilyRepo> family;
    // Null: a kept setup is reused without asking the device's verdict.
    std::shared_ptr<account::IAccountStatusRepo> deviceStatus;
    // Marks are taken on it.
    std::shared_ptr<const platform::MonotonicClock> clock;
    std::chrono::nanoseconds keptFor = kKeptFor;
    std::chrono::nanoseconds sharedFor = kSharedFor;
  };

  explicit FamilyHostOperations(Collaborators collaborators);

  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) override;
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) override;
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) override;
  void forgetSetup() override;
  std::optional<FamilyRunnerPersonalAccess> personalProposal(const RunnerSettingsSnapshot& snapshot,
                                                             bool askHost) override;
  // Runs with one cache of verified list views shared by every signed-list check of the read.
  RunnerSettingsSnapshot read(const std::string& accountId, HostSetupSource source) override;
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) override;
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) override;

  // Whether `candidate` is a valid next-generation replacement of the status's identity: none
  // for the status's own identity or a status without one; "Check failed." for another family,
  // a generation other than the next, or any id or key shared with the current identity.
  static std::optional<FamilyRunnerIdentity> replacementOf(const FamilyRunnerStatus& status,
                                                           const FamilyRunnerIdentity& candidate);

 private:
  using SpaceReady = model::account_access::SpaceReady;

  struct Observation {
    std::int64_t generation = 0;
    platform::TimeMark at;
  };
  struct Kept {
    std::string accountId;
    FamilySetupSnapshot setup;
    platform::TimeMark at;
  };
  // The generation counter and the kept setup change together, under one lock, so that a read
  // begun before forgetSetup can never store its result after it.
  struct Cache {
    std::int64_t generation = 0;
    std::optional<Kept> kept;
  };

  SpaceReady readyAccess(const std::string& accountId) const;
  // Takes the ready access again; "Check failed." unless it equals `first`.
  void requireSameAccess(const std::string& accountId, const SpaceReady& first) const;
  Observation observe() const;
  void keep(const std::string& accountId, const FamilySetupSnapshot& setup, const Observation& observation);
  std::optional<FamilySetupSnapshot> keptSetupFor(const std::string& accountId,
                                                  std::chrono::nanoseconds maxAge) const;
  FamilySetupSnapshot load(const std::string& accountId);
  std::optional<FamilySetupSnapshot> reusable(const std::string& accountId, const SpaceReady& ready) const;
  FamilySetupSnapshot account(const std::string& accountId, const SpaceReady& ready, HostSetupSource source);
  RunnerSettingsSnapshot readShared(const std::string& accountId, HostSetupSource source);
  RunnerSettingsSnapshot withHost(const std::string& accountId, const std::string& familyId,
                                  RunnerSettingsSnapshot base);
  FamilyRunnerPersonalAccess connectedPersonal(const std::string& accountId, const std::string& familyId,
                                               const FamilyRunnerIdentity& identity);
  std::optional<FamilyRunnerPersonalAccess> personalElsewhere(const std::string& accountId,
                                                              const FamilyRunnerIdentity& identity);
  void askForPersonal(const std::string& accountId, const std::string& familyId,
                      const FamilyRunnerIdentity& identity);

  // Used by the actions.
  FamilySetupSnapshot currentSetup(const std::string& accountId);
  RunnerSettingsSnapshot reread(const std::string& accountId, const FamilySetupSnapshot& setup);
  bool stillApproved(const std::string& accountId, const FamilyRunnerIdentity& identity);
  RunnerSettingsSnapshot reloadAfterRevoke(const std::string& accountId);

  std::shared_ptr<IAccountSetupRepo> setup_;
  std::shared_ptr<IFamilyHostRunner> runner_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  std::shared_ptr<runner::IRunnerClientSessionSource> sessions_;
  std::shared_ptr<account::IAccountAccessRepo> access_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::chrono::nanoseconds revokeReloadPause_;
  std::shared_ptr<AccountUnlockSnapshot> unlocked_;
  std::shared_ptr<IFamilyRepo> family_;
  std::shared_ptr<account::IAccountStatusRepo> deviceStatus_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  std::chrono::nanoseconds keptFor_;
  std::chrono::nanoseconds sharedFor_;

  mutable std::mutex cacheMutex_;  // held only to read or swap `cache_`, never across a call
  Cache cache_;
};

}  // namespace vorla::family
