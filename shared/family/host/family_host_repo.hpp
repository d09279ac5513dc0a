#pragma once
// The shared core's single source of the ready account's family host setup: its published
// state, the reads that refresh it, the repair runs and the host actions passed through.

#include "platform/async/state_stream.hpp"
#include "shared/family/host/family_host_state.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"

namespace vorla::family {

class IFamilyHostRepo {
 public:
  virtual ~IFamilyHostRepo() = default;

  virtual platform::StateStream<FamilyHostState> state() const = 0;
  // Blocking pass-throughs to the host operations; they leave the published state alone.
  virtual RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) = 0;
  // Asks for a family-creation repair run and returns at once.
  virtual void createFamily() = 0;
  virtual RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) = 0;
  // Asks for a repair run towards an approved personal grant and returns at once.
  virtual void fix() = 0;
  virtual void publish(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual void refresh(bool force) = 0;  // blocks
  virtual void refreshInBackground(bool force) = 0;
  virtual void reloadAccount() = 0;  // blocks
  virtual RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
};

}  // namespace vorla::family
