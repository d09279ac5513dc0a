/*
 * Answers which actions the PIN entry offers, computed afresh from the variant held in `entry`.
 * Only canSubmit also looks at isSubmitting, so starting over can stay on offer while a check
 * runs.
 */
#include "shared/sharedviewmodel/auth/account_setup_ui_state.hpp"

namespace vorla::sharedviewmodel::account_setup {

using family::PinUnavailableReason;
namespace pin_entry = family::pin_entry;

bool PinEntry::canSubmit() const {
  if (isSubmitting) return false;
  if (std::holds_alternative<pin_entry::Ready>(entry)) return true;
  const auto* incorrect = std::get_if<pin_entry::Incorrect>(&entry);
  // The clock is not read: an Incorrect with a wait set blocks until a new entry replaces it.
  return incorrect && !incorrect->untilMonotonicMs;
}

bool PinEntry::offersStartOver() const {
  if (std::holds_alternative<pin_entry::Recovering>(entry)) return false;
  if (const auto* unavailable = std::get_if<pin_entry::Unavailable>(&entry)) {
    // There is no default label; a reason without a case would reach the final `return true`.
    switch (unavailable->reason) {
      case PinUnavailableReason::GUARD_MISSING:
      case PinUnavailableReason::NO_FAMILY:
      case PinUnavailableReason::NO_HOST:
        return true;
      case PinUnavailableReason::UNREACHABLE:
      case PinUnavailableReason::NOT_READY:
      case PinUnavailableReason::CHANGED:
      case PinUnavailableReason::LIST_BLOCKED:
      case PinUnavailableReason::FAILED:
        return false;
    }
  }
  return true;
}

}  // namespace vorla::sharedviewmodel::account_setup
