#include "testing/runner/list_checks.hpp"

#include <exception>

#include "shared/model/uuid.hpp"

namespace vorla::localservices {

void readListsOf(LocalRunner& runner, const ListStandIn& lists) {
  runner.setListedDevices([&lists](const std::string& deviceKeyId) -> std::optional<LocalRunner::ListedDevice> {
    try {
      const auto listed = lists.deviceOf(deviceKeyId);
      if (!listed) return std::nullopt;
      return LocalRunner::ListedDevice{listed->accountId, listed->device.x25519.toByteArray(),
                                       listed->device.ed25519.toByteArray()};
    } catch (const std::exception&) {
      // Not a key id a list can name.
      return std::nullopt;
    }
  });
  runner.setListedFamilies([&lists](const std::string& accountId) -> std::optional<LocalRunner::ListedFamily> {
    LocalRunner::ListedFamily listed;
    try {
      if (const auto own = lists.accountState(accountId)) listed.personalRunner = own->runnerPersonal;
    } catch (const std::exception&) {
      // An account id no list can have: no personal runner entry.
    }
    // A member as the family's verified list names it, whatever else the backend records.
    if (const auto family = lists.familyOf(accountId)) {
      try {
        const auto state = lists.familyState(family->familyId);
        if (state && state->member(encryption::ListBytes(model::uuidToBytes(accountId)))) {
          listed.familyId = family->familyId;
          listed.familyRunner = state->runner;
        }
      } catch (const std::exception&) {
        // An id no list can have: no member of it.
      }
    }
    return listed;
  });
}

}  // namespace vorla::localservices
