/*
 * Plays an email-code sign-in service and a host for remote procedures, in memory, on a loopback
 * server. A mailed code waits in mailbox_ until verify trades it for a session; refreshTokens_
 * leads from a refresh token to its session, and bearerSession does the same for an access token.
 * Handlers added through procedure and function run behind the same key check and session lookup.
 * The maps share mutex_: route handlers and outward methods take it, while helpers such as mail,
 * userFor, issueLocked and sessionJson expect it to be held already.
 */
#include "testing/backend/local_backend.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/random.hpp"
#include "platform/bytes/sodium.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

// Parses with exceptions turned off; an empty or unreadable body becomes null, so a route sees its
// members as missing and answers with its own error.
Json parseBody(const std::string& body) {
  if (body.empty()) return nullptr;
  Json json = Json::parse(body, nullptr, false);
  return json.is_discarded() ? Json(nullptr) : json;
}

// A missing member, one that is not a string and an empty string all come back as "", so callers
// need one emptiness test.
std::string text(const Json& json, const char* key) { return textMember(json, key).value_or(std::string()); }

std::string base64Url(const std::string& text) {
  return platform::toBase64Url(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                               platform::Base64Padding::Without);
}

// The length is in random bytes, not characters: 16 bytes give 22 base64url characters without
// padding.
std::string randomToken(std::size_t bytes) {
  return platform::toBase64Url(platform::randomBytes(bytes), platform::Base64Padding::Without);
}

}  // namespace

Reply jsonReply(int status, const Json& body) { return Reply{status, body.dump()}; }

// A member of another type counts as absent: {"p_terms_version": 1} gives none, because the number
// is not converted.
std::optional<std::string> textMember(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The route handlers capture `this`, so the server is stopped before the members they use are
// destroyed.
LocalBackend::~LocalBackend() { server_.stop(); }

LocalBackend::LocalBackend(std::string publishableKey, LoopbackServer::Transport transport)
    : LocalBackend(LocalBackendOptions{std::move(publishableKey), transport}) {}

LocalBackend::LocalBackend(LocalBackendOptions options)
    : publishableKey_(std::move(options.publishableKey)),
      tokenSecret_(std::move(options.tokenSecret)),
      server_(options.transport, LoopbackOptions{.port = options.port, .idleSeconds = options.idleSeconds}) {
  // Sodium must be initialised before the random key below is drawn and before a token is signed.
  platform::ensureSodium();
  // The HMAC call reads exactly this many bytes from the pointer it is given, so a secret of
  // another length, an empty one included, is replaced by a random key.
  if (tokenSecret_.size() != crypto_auth_hmacsha256_KEYBYTES)
    tokenSecret_ = platform::randomBytes(crypto_auth_hmacsha256_KEYBYTES);
  nowSeconds_ = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  server_.route("POST", "/auth/v1/otp", [this](const LoggedRequest& r) { return otp(r); });
  server_.route("POST", "/auth/v1/verify", [this](const LoggedRequest& r) { return verify(r); });
  server_.route("POST", "/auth/v1/token", [this](const LoggedRequest& r) { return token(r); });
  server_.route("GET", "/auth/v1/user", [this](const LoggedRequest& r) { return user(r); });
  // GET and PUT share one handler, which looks at the method to decide whether an address change
  // is being asked for.
  server_.route("PUT", "/auth/v1/user", [this](const LoggedRequest& r) { return user(r); });
  server_.route("POST", "/auth/v1/resend", [this](const LoggedRequest& r) { return resend(r); });
  server_.route("POST", "/auth/v1/logout", [this](const LoggedRequest& r) { return logout(r); });
}

// The clock is called while mutex_ is held, so it should only compute a time and not call back
// into the backend.
void LocalBackend::setClock(std::function<std::int64_t()> nowSeconds) {
  std::lock_guard lock(mutex_);
  nowSeconds_ = std::move(nowSeconds);
}

// Applies to sessions issued or refreshed from now on; those already stored keep their expiry
// time.
void LocalBackend::setTokenLifetime(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  tokenLifetime_ = seconds;
}

// Takes no lock itself, because its callers already hold the one that guards nowSeconds_.
std::int64_t LocalBackend::now() const { return nowSeconds_(); }

// Holds the codes not yet used, oldest first, since verify removes a code once it is spent. The
// caller gets a copy.
std::vector<std::string> LocalBackend::mailbox(const std::string& email) const {
  std::lock_guard lock(mutex_);
  auto it = mailbox_.find(email);
  return it == mailbox_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> LocalBackend::latestCode(const std::string& email) const {
  // The locking happens inside mailbox(), so none is taken here.
  auto codes = mailbox(email);
  if (codes.empty()) return std::nullopt;
  return codes.back();
}

std::optional<std::string> LocalBackend::userId(const std::string& email) const {
  std::lock_guard lock(mutex_);
  // Matches the current address only; an address still waiting for its confirmation does not find
  // the account.
  for (const auto& [id, user] : users_)
    if (user.email == email) return id;
  return std::nullopt;
}

// Signs in without a mailed code and creates the account if the address is new. The answer has the
// same form as the one from verify.
Json LocalBackend::issueSession(const std::string& email) {
  std::lock_guard lock(mutex_);
  return sessionJson(issueLocked(userFor(email).id));
}

// Creates the account if needed. The user route shows the new channels at once, but a token
// already issued carries the old ones in its claims until the session is refreshed.
void LocalBackend::setUpdateChannels(const std::string& email, std::vector<std::string> channels) {
  std::lock_guard lock(mutex_);
  userFor(email).updateChannels = std::move(channels);
}

// Marks the sessions and leaves them in the map. The mark is enough to refuse both their access
// tokens and their refresh tokens, and saveState leaves them out.
void LocalBackend::revokeSessions(const std::string& email) {
  std::lock_guard lock(mutex_);
  for (auto& [id, session] : sessions_)
    if (users_[session.userId].email == email) session.revoked = true;
}

// Removes the account together with its sessions and their refresh tokens, because the other
// methods look up a session's user without expecting it to be gone. Codes in the mailbox stay. An
// unknown id returns false and changes nothing.
bool LocalBackend::deleteUser(const std::string& userId) {
  std::lock_guard lock(mutex_);
  if (!users_.erase(userId)) return false;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second.userId != userId) {
      ++it;
      continue;
    }
    // The refresh token is read from the record, so its index entry goes before the session itself
    // is erased.
    refreshTokens_.erase(it->second.refreshToken);
    it = sessions_.erase(it);
  }
  return true;
}

std::string LocalBackend::mailCode(const std::string& email) {
  std::lock_guard lock(mutex_);
  return mail(email);
}

// While on, confirming an address change spends the code but leaves the account on its old
// address, with the new one still pending, and answers without a session.
void LocalBackend::setEmailChangeKeepsOldAddress(bool keepsOldAddress) {
  std::lock_guard lock(mutex_);
  emailChangeKeepsOldAddress_ = keepsOldAddress;
}

// The name becomes the last part of the path: "legal_acceptance_record" is served at
// "/rest/v1/rpc/legal_acceptance_record". Requests pass through call before they reach the
// handler.
void LocalBackend::procedure(const std::string& name, BackendHandler handler) {
  server_.route("POST", "/rest/v1/rpc/" + name,
                [this, handler = std::move(handler)](const LoggedRequest& r) { return call(r, handler); });
}

void LocalBackend::function(const std::string& name, BackendHandler handler) {
  server_.route("POST", "/functions/v1/" + name,
                [this, handler = std::move(handler)](const LoggedRequest& r) { return call(r, handler); });
}

// The sign-in routes' error form, with the HTTP status repeated as "code" in the body. Procedures
// and functions refuse a bad key with a plain "message" instead.
Reply LocalBackend::error(int status, const std::string& code, const std::string& message) {
  Json body = {{"code", status}, {"error_code", code}, {"msg", message}};
  return Reply{status, body.dump()};
}

bool LocalBackend::hasKey(const LoggedRequest& request) const {
  // A request without the header compares unequal whatever the key is.
  return request.header("apikey") == publishableKey_;
}

// Expects mutex_ to be held, and calls the listener under it, so the listener should not call back
// into methods that lock.
std::string LocalBackend::mail(const std::string& email) {
  std::uint32_t value = randombytes_uniform(1000000);
  std::string code = std::to_string(value);
  // Pads to six digits, as the number drawn lies between 0 and 999999: 42 becomes "000042".
  code.insert(0, 6 - code.size(), '0');
  mailbox_[email].push_back(code);
  if (mailListener_) mailListener_(email, code);
  return code;
}

// Finds the account by its current address or creates one with a fresh random id, so asking for a
// user is also how one signs up. Expects mutex_ to be held.
LocalBackend::User& LocalBackend::userFor(const std::string& email) {
  for (auto& [id, user] : users_)
    if (user.email == email) return user;
  auto id = platform::randomUuidV4();
  return users_[id] = User{id, email, std::nullopt};
}

// Builds a JWT: header and claims, each base64url without padding and joined by a dot, then the
// HMAC over that joined text. The claims copy the user's address and channels as they are now, so
// later changes need a new token.
std::string LocalBackend::accessToken(const User& user, const std::string& sessionId, std::int64_t expiresAt) {
  Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  Json claims = {{"aud", "authenticated"}, {"exp", expiresAt},       {"sub", user.id},
                 {"email", user.email},    {"role", "authenticated"}, {"session_id", sessionId},
                 {"app_metadata", appMetadata(user)}};
  std::string signingInput = base64Url(header.dump()) + "." + base64Url(claims.dump());
  // The clients never check the signature; the backend compares whole tokens.
  platform::Bytes mac(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(),
                         tokenSecret_.data());
  return signingInput + "." + platform::toBase64Url(mac, platform::Base64Padding::Without);
}

Json LocalBackend::appMetadata(const User& user) {
  return Json{{"provider", "email"}, {"providers", Json::array({"email"})}, {"update_channels", user.updateChannels}};
}

// Leaves out a pending address; the user route adds it as "new_email".
Json LocalBackend::userJson(const User& user) const {
  return Json{{"id", user.id},
              {"aud", "authenticated"},
              {"role", "authenticated"},
              {"email", user.email},
              {"app_metadata", appMetadata(user)}};
}

// Creates a session for an account that must already exist, since users_[userId] would otherwise
// add a blank one. The session and the refresh-token index are written together, under the
// caller's lock. It returns the session id, which sessionJson turns into an answer.
std::string LocalBackend::issueLocked(const std::string& userId) {
  auto sessionId = platform::randomUuidV4();
  auto expiresAt = now() + tokenLifetime_;
  SessionRecord record{userId, accessToken(users_[userId], sessionId, expiresAt), randomToken(16), expiresAt};
  refreshTokens_[record.refreshToken] = sessionId;
  sessions_[sessionId] = record;
  return sessionId;
}

Json LocalBackend::sessionJson(const std::string& sessionId) {
  const auto& record = sessions_.at(sessionId);
  return Json{{"access_token", record.accessToken},
              {"token_type", "bearer"},
              {"expires_in", record.expiresAt - now()},
              {"expires_at", record.expiresAt},
              {"refresh_token", record.refreshToken},
              {"user", userJson(users_.at(record.userId))}};
}

// Expects mutex_ to be held although its name does not say so. The prefix must stand at the very
// start with this exact case; the 7 characters of "Bearer " are then cut off.
std::optional<std::string> LocalBackend::bearerSession(const LoggedRequest& request) const {
  auto authorization = request.header("Authorization");
  if (!authorization || authorization->rfind("Bearer ", 0) != 0) return std::nullopt;
  return tokenSessionLocked(authorization->substr(7));
}

std::optional<std::string> LocalBackend::tokenSessionLocked(const std::string& token) const {
  // Compares with the token stored in each session, so the one a refresh replaced stops matching
  // once its text differs. The expiry is strict: a token with expiresAt 5000 passes at 4999 and
  // fails at 5000.
  for (const auto& [id, session] : sessions_)
    if (session.accessToken == token && !session.revoked && session.expiresAt > now()) return id;
  return std::nullopt;
}

void LocalBackend::setMailListener(std::function<void(const std::string&, const std::string&)> listener) {
  std::lock_guard lock(mutex_);
  mailListener_ = std::move(listener);
}

std::optional<std::string> LocalBackend::accountOf(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto sessionId = tokenSessionLocked(token);
  if (!sessionId) return std::nullopt;
  return sessions_.at(*sessionId).userId;
}

// Saves users, live sessions and unused codes. The clock, the token lifetime and the signing
// secret are not saved; restored access tokens still work because they are compared as whole
// strings and not checked against the secret.
Json LocalBackend::saveState() const {
  std::lock_guard lock(mutex_);
  Json users = Json::array();
  for (const auto& [id, user] : users_) {
    Json entry{{"id", user.id}, {"email", user.email}};
    // Optional members are written only when they hold something, and loadState treats their
    // absence as none.
    if (user.pendingEmail) entry["pending_email"] = *user.pendingEmail;
    if (!user.updateChannels.empty()) entry["update_channels"] = user.updateChannels;
    users.push_back(std::move(entry));
  }
  Json sessions = Json::array();
  for (const auto& [id, session] : sessions_) {
    if (session.revoked) continue;
    sessions.push_back({{"id", id},
                        {"user_id", session.userId},
                        {"access_token", session.accessToken},
                        {"refresh_token", session.refreshToken},
                        {"expires_at", session.expiresAt}});
  }
  Json mailbox = Json::object();
  // Looking up an address in verify can leave an empty list behind; such lists are not written.
  for (const auto& [email, codes] : mailbox_)
    if (!codes.empty()) mailbox[email] = codes;
  return Json{{"users", users}, {"sessions", sessions}, {"mailbox", mailbox}};
}

// Builds new maps on the side and swaps them in under the lock at the end, so a state that does
// not read throws and leaves the running one untouched. What was there before is replaced, not
// merged.
void LocalBackend::loadState(const Json& state) {
  std::map<std::string, User> users;
  std::map<std::string, SessionRecord> sessions;
  std::map<std::string, std::string> refreshTokens;
  std::map<std::string, std::vector<std::string>> mailbox;
  try {
    for (const auto& entry : state.at("users")) {
      User user{entry.at("id").get<std::string>(), entry.at("email").get<std::string>(), std::nullopt};
      if (entry.contains("pending_email")) user.pendingEmail = entry.at("pending_email").get<std::string>();
      if (entry.contains("update_channels"))
        user.updateChannels = entry.at("update_channels").get<std::vector<std::string>>();
      users[user.id] = user;
    }
    for (const auto& entry : state.at("sessions")) {
      SessionRecord record{entry.at("user_id").get<std::string>(), entry.at("access_token").get<std::string>(),
                           entry.at("refresh_token").get<std::string>(), entry.at("expires_at").get<std::int64_t>()};
      // Users are read first so this can be checked: sessionJson looks up a session's user with
      // at(), which would throw later, in the middle of a request.
      if (!users.count(record.userId)) throw std::runtime_error("a session of an unknown user");
      const auto id = entry.at("id").get<std::string>();
      // The refresh-token index is not in the saved state; it is rebuilt from the sessions.
      refreshTokens[record.refreshToken] = id;
      sessions[id] = std::move(record);
    }
    for (const auto& [email, codes] : state.at("mailbox").items()) mailbox[email] = codes.get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("the backend's state does not read: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  users_ = std::move(users);
  sessions_ = std::move(sessions);
  refreshTokens_ = std::move(refreshTokens);
  mailbox_ = std::move(mailbox);
}

// Needs no publishable key, which suits routes that check the bearer token on their own. Expired
// and revoked tokens are refused.
bool LocalBackend::acceptsAccessToken(const std::string& token) const {
  std::lock_guard lock(mutex_);
  return tokenSessionLocked(token).has_value();
}

Reply LocalBackend::otp(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  auto body = parseBody(request.body);
  auto email = text(body, "email");
  if (email.empty()) return error(400, "validation_failed", "An email address is required");
  std::lock_guard lock(mutex_);
  // A code is mailed whether or not the address has an account; the account is created when the
  // code is verified.
  mail(email);
  return Reply{200, "{}"};
}

Reply LocalBackend::verify(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  auto body = parseBody(request.body);
  auto type = text(body, "type");
  auto email = text(body, "email");
  auto code = text(body, "token");
  std::lock_guard lock(mutex_);
  auto& codes = mailbox_[email];
  auto found = std::find(codes.begin(), codes.end(), code);
  // An unused code for the address is accepted even if newer ones were mailed. The type is checked
  // before the code is removed, so a request with an unsupported type does not spend it.
  if (code.empty() || found == codes.end() || (type != "email" && type != "email_change"))
    return error(403, "otp_expired", "Token has expired or is invalid");
  // Spent before the account is looked up, so the code works once even if no address change turns
  // out to be pending.
  codes.erase(found);
  std::string userId;
  if (type == "email_change") {
    // For an address change the request names the new address, the one the code was mailed to, so
    // the account is found by its pending address.
    auto it = std::find_if(users_.begin(), users_.end(), [&](const auto& entry) { return entry.second.pendingEmail == email; });
    if (it == users_.end()) return error(403, "otp_expired", "Token has expired or is invalid");
    if (emailChangeKeepsOldAddress_) return Reply{200, Json{{"msg", "Confirmation link accepted"}}.dump()};
    it->second.email = email;
    it->second.pendingEmail.reset();
    // The id stays the same when the address changes, so the account's other sessions remain
    // valid.
    userId = it->first;
  } else {
    userId = userFor(email).id;
  }
  return Reply{200, sessionJson(issueLocked(userId)).dump()};
}

Reply LocalBackend::token(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  if (request.queryValue("grant_type") != "refresh_token")
    return error(400, "validation_failed", "Unsupported grant type");
  auto refresh = text(parseBody(request.body), "refresh_token");
  std::lock_guard lock(mutex_);
  // The access token's expiry plays no part here: an expired session can still be refreshed, a
  // revoked one cannot.
  auto it = refreshTokens_.find(refresh);
  if (it == refreshTokens_.end() || sessions_[it->second].revoked)
    return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  // Rotation: the used refresh token is spent; the session keeps its id.
  auto sessionId = it->second;
  // The session id was copied just above because erasing the entry makes `it` unusable.
  refreshTokens_.erase(it);
  auto& record = sessions_[sessionId];
  record.expiresAt = now() + tokenLifetime_;
  record.accessToken = accessToken(users_[record.userId], sessionId, record.expiresAt);
  record.refreshToken = randomToken(16);
  // The record and the index must change together, or the new refresh token would not lead back to
  // its session.
  refreshTokens_[record.refreshToken] = sessionId;
  return Reply{200, sessionJson(sessionId).dump()};
}

Reply LocalBackend::user(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  std::lock_guard lock(mutex_);
  auto sessionId = bearerSession(request);
  if (!sessionId) return error(401, "bad_jwt", "invalid JWT");
  auto& user = users_[sessions_[*sessionId].userId];
  if (request.method == "PUT") {
    auto email = text(parseBody(request.body), "email");
    // Sending the current address changes nothing and mails no code. A different one replaces an
    // earlier pending address, while the account keeps its present address until verify confirms
    // the new one.
    if (!email.empty() && email != user.email) {
      user.pendingEmail = email;
      mail(email);
    }
  }
  auto json = userJson(user);
  if (user.pendingEmail) json["new_email"] = *user.pendingEmail;
  return Reply{200, json.dump()};
}

Reply LocalBackend::resend(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  auto email = text(parseBody(request.body), "email");
  if (email.empty()) return error(400, "validation_failed", "An email address is required");
  std::lock_guard lock(mutex_);
  mail(email);
  return Reply{200, "{}"};
}

Reply LocalBackend::logout(const LoggedRequest& request) {
  if (!hasKey(request)) return error(401, "no_api_key", "Invalid API key");
  std::lock_guard lock(mutex_);
  auto sessionId = bearerSession(request);
  if (!sessionId) return error(401, "bad_jwt", "invalid JWT");
  auto scope = request.queryValue("scope").value_or("global");
  // "local" ends the session that asks, "others" the account's remaining ones and "global", the
  // default, both. With sessions A, B and C and a request from A, these revoke A, then B and C,
  // then all three.
  const auto userId = sessions_[*sessionId].userId;
  for (auto& [id, session] : sessions_) {
    if (session.userId != userId) continue;
    bool mine = id == *sessionId;
    if ((scope == "local" && mine) || (scope == "others" && !mine) || scope == "global") session.revoked = true;
  }
  // The third value is the content type, left empty because a 204 has no body.
  return Reply{204, "", ""};
}

Reply LocalBackend::call(const LoggedRequest& request, const BackendHandler& handler) {
  if (!hasKey(request)) return Reply{401, R"({"message":"Invalid API key"})"};
  // The key is required but a session is not: without a live bearer token both ids stay empty, and
  // the handler decides whether to refuse, as the legal procedures do with a 401.
  BackendCall call{request, std::nullopt, std::nullopt, parseBody(request.body)};
  {
    std::lock_guard lock(mutex_);
    if (auto sessionId = bearerSession(request)) {
      call.sessionId = *sessionId;
      call.userId = sessions_[*sessionId].userId;
    }
  }
  // Runs after the lock is dropped, so a handler may call the backend's locking methods, and a
  // slow one does not stop other requests.
  return handler(call);
}

}  // namespace vorla::localservices
