/*
 * Keeps one signed-in session for a backend's auth service, renews it before it expires, and sends
 * auth and procedure requests with its token. The session is an immutable shared object that is
 * swapped whole under mutex_, and changes after start-up pass through install() or signedOut(),
 * which bump sessionChanges_ and then publish a status. Refreshes queue on refreshMutex_ in
 * refreshLocked(), whether they come from the background loop, from start-up or from a caller.
 * Requests leave through execute(), which can report one that stays unanswered too long.
 * Background tasks run in scope_ and capture this, so the destructor joins them.
 */
#include "platform/backend/backend_client.hpp"

#include "platform/json/json_error.hpp"
#include "platform/text/whitespace.hpp"

namespace platform {

namespace {

bool isSuccess(long status) { return status >= 200 && status <= 299; }

const char* otpTypeText(OtpType type) { return type == OtpType::EMAIL ? "email" : "email_change"; }

// The reply body as JSON, or null when it is empty or not JSON.
OrderedJson tryParse(const std::string& body) {
  if (isBlank(body)) return nullptr;
  // Text that does not parse comes back as a discarded value, not as an exception. authJson()
  // tells that apart from the null of a blank body, which it accepts on success.
  return OrderedJson::parse(body, nullptr, false);
}

// Gives nothing for a value that is no object, a missing key or a member of another type, so error
// replies of any shape can be probed without throwing: {"code": 42} yields no text for "code".
std::optional<std::string> textMember(const OrderedJson& json, const char* key) {
  if (!json.is_object()) return std::nullopt;
  auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Members are checked and completed before the first launch, because the tasks started below read
// config_ and may run at once on other threads.
BackendClient::BackendClient(BackendClientConfig config)
    : config_(std::move(config)),
      scope_(config_.scope ? Scope::child(config_.scope->job()) : Scope::create()) {
  if (!config_.http) throw IllegalArgumentError("A backend client needs an HTTP client");
  if (isBlank(config_.baseUrl)) throw IllegalArgumentError("A backend client needs the project address");
  while (!config_.baseUrl.empty() && config_.baseUrl.back() == '/') config_.baseUrl.pop_back();
  if (!config_.store) config_.store = std::make_shared<MemorySessionStore>();
  if (config_.realtime) {
    RealtimeClientConfig realtime;
    // Falls back to the base address with its trailing slashes already removed.
    realtime.origin = config_.realtime->origin.value_or(config_.baseUrl);
    realtime.publishableKey = config_.publishableKey;
    realtime.accessToken = [this] { return currentAccessTokenOrNull(); };
    realtime.heartbeatInterval = config_.realtime->heartbeatInterval;
    realtime.trustedCertificatesPem = config_.realtime->trustedCertificatesPem;
    realtime.allowPlainLoopback = config_.realtime->allowPlainLoopback;
    realtime.scope = scope_;
    // A heartbeat unanswered is a request unanswered past its wait.
    realtime.heartbeatUnanswered = [this] { tellUnanswered(); };
    realtime_ = std::make_shared<RealtimeClient>(std::move(realtime));
    // Each refreshed session hands its token to the joined channels.
    scope_.launch([this] {
      status().asFlow().collect([this](const BackendSessionStatus& status) {
        if (const auto* authenticated = std::get_if<backend_status::Authenticated>(&status)) {
          if (authenticated->session) realtime_->setAuth(authenticated->session->accessToken);
        }
      });
    });
  }
  if (config_.loadFromStorage) {
    scope_.launch([this] { startUp(); });
  } else {
    // With no stored session to read, the status is settled here, so awaitInitialized() has no
    // start-up task to wait for.
    status_.set(backend_status::NotAuthenticated{});
  }
}

BackendClient::~BackendClient() {
  close();
  // close() cancels the tasks but does not wait for them. They use this object's members, so they
  // must have ended before the members are destroyed.
  scope_.job()->cancelAndJoin("Backend client closed");
}

void BackendClient::close() {
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock that restartRefreshLoop() checks it under, so a sign-in racing with
    // the close cannot start a new loop afterwards.
    closed_ = true;
    refreshJob_.reset();
  }
  if (realtime_) realtime_->close();
  scope_.cancel("Backend client closed");
}

// Applies to requests started from now on; one already under way keeps the wait and callback that
// execute() copied for it.
void BackendClient::watchAnswers(std::chrono::milliseconds after, std::function<void()> unanswered) {
  std::lock_guard lock(mutex_);
  answerWait_ = after;
  unanswered_ = std::move(unanswered);
}

void BackendClient::tellUnanswered() const {
  std::function<void()> unanswered;
  {
    std::lock_guard lock(mutex_);
    unanswered = unanswered_;
  }
  // Called with mutex_ released, so the callback may itself use methods that lock it.
  if (unanswered) unanswered();
}

// Runs the request on the calling thread while a job in scope_ counts down beside it. With a wait
// of 5 s, a reply after 2 s cancels the job unheard; with none after 5 s the callback runs once
// and the request still goes on.
HttpResponse BackendClient::execute(HttpClient& http, HttpRequest request) {
  std::chrono::milliseconds after;
  std::function<void()> unanswered;
  {
    std::lock_guard lock(mutex_);
    after = answerWait_;
    unanswered = unanswered_;
  }
  if (!unanswered) return http.execute(std::move(request));
  auto wait = scope_.launch([after, unanswered = std::move(unanswered)] {
    delay(after);
    unanswered();
  });
  // Answered, failed or cancelled: the wait ends with the request.
  struct EndWait {
    std::shared_ptr<Job> job;
    ~EndWait() { job->cancel("The request ended"); }
  } endWait{std::move(wait)};
  return http.execute(std::move(request));
}

// A failed refresh of the stored session also ends the wait: any status other than Initializing
// will do.
BackendSessionStatus BackendClient::awaitInitialized() const {
  return status_.waitUntil(
      [](const BackendSessionStatus& status) { return !std::holds_alternative<backend_status::Initializing>(status); });
}

// The returned session stays valid and unchanged after a refresh or sign-out, since those replace
// the pointer and leave the object alone. refreshLocked() relies on this to recognise a session by
// its address.
std::shared_ptr<const BackendSession> BackendClient::currentSessionOrNull() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::optional<BackendUser> BackendClient::currentUserOrNull() const {
  auto session = currentSessionOrNull();
  return session ? session->user : std::nullopt;
}

std::optional<std::string> BackendClient::currentAccessTokenOrNull() const {
  auto session = currentSessionOrNull();
  if (!session) return std::nullopt;
  return session->accessToken;
}

// Whole seconds since the epoch on the wall clock, the unit in which expiresAt is kept.
std::int64_t BackendClient::nowSeconds() const {
  const WallClock& clock = config_.wallClock ? *config_.wallClock : systemWallClock();
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
}

// A session without an expiry counts as expiring. With expiresAt 10000 and a margin of 60, this
// turns true at 9940, the moment refreshLoop() also sleeps until.
bool BackendClient::isExpiring(const BackendSession& session) const {
  return !session.expiresAt || nowSeconds() >= *session.expiresAt - config_.refreshMargin.count();
}

// Without a bearer the publishable key stands in for the user's token. The status is returned
// unjudged, which lets signOut() accept some failures that authJson() would throw for.
BackendClient::Reply BackendClient::send(const std::string& method, const std::string& path,
                                         const std::optional<OrderedJson>& body,
                                         const std::optional<std::string>& bearer) {
  HttpRequest request;
  request.method = method;
  request.url = config_.baseUrl + path;
  request.headers.emplace_back("apikey", config_.publishableKey);
  request.headers.emplace_back("Authorization", "Bearer " + bearer.value_or(config_.publishableKey));
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body->dump();
  } else if (method != "GET") {
    request.body = std::string();
  }
  auto response = execute(*config_.http, std::move(request));
  return Reply{response.status, std::move(response.body)};
}

OrderedJson BackendClient::authJson(const std::string& method, const std::string& path,
                                    const std::optional<OrderedJson>& body, const std::optional<std::string>& bearer) {
  auto reply = send(method, "/auth/v1/" + path, body, bearer);
  OrderedJson json = tryParse(reply.body);
  // The status is judged before the decoding, so an error reply that is not JSON still gives a
  // BackendAuthError with its status, such as "Auth request failed (502)".
  if (!isSuccess(reply.status)) {
    auto message = textMember(json, "msg");
    if (!message) message = textMember(json, "message");
    if (!message) message = textMember(json, "error_description");
    throw BackendAuthError(reply.status, textMember(json, "error_code"),
                           message.value_or("Auth request failed (" + std::to_string(reply.status) + ")"));
  }
  if (json.is_discarded()) throw IllegalStateError("The auth service's reply could not be decoded");
  return json;
}

std::shared_ptr<const BackendSession> BackendClient::sessionFromReply(const OrderedJson& reply) {
  BackendSession session;
  try {
    session = decodeBackendSession(reply);
  } catch (const std::exception&) {
    // A cancellation must not be turned into a decoding failure, or the cancelled task would go on
    // as if the reply were bad.
    rethrowIfCancelled();
    throw IllegalStateError("The auth service's session could not be decoded");
  }
  // Fixes the relative lifetime to a point in time on arrival: expiresIn 3600 received at 10000
  // gives expiresAt 13600.
  if (!session.expiresAt) session.expiresAt = nowSeconds() + session.expiresIn;
  return std::make_shared<const BackendSession>(std::move(session));
}

// Pass restartRefresh as false from code the refresh loop may be running, since restarting cancels
// the previous loop's job.
void BackendClient::install(std::shared_ptr<const BackendSession> session, bool restartRefresh) {
  // Saved first: if the store throws, the session in memory, the counter and the status are all
  // left as they were.
  if (config_.saveSessions) config_.store->saveSession(*session);
  {
    std::lock_guard lock(mutex_);
    session_ = session;
    ++sessionChanges_;
  }
  status_.set(backend_status::Authenticated{std::move(session)});
  if (restartRefresh) restartRefreshLoop();
}

// Leaves the refresh loop alone, because refreshLocked() may call this from inside it; the loop
// ends by itself on the error that follows. clearSession() is the variant that also cancels the
// loop.
void BackendClient::signedOut() {
  {
    std::lock_guard lock(mutex_);
    session_.reset();
    ++sessionChanges_;
  }
  status_.set(backend_status::NotAuthenticated{});
  config_.store->deleteSession();
}

void BackendClient::startUp() {
  // A sign-in, import or sign-out since the client was made (before this task ran, or while
  // it reads the store) decides instead of the stored session: the start-up then changes
  // nothing (it would replace a newer session by its copy, or announce a sign-out).
  const std::uint64_t seen = 0;
  std::optional<BackendSession> stored;
  try {
    stored = config_.store->loadSessionOrNull();
  } catch (const std::exception&) {
    // A store that fails to load is treated like an empty one, but a cancellation still ends the
    // task.
    rethrowIfCancelled();
  }
  if (!stored) {
    publishStartUpStatus(seen, backend_status::NotAuthenticated{});
    return;
  }
  auto session = std::make_shared<const BackendSession>(std::move(*stored));
  {
    std::lock_guard lock(mutex_);
    if (sessionChanges_ != seen) return;
    // sessionChanges_ is deliberately not raised here: publishStartUpStatus() compares it with
    // seen to detect changes made by others. The check above and this assignment share one lock,
    // so no newer session can slip in between.
    session_ = session;
  }
  if (isExpiring(*session)) {
    try {
      // No Authenticated status is published for the stored session first; refreshLocked()
      // announces the new session once it has one.
      refreshLocked(session);
    } catch (const std::exception&) {
      // Other failures stop here. With autoRefresh on, the loop started below tries again, or
      // returns at once if the refresh signed the client out.
      rethrowIfCancelled();
    }
  } else if (!publishStartUpStatus(seen, backend_status::Authenticated{session})) {
    return;
  }
  restartRefreshLoop();
}

// Returns true when no sign-in or sign-out came before or during the publishing. If a sign-in
// raises the counter from 0 to 1 just before the set, the stored session's status overwrites the
// newer one; the second check then sees 1 and publishes the newer session again.
bool BackendClient::publishStartUpStatus(std::uint64_t seen, BackendSessionStatus status) {
  {
    std::lock_guard lock(mutex_);
    if (sessionChanges_ != seen) return false;
  }
  status_.set(std::move(status));
  // A change that came between the check and the set has published its own status, which
  // this one may have overwritten: publish what holds now.
  std::shared_ptr<const BackendSession> current;
  {
    std::lock_guard lock(mutex_);
    if (sessionChanges_ == seen) return true;
    current = session_;
  }
  if (current) {
    status_.set(backend_status::Authenticated{std::move(current)});
  } else {
    status_.set(backend_status::NotAuthenticated{});
  }
  return false;
}

void BackendClient::restartRefreshLoop() {
  if (!config_.autoRefresh) return;
  std::shared_ptr<Job> previous;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    previous = std::move(refreshJob_);
    refreshJob_ = scope_.launch([this] { refreshLoop(); });
  }
  // Cancelled after mutex_ is released, so that whatever the cancellation wakes or runs does not
  // meet a held lock.
  if (previous) previous->cancel("Session replaced");
}

// Sleeps until the margin before expiry, refreshes, and starts over with whatever session is
// current. It ends when there is no session, when the service refuses the refresh, or when its job
// is cancelled.
void BackendClient::refreshLoop() {
  for (;;) {
    auto session = currentSessionOrNull();
    if (!session) return;
    if (session->expiresAt) {
      auto due = std::chrono::seconds(*session->expiresAt - config_.refreshMargin.count() - nowSeconds());
      delay(due);
    }
    try {
      // If the session was replaced during the delay, this returns the newer one without a
      // request, and the next round computes its due time.
      refreshLocked(session);
    } catch (const BackendAuthError& e) {
      // A 4xx has already signed the client out in refreshLocked(), so there is nothing left to
      // retry.
      if (e.status() < 500) return;
      delay(config_.retryDelay);
    } catch (const NoSessionError&) {
      return;
    } catch (const std::exception&) {
      rethrowIfCancelled();
      // The session is kept and its due time has passed by now, so this delay is what spaces the
      // attempts.
      delay(config_.retryDelay);
    }
  }
}

// Pass the pointer obtained from currentSessionOrNull(), not a copy, because sessions are compared
// by address. When two callers both hold session A, the first installs B; the second then gets the
// lock, finds B instead of A and returns it without spending another request.
std::shared_ptr<const BackendSession> BackendClient::refreshLocked(const std::shared_ptr<const BackendSession>& seen) {
  return refreshMutex_.withLock([&]() -> std::shared_ptr<const BackendSession> {
    auto current = currentSessionOrNull();
    if (!current) throw NoSessionError();
    // Someone else refreshed (or signed in) while this caller waited for the lock.
    if (current != seen) return current;
    OrderedJson body = {{"refresh_token", current->refreshToken}};
    OrderedJson reply;
    try {
      reply = authJson("POST", "token?grant_type=refresh_token", body, std::nullopt);
    } catch (const BackendAuthError& e) {
      // A 4xx means the refresh token was refused, so the session is given up. Server and network
      // failures keep it and publish RefreshFailure, leaving a later attempt possible.
      if (e.status() >= 400 && e.status() < 500) {
        signedOut();
      } else {
        status_.set(backend_status::RefreshFailure{backend_status::RefreshFailureCause::SERVER});
      }
      throw;
    } catch (const IoError&) {
      status_.set(backend_status::RefreshFailure{backend_status::RefreshFailureCause::NETWORK});
      throw;
    }
    auto refreshed = sessionFromReply(reply);
    // A refresh reply may leave out the user; the one already known is carried over. The copy is
    // needed because the session is const.
    if (!refreshed->user) {
      auto copy = *refreshed;
      copy.user = current->user;
      refreshed = std::make_shared<const BackendSession>(std::move(copy));
    }
    // The refresh loop may be the caller, and restarting it here would cancel the very job that is
    // running.
    install(refreshed, false);
    return refreshed;
  });
}

// Asks for new tokens even when the session is far from expiring.
std::shared_ptr<const BackendSession> BackendClient::refreshCurrentSession() {
  auto session = currentSessionOrNull();
  if (!session) throw NoSessionError();
  return refreshLocked(session);
}

void BackendClient::signInWithOtp(const std::string& email, bool createUser) {
  authJson("POST", "otp", OrderedJson{{"email", email}, {"create_user", createUser}}, std::nullopt);
}

std::shared_ptr<const BackendSession> BackendClient::verifyEmailOtp(OtpType type, const std::string& email,
                                                                    const std::string& token) {
  auto reply = authJson("POST", "verify", OrderedJson{{"type", otpTypeText(type)}, {"email", email}, {"token", token}},
                        std::nullopt);
  // An accepted check may issue no session (an e-mail change still waiting for its other
  // confirmation): the client's session stays as it was.
  if (!reply.is_object() || !reply.contains("access_token")) return nullptr;
  auto session = sessionFromReply(reply);
  // The loop is restarted because the running one, if any, sleeps towards the previous session's
  // expiry.
  install(session, true);
  return session;
}

void BackendClient::resendEmail(OtpType type, const std::string& email) {
  authJson("POST", "resend", OrderedJson{{"type", otpTypeText(type)}, {"email", email}}, std::nullopt);
}

BackendUser BackendClient::updateUser(const OrderedJson& fields) { return userRequestAndStore("PUT", fields); }

BackendUser BackendClient::retrieveUserAndStore() { return userRequestAndStore("GET", std::nullopt); }

BackendUser BackendClient::userRequestAndStore(const std::string& method, const std::optional<OrderedJson>& body) {
  auto session = currentSessionOrNull();
  if (!session) throw NoSessionError();
  // A failed request or an undecodable user throws here, before the stored session is touched.
  auto user = decodeBackendUser(authJson(method, "user", body, session->accessToken));
  // The session may have been refreshed or replaced meanwhile: only the one asked with learns the user.
  auto current = currentSessionOrNull();
  // Compares tokens, not addresses, so a session re-installed meanwhile with another user update
  // still qualifies. The copy is taken from the current session, not from the one read at the
  // start.
  if (current && current->accessToken == session->accessToken) {
    auto copy = *current;
    copy.user = user;
    install(std::make_shared<const BackendSession>(std::move(copy)), false);
  }
  return user;
}

void BackendClient::signOut(SignOutScope scope) {
  auto session = currentSessionOrNull();
  if (!session) {
    // Even without a session in memory, a local sign-out cancels the refresh loop and deletes what
    // the store holds.
    if (scope == SignOutScope::LOCAL) clearSession();
    return;
  }
  const std::string path = scope == SignOutScope::LOCAL ? "logout?scope=local" : "logout?scope=others";
  // Held back until the local session is cleared, so a local sign-out takes effect whatever the
  // backend answers: after a 500 the session is gone and the error is then thrown, after a 401 it
  // is gone without an error.
  std::exception_ptr failure;
  try {
    auto reply = send("POST", "/auth/v1/" + path, std::nullopt, session->accessToken);
    // A session the backend no longer knows is signed out all the same.
    if (!isSuccess(reply.status) && reply.status != 401 && reply.status != 403 && reply.status != 404) {
      OrderedJson json = tryParse(reply.body);
      failure = std::make_exception_ptr(BackendAuthError(
          reply.status, textMember(json, "error_code"), "Auth request failed (" + std::to_string(reply.status) + ")"));
    }
  } catch (const CancellationError&) {
    // The current job is already cancelled, so any wait during the clearing would throw again and
    // could leave it half done.
    if (scope == SignOutScope::LOCAL) withNonCancellable([&] { clearSession(); });
    throw;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (scope == SignOutScope::LOCAL) clearSession();
  if (failure) std::rethrow_exception(failure);
}

void BackendClient::importSession(const BackendSession& session) {
  auto copy = session;
  // Without an expiry of its own, the session's lifetime is counted from the import, not from when
  // it was issued.
  if (!copy.expiresAt) copy.expiresAt = nowSeconds() + copy.expiresIn;
  install(std::make_shared<const BackendSession>(std::move(copy)), true);
}

void BackendClient::clearSession() {
  std::shared_ptr<Job> refresh;
  {
    std::lock_guard lock(mutex_);
    refresh = std::move(refreshJob_);
  }
  if (refresh) refresh->cancel("Session cleared");
  signedOut();
}

std::string BackendClient::callProcedure(const std::string& name, const OrderedJson& parameters,
                                         const std::string& schema, bool requireValidSession) {
  auto session = currentSessionOrNull();
  // When no valid session is required, the call goes out with the current token unchecked, or with
  // the publishable key if nobody is signed in.
  if (requireValidSession) {
    if (!session) throw NoSessionError();
    // If this refresh fails, its error reaches the caller and the procedure is not called.
    if (isExpiring(*session)) session = refreshLocked(session);
  }
  HttpRequest request;
  request.method = "POST";
  request.url = config_.baseUrl + "/rest/v1/rpc/" + name;
  request.headers.emplace_back("apikey", config_.publishableKey);
  request.headers.emplace_back("Authorization", "Bearer " + (session ? session->accessToken : config_.publishableKey));
  request.headers.emplace_back("Content-Profile", schema);
  request.headers.emplace_back("Accept-Profile", schema);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = parameters.dump();
  auto response = execute(*config_.http, std::move(request));
  if (!isSuccess(response.status)) {
    OrderedJson json = tryParse(response.body);
    throw BackendRestError(response.status, textMember(json, "code"),
                           "Procedure request failed (" + std::to_string(response.status) + ")");
  }
  // The body is returned as raw text for the caller to decode. The explicit move avoids a copy,
  // since a member of a local object is not moved implicitly on return.
  return std::move(response.body);
}

}  // namespace platform
