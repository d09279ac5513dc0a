#pragma once
// The log line a view model writes for the device owner's answer before a sensitive action.

#include <string_view>
#include <type_traits>
#include <variant>

#include "shared/model/account_access.hpp"

namespace vorla::sharedviewmodel {

inline std::string_view deviceOwnerLine(const model::DeviceOwnerDecision& decision) {
  return std::visit(
      [](const auto& d) -> std::string_view {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, model::device_owner::Authenticated>) {
          return "device owner: authenticated";
        } else if constexpr (std::is_same_v<D, model::device_owner::NoDeviceLock>) {
          return "device owner: no device lock";
        } else if constexpr (std::is_same_v<D, model::device_owner::Cancelled>) {
          return "device owner: prompt cancelled";
        } else {
          return "device owner: prompt failed";
        }
      },
      decision);
}

}  // namespace vorla::sharedviewmodel
