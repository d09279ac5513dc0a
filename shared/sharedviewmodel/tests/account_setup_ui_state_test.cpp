// What the account-setup states derive: whether a PIN can be submitted, whether starting over
// is offered, and whether the reset confirmation can continue.
#include "shared/sharedviewmodel/auth/account_setup_ui_state.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::sharedviewmodel::account_setup_ui_state_test {
namespace {

using family::PinUnavailableReason;
namespace pin_entry = family::pin_entry;

// Wraps one entry state in a PinEntry and leaves the other members at their defaults, so each
// check below varies just the entry and the submitting flag.
account_setup::PinEntry entryOf(family::PinEntryState entry, bool isSubmitting = false) {
  account_setup::PinEntry state;
  state.entry = std::move(entry);
  state.isSubmitting = isSubmitting;
  return state;
}

TEST(AccountSetupUiState, CanSubmitOnlyWhenReadyOrWrongWithoutAWait) {
  EXPECT_TRUE(entryOf(pin_entry::Ready{3}).canSubmit());
  // The same Ready{3} that passes above is refused once isSubmitting is set, so a submission in
  // flight blocks a second one.
  EXPECT_FALSE(entryOf(pin_entry::Ready{3}, true).canSubmit());
  EXPECT_TRUE(entryOf(pin_entry::Incorrect{3, std::nullopt}).canSubmit());
  // Incorrect carries an optional wait: with nullopt the user may try again at once, with 5000
  // submitting is refused.
  EXPECT_FALSE(entryOf(pin_entry::Incorrect{3, 5000}).canSubmit());
  for (const family::PinEntryState& entry : std::vector<family::PinEntryState>{
           pin_entry::Waiting{5000, 3}, pin_entry::Checking{}, pin_entry::Locked{true}, pin_entry::Recovering{},
           pin_entry::Preparing{}}) {
    // The loop shares this one line, so the printed entry tells which state failed.
    EXPECT_FALSE(entryOf(entry).canSubmit()) << platform::toText(entry);
  }
}

TEST(AccountSetupUiState, StartingOverIsOfferedExceptWhileRecoveringOrForAnUnavailableReasonThatForbidsIt) {
  EXPECT_FALSE(entryOf(pin_entry::Recovering{}).offersStartOver());
  EXPECT_TRUE(entryOf(pin_entry::Locked{false}).offersStartOver());
  EXPECT_TRUE(entryOf(pin_entry::Locked{true}).offersStartOver());
  EXPECT_TRUE(entryOf(pin_entry::Ready{25}).offersStartOver());
  for (auto reason : {PinUnavailableReason::GUARD_MISSING, PinUnavailableReason::NO_FAMILY, PinUnavailableReason::NO_HOST})
    EXPECT_TRUE(entryOf(pin_entry::Unavailable{reason}).offersStartOver()) << platform::toText(reason);
  // These reasons withhold starting over, while those in the loop above still offer it. The state
  // being Unavailable does not decide it; the reason does.
  for (auto reason : {PinUnavailableReason::UNREACHABLE, PinUnavailableReason::NOT_READY, PinUnavailableReason::CHANGED,
                      PinUnavailableReason::LIST_BLOCKED})
    EXPECT_FALSE(entryOf(pin_entry::Unavailable{reason}).offersStartOver()) << platform::toText(reason);
}

TEST(AccountSetupUiState, TheResetContinuesWhenTickedAndAllowed) {
  account_setup::PersonalResetConfirmation state;
  state.preview.allowed = true;
  EXPECT_FALSE(state.canContinue());
  state.acknowledged = true;
  EXPECT_TRUE(state.canContinue());
  // The tick stays set here, so this shows that withdrawing permission alone is enough to stop the
  // reset.
  state.preview.allowed = false;
  EXPECT_FALSE(state.canContinue());
}

TEST(AccountSetupUiState, RecordsCompareByValueAndPrintTheirMembers) {
  auto absent = entryOf(pin_entry::Ready{3});
  auto zero = absent;
  // An unset secondsRemaining must not equal 0, or a change between the two would go unnoticed by
  // anything comparing states.
  zero.secondsRemaining = 0;
  EXPECT_NE(absent, zero);
  EXPECT_EQ(platform::toText(AccountSetupUiState{account_setup::Idle{}}), "Idle");
  // rfind with start position 0 can match just at the beginning, so this checks a prefix and
  // leaves the rest of the text free to change.
  EXPECT_EQ(platform::toText(AccountSetupUiState{absent}).rfind("PinEntry(entry=", 0), 0u)
      << platform::toText(AccountSetupUiState{absent});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::account_setup_ui_state_test
