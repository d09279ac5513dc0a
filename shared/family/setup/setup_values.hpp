#pragma once
// Small helpers of the setup operations: the status and description readers. The guard that
// wipes a setup step's secrets on every way out is `SecretWipe` (pin/pin_registration_mint.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/family/pin/pin_registration_mint.hpp"

namespace vorla::family::setup_values {

// The member's text: absent when missing or JSON null, a string as it is, another primitive as
// its JSON text. An object or array member, or a value that is no object, is an
// IllegalArgumentError.
std::optional<std::string> memberText(const platform::OrderedJson& object, std::string_view key);
// The same, present: IllegalArgumentError "Required value was null." otherwise.
std::string requiredText(const platform::OrderedJson& object, std::string_view key);

}  // namespace vorla::family::setup_values
