/*
 * Turns the recovery action chosen after a failed PIN operation into a sentence for the user,
 * copied from the header's constants so that the caller owns the string.
 */
#include "shared/sharedviewmodel/pin_messages.hpp"

namespace vorla::sharedviewmodel {

std::optional<std::string> PinMessages::forFailure(family::PinFailureAction action) {
  using family::PinFailureAction;
  switch (action) {
    case PinFailureAction::REGISTRATION_CHANGED:
      return std::string(REGISTRATION_CHANGED);
    case PinFailureAction::SIGN_IN_AGAIN:
      return std::string(SIGN_IN_AGAIN);
    case PinFailureAction::RETRY_AFTER_ONE_SECOND:
    case PinFailureAction::GENERIC:
      return std::string(TRY_AGAIN);
    case PinFailureAction::UNREACHABLE:
      return std::string(UNREACHABLE);
    case PinFailureAction::REBUILD_AND_RETRY_ONCE:
    case PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE:
    case PinFailureAction::DROP_LOCAL_MATERIAL:
    case PinFailureAction::REFRESH_ACCOUNT:
      return std::nullopt;
  }
  // Reached only by a value outside the cases above, which then shows no message.
  return std::nullopt;
}

}  // namespace vorla::sharedviewmodel
