#pragma once
// A client of a backend platform's auth service (e-mail one-time codes, sessions that refresh
// themselves) and its remote procedures. It knows no product: the project address and the
// publishable key are passed in, every request goes through the given HttpClient, and it
// logs nothing (tokens and keys never reach a message or a text form).
//
// The stored session is loaded at start on the client's scope; status() says where the client
// stands. One refresh runs at a time; it starts `refreshMargin` before the session expires, on
// the client's wall clock, and waits on the scope's timer clock. A refusal (4xx) signs out and
// deletes the stored session; a transport failure or a 5xx keeps the session and is retried
// after `retryDelay`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/backend/backend_session.hpp"
#include "platform/backend/session_store.hpp"
#include "platform/http/http_client.hpp"
#include "platform/realtime/realtime_client.hpp"
#include "platform/time/clock.hpp"

namespace platform {

// A backend answer refused a request: its status and, when it gave one, its "error_code".
class BackendStatusError : public Error {
 public:
  BackendStatusError(long status, std::optional<std::string> errorCode, std::string message)
      : Error(std::move(message)), status_(status), errorCode_(std::move(errorCode)) {}
  long status() const { return status_; }
  const std::optional<std::string>& errorCode() const { return errorCode_; }

 private:
  long status_;
  std::optional<std::string> errorCode_;
};

// The auth service refused a request.
class BackendAuthError : public BackendStatusError {
 public:
  using BackendStatusError::BackendStatusError;
};

// A procedure call answered with a status outside 200-299.
class BackendRestError : public BackendStatusError {
 public:
  using BackendStatusError::BackendStatusError;
};

enum class OtpType { EMAIL, EMAIL_CHANGE };
enum class SignOutScope { LOCAL, OTHERS };

// The realtime channels the client carries when its configuration asks for them; they use the
// client's address, publishable key, scope (its clock paces the heartbeat) and session.
struct BackendRealtimeSettings {
  // Where the websocket lives when not at the project address (a local stand-in of its own).
  std::optional<std::string> origin;
  std::chrono::milliseconds heartbeatInterval{25'000};
  // PEM certificates trusted instead of the system's roots (a test CA).
  std::optional<std::string> trustedCertificatesPem;
  // A test setting: plain ws to a loopback address.
  bool allowPlainLoopback = false;
};

struct BackendClientConfig {
  // An origin without a trailing path, e.g. "https://project.example".
  std::string baseUrl;
  std::string publishableKey;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<SessionStore> store = std::make_shared<MemorySessionStore>();
  // Expiry is compared on this clock; null: the system's.
  std::shared_ptr<WallClock> wallClock;
  // Where the client's background work runs (start-up load, refreshes); its timer clock
  // drives the refresh waits. Null: a new supervisor scope on the default pool.
  std::optional<Scope> scope;
  bool loadFromStorage = true;
  // Off: sessions are never refreshed in the background (a caller may still refresh).
  bool autoRefresh = true;
  // Off: new and refreshed sessions stay in this client only and never reach `store` (a
  // short-lived client whose session must not replace the one kept between runs).
  bool saveSessions = true;
  std::chrono::seconds refreshMargin{60};
  std::chrono::seconds retryDelay{10};
  // Absent: the client has no realtime channels.
  std::optional<BackendRealtimeSettings> realtime;
};

class BackendClient {
 public:
  // Throws IllegalArgumentError without an HTTP client or with a blank address.
  explicit BackendClient(BackendClientConfig config);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  StateStream<BackendSessionStatus> status() const { return status_.asStateStream(); }
  // Blocks until the start-up load has ended; returns the status then.
  BackendSessionStatus awaitInitialized() const;

  // Local reads, no request.
  std::shared_ptr<const BackendSession> currentSessionOrNull() const;
  std::optional<BackendUser> currentUserOrNull() const;
  std::optional<std::string> currentAccessTokenOrNull() const;

  // POST "otp": mails a one-time code to `email`.
  void signInWithOtp(const std::string& email, bool createUser = true);
  // POST "verify": the code's session becomes the client's session and is saved. Null when
  // the backend accepted the code without issuing a session.
  std::shared_ptr<const BackendSession> verifyEmailOtp(OtpType type, const std::string& email,
                                                       const std::string& token);
  // POST "resend".
  void resendEmail(OtpType type, const std::string& email);
  // PUT "user" with the fields to change; the returned user replaces the session's.
  BackendUser updateUser(const OrderedJson& fields);
  // GET "user" for the current session; the answer is stored in the session.
  BackendUser retrieveUserAndStore();
  // POST "logout?scope=local|others". LOCAL also clears the session here, even when the
  // backend no longer knows it.
  void signOut(SignOutScope scope = SignOutScope::LOCAL);
  // POST "token?grant_type=refresh_token" now (one refresh at a time).
  std::shared_ptr<const BackendSession> refreshCurrentSession();
  // Installs a session (saved) as if it had been issued here.
  void importSession(const BackendSession& session);
  // Forgets the session and deletes the stored one.
  void clearSession();

  // POST "/rest/v1/rpc/<name>" in `schema` with the current session's token (the publishable
  // key when there is none). With `requireValidSession`, an expiring session is refreshed
  // first and a missing one fails with NoSessionError. Returns the reply body; a status outside
  // 200-299 is BackendRestError.
  std::string callProcedure(const std::string& name, const OrderedJson& parameters, const std::string& schema,
                            bool requireValidSession = true);

  // The realtime channels, or null when the configuration asked for none. Joins carry the
  // session's access token, and every refreshed token goes to the joined channels.
  const std::shared_ptr<RealtimeClient>& realtime() const { return realtime_; }

  const std::string& baseUrl() const { return config_.baseUrl; }
  HttpClient& http() const { return *config_.http; }

  // Tells `unanswered` once for each request whose answer has not begun `after` it was sent (the
  // request still waits for its own limits), on the client's scope and its timer clock, and for
  // each realtime heartbeat left unanswered until the next: what shows the connection as working
  // can ask again rather than go on from an earlier answer. Replaces what was given before; an
  // empty function tells nothing.
  void watchAnswers(std::chrono::milliseconds after, std::function<void()> unanswered);
  // Sends `request` through `http`, a client of the caller's for requests to this backend that
  // take limits of their own, watched for its answer as this client's own requests are.
  HttpResponse execute(HttpClient& http, HttpRequest request);

  // Stops the start-up load, the refreshes and the realtime channels; idempotent.
  void close();

 private:
  struct Reply {
    long status;
    std::string body;
  };
  Reply send(const std::string& method, const std::string& path, const std::optional<OrderedJson>& body,
             const std::optional<std::string>& bearer);
  BackendUser userRequestAndStore(const std::string& method, const std::optional<OrderedJson>& body);
  OrderedJson authJson(const std::string& method, const std::string& path, const std::optional<OrderedJson>& body,
                       const std::optional<std::string>& bearer);
  std::shared_ptr<const BackendSession> sessionFromReply(const OrderedJson& reply);
  void install(std::shared_ptr<const BackendSession> session, bool restartRefresh);
  void signedOut();
  std::shared_ptr<const BackendSession> refreshLocked(const std::shared_ptr<const BackendSession>& seen);
  bool isExpiring(const BackendSession& session) const;
  void restartRefreshLoop();
  void refreshLoop();
  void startUp();
  // Publishes the start-up's status unless the session changed since `seen`; false when it did.
  bool publishStartUpStatus(std::uint64_t seen, BackendSessionStatus status);
  std::int64_t nowSeconds() const;
  void tellUnanswered() const;

  BackendClientConfig config_;
  Scope scope_;
  MutableStateStream<BackendSessionStatus> status_{backend_status::Initializing{}};
  mutable std::mutex mutex_;
  std::shared_ptr<const BackendSession> session_;
  std::uint64_t sessionChanges_ = 0;  // sign-ins, imports, refreshes and sign-outs so far
  std::shared_ptr<Job> refreshJob_;
  bool closed_ = false;
  Mutex refreshMutex_;
  std::shared_ptr<RealtimeClient> realtime_;
  std::chrono::milliseconds answerWait_{0};
  std::function<void()> unanswered_;  // guarded by mutex_
};

}  // namespace platform
