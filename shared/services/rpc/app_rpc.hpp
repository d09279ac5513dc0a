#pragma once
// How the shared core calls the backend's procedures (schema "app_api"): whose credentials a
// call carries (`AppRpcBinding`), the client interface and its account-bound form, the source
// of the current access token, and the session id read out of an access token.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json/json.hpp"

namespace vorla::services {

namespace rpc_binding {

// For one signed-in account; the call carries that account's session token.
struct Account {
  std::string accountId;
  bool operator==(const Account&) const = default;
};
BOOST_DESCRIBE_STRUCT(Account, (), (accountId))

// The backend client's own session, whatever it is.
struct Session {
  bool operator==(const Session&) const = default;
};
BOOST_DESCRIBE_STRUCT(Session, (), ())

// The publishable key only, no user token.
struct Publishable {
  bool operator==(const Publishable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Publishable, (), ())

}  // namespace rpc_binding

using AppRpcBinding = std::variant<rpc_binding::Account, rpc_binding::Session, rpc_binding::Publishable>;

class IAppRpc {
 public:
  virtual ~IAppRpc() = default;
  // Blocks. `parameters` is a JSON object; the result is the parsed reply, JSON null for a
  // blank body.
  virtual platform::OrderedJson call(const AppRpcBinding& binding, const std::string& function,
                                     const platform::OrderedJson& parameters) = 0;
};

class IAccountRpc {
 public:
  virtual ~IAccountRpc() = default;
  virtual platform::OrderedJson call(const std::string& accountId, const std::string& function,
                                     const platform::OrderedJson& parameters) = 0;
};

// Fixes the account binding for callers that think in account ids.
class AccountRpc final : public IAccountRpc {
 public:
  explicit AccountRpc(std::shared_ptr<IAppRpc> rpc) : rpc_(std::move(rpc)) {}
  platform::OrderedJson call(const std::string& accountId, const std::string& function,
                             const platform::OrderedJson& parameters) override {
    return rpc_->call(rpc_binding::Account{accountId}, function, parameters);
  }

 private:
  std::shared_ptr<IAppRpc> rpc_;
};

// The signed-in session's current access token, or none. Blocks.
class AccessTokenProvider {
 public:
  virtual ~AccessTokenProvider() = default;
  virtual std::optional<std::string> getCurrentToken() = 0;
};

// The "session_id" claim of an access token when it is a canonical identifier; none for
// anything else (never fails). The signature is not checked.
std::optional<std::string> accessTokenSessionId(std::string_view token);

}  // namespace vorla::services
