#pragma once
// Publishes this device's label into the account's personal space after each account load.
// The publication itself is not built yet: for now a load's hand-over is accepted and dropped.

#include <string>

#include "shared/family/setup/family_setup_snapshot.hpp"

namespace vorla::family {

class DeviceLabelPublisher {
 public:
  virtual ~DeviceLabelPublisher() = default;
  // Returns at once; a publication for a READY account runs in the publisher's own scope.
  virtual void loaded(const std::string& accountId, const FamilySetupSnapshot& snapshot);
};

}  // namespace vorla::family
