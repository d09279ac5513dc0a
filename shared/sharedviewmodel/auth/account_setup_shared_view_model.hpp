#pragma once
// The account setup that follows a sign-in: the PIN, the recovery of the account's chats and
// starting over. Only leaving it is declared so far; the account-setup screens complete it.

namespace vorla::sharedviewmodel {

class AccountSetupSharedViewModel {
 public:
  virtual ~AccountSetupSharedViewModel() = default;

  // Leaves account setup by signing out.
  virtual void backOut() = 0;
};

// Counts what it was asked; for tests of the screens.
class FakeAccountSetupSharedViewModel final : public AccountSetupSharedViewModel {
 public:
  void backOut() override { ++backOuts; }

  int backOuts = 0;
};

}  // namespace vorla::sharedviewmodel
