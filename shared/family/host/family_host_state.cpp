#include "shared/family/host/family_host_state.hpp"

#include "platform/core/values.hpp"

namespace vorla::family {

std::size_t FamilyHostState::hashCode() const { return std::hash<std::string>()(platform::toText(*this)); }

std::string_view wireValue(HostFix fix) {
  switch (fix) {
    case HostFix::FIX:
      return "fix";
    case HostFix::CREATE_FAMILY:
      return "create_family";
  }
  return "fix";
}

bool isSettled(const FamilyHostState& state) {
  if (!state.snapshot || !state.snapshot->familyId) return true;
  return state.snapshot->familyReady && !state.snapshot->familyHeld;
}

bool sameFamily(const FamilyHostState& state, const std::string& accountId, const std::optional<std::string>& familyId,
                bool held) {
  if (!state.snapshot || state.snapshot->accountId != accountId) return true;
  return state.snapshot->familyId == familyId && state.snapshot->familyHeld == held;
}

std::optional<ApprovedGrantKey> approvedGrantKey(const RunnerSettingsSnapshot& snapshot) {
  const auto& grant = snapshot.personalAccess;
  if (!grant || !snapshot.connected || !snapshot.familyReady || !grant->approved() || snapshot.replacementIdentity) {
    return std::nullopt;
  }
  return ApprovedGrantKey{grant->identity, grant->revision};
}

}  // namespace vorla::family
