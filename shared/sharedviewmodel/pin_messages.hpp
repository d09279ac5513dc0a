#pragma once
// The texts shared by the view models that run PIN operations, and the text for the recovery
// step chosen after a failed PIN operation.

#include <optional>
#include <string>
#include <string_view>

#include "shared/family/pin/pin_entry_states.hpp"

namespace vorla::sharedviewmodel {

struct PinMessages {
  static constexpr std::string_view REGISTRATION_CHANGED = "Your PIN was just changed on another device.";
  static constexpr std::string_view UNREACHABLE = "Can’t reach Vorla right now";
  static constexpr std::string_view TRY_AGAIN = "Something went wrong. Please try again.";
  static constexpr std::string_view REQUEST_CHANGED = "This request changed. Refresh.";
  static constexpr std::string_view SIGN_IN_AGAIN = "Sign in again to start over.";
  // The reason shown by the device-owner prompt before a PIN change or a grant of family access.
  static constexpr std::string_view DEVICE_OWNER_REASON =
      "Confirm it’s you before changing your PIN or giving family access.";

  // None for the steps the system takes by itself; callers that must show something fall
  // back to TRY_AGAIN.
  static std::optional<std::string> forFailure(family::PinFailureAction action);
};

}  // namespace vorla::sharedviewmodel
