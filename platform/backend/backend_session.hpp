#pragma once
// The signed-in session of the backend platform's auth service, its user record, and the
// status of a backend client's session. The session record is written with every key (absent
// ones as null) and read skipping keys it does not know; "expiresAt" is ours, in epoch seconds.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/json/json.hpp"

namespace platform {

// The backend's user record as it delivered it; `id` and `aud` are required.
struct BackendUser {
  std::string id;
  std::string aud;
  std::optional<std::string> email;
  // Every key of the record, in the backend's order (the three above included).
  OrderedJson record = OrderedJson::object();

  bool operator==(const BackendUser&) const = default;
};
BOOST_DESCRIBE_STRUCT(BackendUser, (), (id, aud, email))

struct BackendSession {
  using IsSecret = void;

  std::string accessToken;
  std::string refreshToken;
  std::optional<std::string> providerRefreshToken;
  std::optional<std::string> providerToken;
  std::int64_t expiresIn = 0;
  std::string tokenType;
  std::optional<BackendUser> user;
  std::optional<std::string> type;
  // Epoch seconds; absent when neither the record nor the backend gave one.
  std::optional<std::int64_t> expiresAt;

  bool operator==(const BackendSession&) const = default;
};
BOOST_DESCRIBE_STRUCT(BackendSession, (),
                      (accessToken, refreshToken, providerRefreshToken, providerToken, expiresIn, tokenType, user,
                       type, expiresAt))

// Throws JsonError (or IllegalArgumentError) when the record misses a required key or holds a
// value of the wrong kind.
BackendUser decodeBackendUser(const OrderedJson& json);
BackendSession decodeBackendSession(const OrderedJson& json);
// The stored form: every key, "expiresAt" last.
OrderedJson encodeBackendSession(const BackendSession& session);

namespace backend_status {

struct Initializing {
  bool operator==(const Initializing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Initializing, (), ())

// Sessions compare by identity: a refreshed session is a new session.
struct Authenticated {
  std::shared_ptr<const BackendSession> session;
  bool operator==(const Authenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authenticated, (), (session))

struct NotAuthenticated {
  bool operator==(const NotAuthenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotAuthenticated, (), ())

enum class RefreshFailureCause { NETWORK, SERVER };
BOOST_DESCRIBE_ENUM(RefreshFailureCause, NETWORK, SERVER)

// The session could not be refreshed; it is kept and the refresh is tried again later.
struct RefreshFailure {
  RefreshFailureCause cause;
  bool operator==(const RefreshFailure&) const = default;
};
BOOST_DESCRIBE_STRUCT(RefreshFailure, (), (cause))

}  // namespace backend_status

using BackendSessionStatus = std::variant<backend_status::Initializing, backend_status::Authenticated,
                                          backend_status::NotAuthenticated, backend_status::RefreshFailure>;

}  // namespace platform
