/*
 * Serves fixed answers from two state streams that are filled at construction and that no method
 * writes to afterwards. A collector therefore sees the signed-in state on its first read and never
 * a change, even after logout or clearLocalSession, which only report success. No call order
 * matters, since initialize and retryInitialization do nothing.
 */
#pragma once
// An authentication repository that is signed in as "account" and does nothing else: for the
// benchmarks, which measure what follows a sign-in, not the sign-in.

#include <optional>
#include <string>
#include <variant>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"

namespace vorla::sharedviewmodel::testing {

class SignedIn final : public account::IAuthRepo {
 public:
  // The id here, the one from heldAccount and the user id inside state must stay the same text, or
  // callers would see two different accounts.
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held_.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return state_.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return ok(); }
  account::AuthResult clearLocalSession() override { return ok(); }
  // Signed in, yet without a token: code that needs one to go on takes its no-token path here.
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return "account"; }
  void initialize() override {}
  account::AuthResult logout() override { return ok(); }
  account::AuthResult logoutOtherSessions() override { return ok(); }
  // The call itself succeeds and carries false, so a check for failure passes while the flag stays
  // unset.
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return ok(); }
  account::AuthResult resendOTP(const std::string&) override { return ok(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return ok(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return ok(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string& email) override {
    return platform::Result<account::AuthUser>::success(account::AuthUser{"account", email});
  }

 private:
  // Success without a payload: the empty braces build the monostate.
  static account::AuthResult ok() { return platform::Result<std::monostate>::success({}); }
  platform::MutableStateStream<std::optional<std::string>> held_{std::string("account")};
  platform::MutableStateStream<account::AuthState> state_{
      account::auth_state::Authenticated{account::AuthUser{"account", "a@example.org"}}};
};

}  // namespace vorla::sharedviewmodel::testing
