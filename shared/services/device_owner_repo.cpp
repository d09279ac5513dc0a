#include "shared/services/device_owner_repo.hpp"

#include <variant>

namespace vorla::services {

model::DeviceOwnerDecision DeviceOwnerRepo::check(const std::string& reason) {
  if (authenticator_->availability() == DeviceOwnerAvailability::NO_DEVICE_LOCK) {
    return model::device_owner::NoDeviceLock{};
  }
  return std::visit(
      [](const auto& result) -> model::DeviceOwnerDecision {
        using R = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<R, device_owner_result::Confirmed>) {
          return model::device_owner::Authenticated{};
        } else if constexpr (std::is_same_v<R, device_owner_result::NoDeviceLock>) {
          return model::device_owner::NoDeviceLock{};
        } else if constexpr (std::is_same_v<R, device_owner_result::Cancelled>) {
          return model::device_owner::Cancelled{};
        } else {
          return model::device_owner::Failed{};
        }
      },
      authenticator_->authenticate(reason));
}

}  // namespace vorla::services
