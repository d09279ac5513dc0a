/*
 * Each lending override runs the block on the calling thread before it returns, with the held
 * identity, and ignores the account id and the read it is given.
 */
#pragma once
// A device identity store that lends one identity, which a test may swap, through every
// lending operation.

#include <mutex>
#include <utility>

#include "shared/family/device/family_device_access.hpp"

namespace vorla::account::testing_support {

class OneDevice final : public family::IFamilyDeviceAccess {
 public:
  explicit OneDevice(family::FamilyDeviceIdentity identity) : identity_(std::move(identity)) {}

  void lend(family::FamilyDeviceIdentity identity) {
    std::lock_guard lock(mutex_);
    identity_ = std::move(identity);
  }

  void withDeviceErased(const std::string&, const Block& block) override { block(current()); }
  void withDeviceLeavingErased(const std::string&, const Block& block) override { block(current()); }
  void withFreshDeviceErased(const std::string&, const Block& block) override { block(current()); }
  void withServedReadErased(const std::string&, const Read&, const Block& block) override { block(current()); }

 private:
  // Returns a copy, so the lock is already released when the block runs. A block may therefore
  // call lend itself without deadlocking, and a swap made meanwhile reaches only later lendings.
  family::FamilyDeviceIdentity current() {
    std::lock_guard lock(mutex_);
    return identity_;
  }

  std::mutex mutex_;
  family::FamilyDeviceIdentity identity_;
};

}  // namespace vorla::account::testing_support
