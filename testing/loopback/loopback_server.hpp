#pragma once
// One HTTP(S) server on 127.0.0.1 with an ephemeral port, the base of every local stand-in.
// Routes are answered by a handler or by a script (status, headers, body; hold before the
// headers or in the middle of the body until released; drop the connection; fail the first N
// requests), and every request is logged (method, path, query, headers, body). A TLS server
// picks its certificate per handshake, so a test can rotate it between connections.
//
// httplib hands a handler the request headers sorted by name, so the log keeps httplib's
// order; the order a client wrote them in is checked on the client's side (its request log).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/loopback/tls_material.hpp"

namespace httplib {
class Server;
}

namespace vorla::localservices {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct LoggedRequest {
  std::string method;
  std::string path;
  // Query parameters in the order httplib parsed them.
  Headers query;
  Headers headers;
  std::string body;

  // The first header of that name, case-insensitive.
  std::optional<std::string> header(const std::string& name) const;
  std::optional<std::string> queryValue(const std::string& name) const;
};

// A body written piece by piece as the client takes it, for bodies too large to hold (a
// generated file). `produce` writes the body from `offset` on through `write`, which returns
// false once the client has gone; returning false from `produce` closes the connection at
// once. `finished` is told how the reply ended.
struct BodyStream {
  using Write = std::function<bool(const char* data, std::size_t size)>;
  // The Content-Length. Absent: no Content-Length; the body goes out chunked and ends after a
  // round of `produce` that writes nothing.
  std::optional<std::uint64_t> length;
  std::function<bool(std::uint64_t offset, const Write& write)> produce;
  // Whether the whole body went out.
  std::function<void(bool complete)> finished;

  // A chunked body that `produce` writes whole in one call, blocking as the client takes it;
  // true ends the body cleanly, false cuts the connection.
  static BodyStream once(std::function<bool(const Write& write)> produce);
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;
  // Wins over `body` when set.
  std::optional<BodyStream> stream;
};

enum class Hold { None, BeforeHeaders, MidBody };

struct RouteScript {
  Reply reply;
  Hold hold = Hold::None;
  // With Hold::MidBody: how many body bytes go out before the hold.
  std::size_t holdAfterBytes = 0;
  // Close the connection without any reply.
  bool drop = false;
  // The first `failTimes` requests get `failStatus` (0: dropped) before the script applies.
  int failTimes = 0;
  int failStatus = 503;
};

using RouteHandler = std::function<Reply(const LoggedRequest&)>;

struct LoopbackOptions {
  // TLS only: the certificate served at first (a self-signed one for 127.0.0.1 when none).
  std::optional<KeyCert> certificate{};
  // False: one request per connection, so a rotated certificate shows on the next request.
  bool keepAlive = true;
  int threads = 32;
  // The port on 127.0.0.1; 0 picks a free one. A port that cannot be bound (in use) throws.
  int port = 0;
  // How long a kept-alive connection may idle before the server closes it; stopping waits
  // for idle connections up to this long.
  int idleSeconds = 5;
};

class LoopbackServer {
 public:
  enum class Transport { Plain, Tls };

  explicit LoopbackServer(Transport transport = Transport::Plain, LoopbackOptions options = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  // Stops listening and waits for the requests being served (held ones are released first);
  // the destructor does it too.
  void stop();
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://...".
  std::string origin() const;
  int port() const { return port_; }
  // The self-signed certificate of a TLS server (PEM), for the client's trust.
  std::string certificatePem() const;
  // TLS only: the certificate new handshakes get from now on.
  void rotateCertificate(KeyCert certificate);
  KeyCert certificate() const;

  // Answers `method` requests of exactly `path` (query ignored); replaces an earlier handler.
  void route(const std::string& method, const std::string& path, RouteHandler handler);
  // A script wins over the handler of its route until cleared.
  void script(const std::string& method, const std::string& path, RouteScript script);
  void clearScript(const std::string& method, const std::string& path);

  // Lets every held request go on; later holds hold again only after rearm().
  void release();
  void rearm();
  // Waits (at most 10 s) until `count` requests are being held.
  bool waitHeld(int count);
  // Holds the calling request (a handler or a body stream) until release(), counted by waitHeld.
  void hold();

  // Off: requests are no longer logged (a long-running server keeps no request bodies).
  void keepLog(bool keep);
  // Runs after every request a handler answered (outside the server's lock), from the
  // request's thread.
  void onServed(std::function<void()> served);

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests(const std::string& path) const;
  void clearLog();

 private:
  void serve(const void* request, void* response);
  void holdHere(std::unique_lock<std::mutex>& lock);
  static int selectCertificate(void* ssl, void* self);

  Transport transport_;
  std::optional<KeyCert> keyCert_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, RouteHandler> handlers_;
  std::map<std::pair<std::string, std::string>, RouteScript> scripts_;
  std::map<std::pair<std::string, std::string>, int> failuresServed_;
  std::vector<LoggedRequest> log_;
  bool released_ = false;
  int held_ = 0;
  bool keepLog_ = true;
  std::function<void()> served_;
};

// A port on 127.0.0.1 that refuses every connection while this object lives: bound and never
// listening, so no other server can take it meanwhile, as one can take a stopped server's port.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int port() const { return port_; }
  // "<scheme>://127.0.0.1:<port>".
  std::string origin(const std::string& scheme = "http") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vorla::localservices
