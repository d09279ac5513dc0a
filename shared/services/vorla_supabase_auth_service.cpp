/*
 * Confirms an e-mail change in two stages: the code is spent on a throwaway client, then the app's
 * own client is asked whether the signed-in user now carries the new address. The account id read
 * at the start ties the stages together, so a sign-out or account switch in between ends in an
 * error instead of success for another account.
 */
#include "shared/services/vorla_supabase_auth_service.hpp"

#include "platform/async/scope.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::services {

std::shared_ptr<platform::BackendClient> createEmailVerificationClient(const SupabaseConfig& config,
                                                                       std::shared_ptr<platform::HttpClient> http) {
  platform::BackendClientConfig client;
  client.baseUrl = config.URL;
  client.publishableKey = config.PUBLISHABLE_KEY;
  client.http = http ? std::move(http)
                     : lumar::createPlatformHttpClient(lumar::NetworkConfig::DEFAULT,
                                                       lumar::HttpClientFactory::defaultJson());
  client.store = std::make_shared<platform::MemorySessionStore>();
  client.loadFromStorage = false;
  client.autoRefresh = false;
  client.saveSessions = false;
  return std::make_shared<platform::BackendClient>(std::move(client));
}

// Members are initialised in declaration order, so `delegate_` gets its pointer before `supabase_`
// is moved from. Declaring `supabase_` first would hand the delegate an empty pointer.
VorlaSupabaseAuthService::VorlaSupabaseAuthService(std::shared_ptr<platform::BackendClient> supabase,
                                                   VerificationClientFactory createVerificationClient)
    : delegate_(supabase, true),
      supabase_(std::move(supabase)),
      createVerificationClient_(std::move(createVerificationClient)) {}

void VorlaSupabaseAuthService::verifyEmailChange(const std::string& newEmail, const std::string& code) {
  const auto signedIn = supabase_->currentUserOrNull();
  if (!signedIn) throw platform::IllegalArgumentError("Required value was null.");
  const std::string accountId = signedIn->id;

  auto verification = createVerificationClient_();
  if (!verification) throw platform::IllegalStateError("No verification client");
  // Declared after `verification` and holding a reference to it, so it is destroyed first and
  // resets that very variable, not a copy.
  struct CloseAtEnd {
    std::shared_ptr<platform::BackendClient>& client;
    ~CloseAtEnd() {
      // Runs even while the caller is being cancelled; dropping the last reference joins the
      // client's tasks, inside the same section.
      try {
        platform::withNonCancellable([this] {
          client->close();
          client.reset();
        });
      } catch (...) {
        // Nothing may leave a destructor; closing a client has no failure worth more.
      }
    }
  } closeAtEnd{verification};

  // The service is a temporary: it is gone at the end of this statement, before the guard closes
  // the client.
  lumar::SupabaseAuthService(verification, true).verifyEmailChange(newEmail, code);

  const auto current = supabase_->currentUserOrNull();
  if (!current || current->id != accountId) throw platform::IllegalStateError("The authenticated account changed");
  // The code was accepted on the other client, so this one has to fetch the user again to see the
  // new address. The id is compared once more below because the account can also change during
  // this fetch.
  const auto user = supabase_->retrieveUserAndStore();
  if (user.id != accountId || !user.email ||
      platform::toLowerCase(*user.email) != platform::toLowerCase(newEmail)) {
    throw platform::IllegalStateError("Email confirmation is incomplete");
  }
}

}  // namespace vorla::services
