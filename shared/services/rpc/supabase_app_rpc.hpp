#pragma once
// The one procedure client of the shared core, over the backend client. Account-bound calls
// check, before sending and again after the reply, that the backend client's session is the
// account's; a sign-out or account switch while a call is in flight never hands its reply on.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/backend/backend_client.hpp"
#include "platform/http/http_client.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::services {

class SupabaseAppRpc final : public IAppRpc {
 public:
  // `http` is looked up on the first account-bound or publishable call and then kept.
  SupabaseAppRpc(std::function<std::shared_ptr<platform::HttpClient>()> http,
                 std::shared_ptr<platform::BackendClient> supabase, std::string baseUrl, std::string publishableKey,
                 std::chrono::milliseconds accountRequestTimeout = std::chrono::milliseconds(30'000));

  platform::OrderedJson call(const AppRpcBinding& binding, const std::string& function,
                             const platform::OrderedJson& parameters) override;

 private:
  platform::OrderedJson callAccount(const std::string& accountId, const std::string& function,
                                    const platform::OrderedJson& parameters);
  platform::OrderedJson callSession(const std::string& function, const platform::OrderedJson& parameters);
  platform::OrderedJson callPublishable(const std::string& function, const platform::OrderedJson& parameters);
  platform::HttpRequest request(const std::string& function, const platform::OrderedJson& parameters,
                                const std::optional<std::string>& accessToken) const;
  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<platform::BackendClient> supabase_;
  std::string baseUrl_;
  std::string publishableKey_;
  std::chrono::milliseconds accountRequestTimeout_;
};

}  // namespace vorla::services
