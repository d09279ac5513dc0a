#include "shared/family/host/runner_settings_phase.hpp"

#include <array>
#include <algorithm>

namespace vorla::family {

namespace {

constexpr std::array kComposerPhases = {
    RunnerSettingsPhase::FAMILY_REQUIRED, RunnerSettingsPhase::FAMILY_HELD,  RunnerSettingsPhase::FAMILY_WAITING,
    RunnerSettingsPhase::CONNECT_HOST,    RunnerSettingsPhase::REPLACE_HOST, RunnerSettingsPhase::PERSONAL_ACCESS,
};

}  // namespace

RunnerSettingsPhase phase(const RunnerSettingsSnapshot& snapshot) {
  if (!snapshot.familyId) return RunnerSettingsPhase::FAMILY_REQUIRED;
  if (snapshot.familyHeld) return RunnerSettingsPhase::FAMILY_HELD;
  if (!snapshot.familyReady && !snapshot.familyNeedsHost) return RunnerSettingsPhase::FAMILY_WAITING;
  if (snapshot.replacementIdentity) return RunnerSettingsPhase::REPLACE_HOST;
  if (snapshot.connected) {
    return snapshot.personalAccess && snapshot.personalAccess->approved() ? RunnerSettingsPhase::READY
                                                                          : RunnerSettingsPhase::PERSONAL_ACCESS;
  }
  return RunnerSettingsPhase::CONNECT_HOST;
}

bool isComposerPhase(RunnerSettingsPhase phase) {
  return std::find(kComposerPhases.begin(), kComposerPhases.end(), phase) != kComposerPhases.end();
}

std::optional<RunnerSettingsPhase> composerPhase(const FamilyHostState& state) {
  if (!state.snapshot) return std::nullopt;
  auto current = phase(*state.snapshot);
  if (!isComposerPhase(current)) return std::nullopt;
  return current;
}

}  // namespace vorla::family
