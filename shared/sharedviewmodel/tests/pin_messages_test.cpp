/*
 * Checks which text, if any, `PinMessages::forFailure` gives for each of nine recovery steps after
 * a PIN failure. Five have a sentence for the person; the other four yield an empty optional, so a
 * caller must be ready for no message.
 */
#include "shared/sharedviewmodel/pin_messages.hpp"

#include <gtest/gtest.h>

namespace vorla::sharedviewmodel::pin_messages_test {
namespace {

using family::PinFailureAction;

TEST(PinMessagesTest, EachRecoveryStepHasItsTextOrNone) {
  struct Case {
    PinFailureAction action;
    std::optional<std::string> text;
  };
  // Shared by two rows: waiting a second before a retry and a generic failure read the same.
  const std::string tryAgain = "Something went wrong. Please try again.";
  for (const auto& c : std::vector<Case>{
           {PinFailureAction::REGISTRATION_CHANGED, "Your PIN was just changed on another device."},
           {PinFailureAction::REBUILD_AND_RETRY_ONCE, std::nullopt},
           {PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE, std::nullopt},
           {PinFailureAction::SIGN_IN_AGAIN, "Sign in again to start over."},
           {PinFailureAction::RETRY_AFTER_ONE_SECOND, tryAgain},
           {PinFailureAction::DROP_LOCAL_MATERIAL, std::nullopt},
           {PinFailureAction::REFRESH_ACCOUNT, std::nullopt},
           {PinFailureAction::UNREACHABLE, "Can’t reach Vorla right now"},
           {PinFailureAction::GENERIC, tryAgain},
       }) {
    EXPECT_EQ(PinMessages::forFailure(c.action), c.text) << boost::describe::enum_to_string(c.action, "?");
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::pin_messages_test
