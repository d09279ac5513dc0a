#pragma once
// The app's auth service: every operation goes to the foundation's service over the app's
// backend client, except the check of an e-mail-change code, which runs on a short-lived
// client of its own so that the session the check issues can never replace the signed-in one.

#include <functional>
#include <memory>
#include <string>

#include "platform/backend/backend_client.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"

namespace vorla::services {

// The backend project address and publishable key the app is built with.
struct SupabaseConfig {
  std::string URL;
  std::string PUBLISHABLE_KEY;
};

// A client for one e-mail-change check: its session stays in memory (nothing reaches the
// keychain or the settings), it never refreshes and saves nothing. `http` null: a new client
// that logs nothing.
std::shared_ptr<platform::BackendClient> createEmailVerificationClient(
    const SupabaseConfig& config, std::shared_ptr<platform::HttpClient> http = nullptr);

class VorlaSupabaseAuthService final : public lumar::ISupabaseAuthService {
 public:
  using VerificationClientFactory = std::function<std::shared_ptr<platform::BackendClient>()>;

  VorlaSupabaseAuthService(std::shared_ptr<platform::BackendClient> supabase,
                           VerificationClientFactory createVerificationClient);

  std::optional<lumar::SupabaseAuthUser> restoreSession() override { return delegate_.restoreSession(); }
  platform::Flow<lumar::SupabaseSessionState> observeSession() override { return delegate_.observeSession(); }
  void sendOTP(const std::string& email) override { delegate_.sendOTP(email); }
  lumar::SupabaseAuthUser verifyOTP(const std::string& email, const std::string& code) override {
    return delegate_.verifyOTP(email, code);
  }
  void changeEmail(const std::string& newEmail) override { delegate_.changeEmail(newEmail); }
  void resendEmailChange(const std::string& newEmail) override { delegate_.resendEmailChange(newEmail); }
  void signOut() override { delegate_.signOut(); }
  void signOutOtherSessions() override { delegate_.signOutOtherSessions(); }
  std::optional<std::string> getAccessToken() override { return supabase_->currentAccessTokenOrNull(); }
  void clearSession() override { supabase_->clearSession(); }

  // IllegalArgumentError "Required value was null." when nobody is signed in; the delegate's
  // failure when the backend refuses the code; IllegalStateError "The authenticated account
  // changed" when the signed-in account changed meanwhile, "Email confirmation is incomplete"
  // when the backend's user does not carry `newEmail` (compared ignoring case) yet. The
  // verification client is closed on every way out, cancellation included.
  void verifyEmailChange(const std::string& newEmail, const std::string& code) override;

 private:
  lumar::SupabaseAuthService delegate_;
  std::shared_ptr<platform::BackendClient> supabase_;
  VerificationClientFactory createVerificationClient_;
};

}  // namespace vorla::services
