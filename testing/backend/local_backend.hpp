#pragma once
// The backend platform on 127.0.0.1: the auth service under "/auth/v1/" (e-mail one-time codes
// into an inspectable mailbox, verify, refresh with rotation, user, resend, logout), remote
// procedures under "/rest/v1/rpc/<name>" and edge functions under "/functions/v1/<name>",
// each answered by a handler the test registers. Access tokens are shaped like the real
// ones (three base64url parts; the claims "sub", "session_id", "email", "exp") because
// clients read their claims. Every request must carry the publishable key as "apikey".

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bytes/bytes.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// One call of a procedure or edge function, as its handler sees it.
struct BackendCall {
  LoggedRequest request;
  // The account of a valid bearer token, else none (publishable key only, or a bad token).
  std::optional<std::string> userId;
  std::optional<std::string> sessionId;
  nlohmann::ordered_json body;  // null when the body is empty or not JSON
};

using BackendHandler = std::function<Reply(const BackendCall&)>;

// For handlers: a reply with a JSON body, and a string member of a request body (none when the
// body is not an object or the member is not a string).
Reply jsonReply(int status, const nlohmann::ordered_json& body);
std::optional<std::string> textMember(const nlohmann::ordered_json& body, const char* key);

struct LocalBackendOptions {
  std::string publishableKey = "local-publishable-key";
  LoopbackServer::Transport transport = LoopbackServer::Transport::Plain;
  // 0: a free port.
  int port = 0;
  // The key access tokens are signed with (32 bytes); a random one when empty.
  platform::Bytes tokenSecret{};
  // LoopbackOptions::idleSeconds.
  int idleSeconds = 5;
};

// Users, sessions, refresh tokens and the mailbox are its saved state.
class LocalBackend : public SavedState {
 public:
  explicit LocalBackend(std::string publishableKey = "local-publishable-key",
                        LoopbackServer::Transport transport = LoopbackServer::Transport::Plain);
  explicit LocalBackend(LocalBackendOptions options);
  // Stops the server first: no handler runs while the tables it reads are torn down.
  ~LocalBackend();

  std::string url() const { return server_.origin(); }
  const std::string& publishableKey() const { return publishableKey_; }
  LoopbackServer& server() { return server_; }

  // The backend's clock for token expiry, in epoch seconds (the system's by default).
  void setClock(std::function<std::int64_t()> nowSeconds);
  // Lifetime of new access tokens.
  void setTokenLifetime(std::int64_t seconds);

  // The codes mailed to an address, oldest first.
  std::vector<std::string> mailbox(const std::string& email) const;
  std::optional<std::string> latestCode(const std::string& email) const;

  // The account id of an address (created on its first sign-in), or none.
  std::optional<std::string> userId(const std::string& email) const;
  // Makes a signed-in session directly (as "verify" would) and returns its JSON.
  nlohmann::ordered_json issueSession(const std::string& email);
  // Revokes every session of the address (its tokens are refused from now on).
  void revokeSessions(const std::string& email);
  // Deletes the account: its user record and every session of it go, so its tokens and refresh
  // tokens are refused and the next sign-in with its address makes a new account. The address's
  // mailbox stays (it is the address's, not the account's). False when there is no such account.
  bool deleteUser(const std::string& userId);
  // The update channels the address's tokens name under app_metadata.update_channels (none
  // until set), from its next token on, as the platform's app metadata; the address's account
  // is made when it has none.
  void setUpdateChannels(const std::string& email, std::vector<std::string> channels);
  // Mails a new sign-in code to the address, as "otp" does, and returns it.
  std::string mailCode(const std::string& email);
  // On: a right e-mail-change code is accepted without a session and the account keeps its
  // old address, as a backend that waits for the old address's confirmation too.
  void setEmailChangeKeepsOldAddress(bool keepsOldAddress);

  // Told of every code mailed (sign-in, resend, e-mail change), under the backend's lock: it
  // must not call back into the backend.
  void setMailListener(std::function<void(const std::string& email, const std::string& code)> listener);

  // The account ("sub") of a live session's access token, or none.
  std::optional<std::string> accountOf(const std::string& token) const;

  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

  // Whether `token` is the access token of a live session: the check every stand-in that
  // takes the backend's tokens shares (the realtime stand-in's joins, say).
  bool acceptsAccessToken(const std::string& token) const;

  void procedure(const std::string& name, BackendHandler handler);
  void function(const std::string& name, BackendHandler handler);

 private:
  struct User {
    std::string id;
    std::string email;
    std::optional<std::string> pendingEmail;
    // The token's app_metadata.update_channels.
    std::vector<std::string> updateChannels{};
  };
  struct SessionRecord {
    std::string userId;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresAt;
    bool revoked = false;
  };

  static Reply error(int status, const std::string& code, const std::string& message);
  bool hasKey(const LoggedRequest& request) const;
  std::string mail(const std::string& email);
  std::int64_t now() const;
  std::string accessToken(const User& user, const std::string& sessionId, std::int64_t expiresAt);
  nlohmann::ordered_json sessionJson(const std::string& sessionId);
  nlohmann::ordered_json userJson(const User& user) const;
  static nlohmann::ordered_json appMetadata(const User& user);
  std::string issueLocked(const std::string& userId);
  // The session id of a valid bearer token, or none.
  std::optional<std::string> bearerSession(const LoggedRequest& request) const;
  std::optional<std::string> tokenSessionLocked(const std::string& token) const;
  User& userFor(const std::string& email);

  Reply otp(const LoggedRequest& request);
  Reply verify(const LoggedRequest& request);
  Reply token(const LoggedRequest& request);
  Reply user(const LoggedRequest& request);
  Reply resend(const LoggedRequest& request);
  Reply logout(const LoggedRequest& request);
  Reply call(const LoggedRequest& request, const BackendHandler& handler);

  std::string publishableKey_;
  platform::Bytes tokenSecret_;
  LoopbackServer server_;
  std::function<void(const std::string&, const std::string&)> mailListener_;
  mutable std::mutex mutex_;
  std::function<std::int64_t()> nowSeconds_;
  std::int64_t tokenLifetime_ = 3600;
  bool emailChangeKeepsOldAddress_ = false;
  std::map<std::string, std::vector<std::string>> mailbox_;
  std::map<std::string, User> users_;               // by id
  std::map<std::string, SessionRecord> sessions_;   // by session id
  std::map<std::string, std::string> refreshTokens_;  // live refresh token -> session id
};

}  // namespace vorla::localservices
