#pragma once
// The signed-in state the auth repository publishes, and the user it names.

#include <boost/describe.hpp>

#include <string>
#include <variant>

#include "shared/lumar/auth/supabase_auth_service.hpp"

namespace vorla::account {

// Neither field is ever printed: the text form is always "AuthUser(REDACTED)".
struct AuthUser {
  std::string id;     // the backend user id, used everywhere as the account id
  std::string email;  // as the backend reports it, not normalised

  static AuthUser from(const lumar::SupabaseAuthUser& user) { return AuthUser{user.id, user.email}; }
  std::string toText() const { return "AuthUser(REDACTED)"; }
  bool operator==(const AuthUser&) const = default;
};

namespace auth_state {
struct Initializing {
  bool operator==(const Initializing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Initializing, (), ())
struct Unauthenticated {
  bool operator==(const Unauthenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unauthenticated, (), ())
struct Authenticated {
  AuthUser user;
  bool operator==(const Authenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authenticated, (), (user))
// `message`: the sentence shown to the user.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (message))
}  // namespace auth_state

using AuthState = std::variant<auth_state::Initializing, auth_state::Unauthenticated, auth_state::Authenticated,
                               auth_state::Error>;

}  // namespace vorla::account
