#include "testing/loopback/loopback_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include "testing/loopback/listening.hpp"

namespace vorla::localservices {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 127 can be,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> find(const Headers& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return std::nullopt;
}

// Gives -1 for any other address family, which matches no real port.
int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// httplib does not hand a handler its socket; the connection is the one socket of this
// process whose two ends carry the request's ports.
void dropConnection(int localPort, int remotePort) {
  // Starts after the three standard streams; numbers that are not open sockets fail getsockname
  // and are skipped.
  for (int fd = 3; fd < 65536; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    // With the server on 8080 and a client in this same process on 50000, the client's end reports
    // local port 50000 and is passed over here.
    if (portOf(local) != localPort) continue;
    // The listening socket has the same local port but no peer, so it drops out here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (portOf(peer) != remotePort) continue;
    ::shutdown(fd, SHUT_RDWR);
    // The socket is shut down but not closed: httplib still owns the descriptor and closes it
    // itself.
    return;
  }
}

}  // namespace

std::optional<std::string> LoggedRequest::header(const std::string& name) const { return find(headers, name); }
// Unlike `header`, the name must match in case; a repeated parameter yields its first value.
std::optional<std::string> LoggedRequest::queryValue(const std::string& name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

// Runs on the thread doing the handshake. The lock keeps `rotateCertificate` from replacing the
// pair between the two calls, so certificate and key belong together. OpenSSL takes its own
// references, so a later rotation leaves this connection intact; returning 1 lets the handshake go
// on.
int LoopbackServer::selectCertificate(void* ssl, void* self) {
  auto* server = static_cast<LoopbackServer*>(self);
  std::lock_guard lock(server->mutex_);
  SSL_use_certificate(static_cast<SSL*>(ssl), server->keyCert_->cert.get());
  SSL_use_PrivateKey(static_cast<SSL*>(ssl), server->keyCert_->key.get());
  return 1;
}

LoopbackServer::LoopbackServer(Transport transport, LoopbackOptions options) : transport_(transport) {
  if (transport == Transport::Tls) {
    keyCert_ = options.certificate ? std::move(*options.certificate) : makeCertificate();
    server_ = std::make_unique<httplib::SSLServer>([this](SSL_CTX& context) {
      SSL_CTX_set_cert_cb(
          &context, [](SSL* ssl, void* self) { return selectCertificate(ssl, self); }, this);
      return true;
    });
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  const int threads = options.threads;
  // httplib deletes the pool itself. A held request blocks its worker, so this number also limits
  // how many can be held at once.
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  if (!options.keepAlive) server_->set_keep_alive_max_count(1);
  server_->set_read_timeout(5, 0);
  server_->set_keep_alive_timeout(options.idleSeconds);
  server_->set_tcp_nodelay(true);
  // SO_REUSEADDR alone: a port in TIME_WAIT is taken again, one another socket listens on is
  // refused (httplib's default SO_REUSEPORT would share it with that socket).
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { serve(&request, &response); };
  // httplib sends HEAD requests through the Get table too; `serve` looks them up under "HEAD", not
  // "GET".
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  if (options.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", options.port)) {
    port_ = options.port;
  } else {
    port_ = -1;
  }
  // Thrown before the listening thread exists, so unwinding never meets a joinable thread.
  if (port_ <= 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                             (options.port == 0 ? "" : " (the port is in use)"));
  startListening(*server_, thread_);
}

LoopbackServer::~LoopbackServer() { stop(); }

// The release must come first: the join waits for the workers, and a held one would never finish.
// A second call, such as the destructor's after an explicit stop, finds nothing left to join.
void LoopbackServer::stop() {
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::origin() const {
  return std::string(transport_ == Transport::Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::certificatePem() const {
  std::lock_guard lock(mutex_);
  return keyCert_ ? keyCert_->certPem() : std::string();
}

void LoopbackServer::rotateCertificate(KeyCert certificate) {
  std::lock_guard lock(mutex_);
  // A plain server has no certificate and stays without one.
  if (keyCert_) keyCert_ = std::move(certificate);
}

KeyCert LoopbackServer::certificate() const {
  std::lock_guard lock(mutex_);
  return keyCert_.value_or(KeyCert{});
}

void LoopbackServer::route(const std::string& method, const std::string& path, RouteHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{method, path}] = std::move(handler);
}

void LoopbackServer::script(const std::string& method, const std::string& path, RouteScript script) {
  std::lock_guard lock(mutex_);
  scripts_[{method, path}] = std::move(script);
  // Setting a script again restarts its failures: with `failTimes` 2, the next two requests fail
  // once more.
  failuresServed_[{method, path}] = 0;
}

void LoopbackServer::clearScript(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  scripts_.erase({method, path});
}

void LoopbackServer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void LoopbackServer::rearm() {
  std::lock_guard lock(mutex_);
  released_ = false;
}

// False means the ten seconds passed with fewer than `count` requests held at once.
bool LoopbackServer::waitHeld(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
}

std::vector<LoggedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<LoggedRequest> LoopbackServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const auto& request : log_)
    if (request.path == path) out.push_back(request);
  return out;
}

void LoopbackServer::keepLog(bool keep) {
  std::lock_guard lock(mutex_);
  keepLog_ = keep;
  if (!keep) log_.clear();
}

void LoopbackServer::onServed(std::function<void()> served) {
  std::lock_guard lock(mutex_);
  served_ = std::move(served);
}

void LoopbackServer::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

BodyStream BodyStream::once(std::function<bool(const Write& write)> produce) {
  // Shared through a pointer because std::function may be copied, and every copy must see the same
  // flag.
  auto done = std::make_shared<bool>(false);
  BodyStream stream;
  stream.produce = [produce = std::move(produce), done](std::uint64_t, const Write& write) {
    // The chunked provider asks again after every round; the second round writes nothing,
    // which ends the body.
    if (*done) return true;
    *done = true;
    return produce(write);
  };
  return stream;
}

// Takes the mutex itself, so the caller must not own it.
void LoopbackServer::hold() {
  std::unique_lock lock(mutex_);
  if (!released_) holdHere(lock);
}

// The caller owns `lock`; waiting gives it up, so other requests and `release` can proceed. The
// count rises before the notify so that `waitHeld` sees it on waking.
void LoopbackServer::holdHere(std::unique_lock<std::mutex>& lock) {
  ++held_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_; });
  --held_;
}

void LoopbackServer::serve(const void* rawRequest, void* rawResponse) {
  auto& request = *const_cast<httplib::Request*>(static_cast<const httplib::Request*>(rawRequest));
  auto& response = *static_cast<httplib::Response*>(rawResponse);
  // httplib would cut a handler's whole answer to the requested range and refuse a 206 made by
  // hand: handlers answer ranges themselves (If-Range included).
  request.ranges.clear();
  LoggedRequest logged{request.method, request.path, {}, {}, request.body};
  for (const auto& [key, value] : request.params) logged.query.emplace_back(key, value);
  for (const auto& [key, value] : request.headers) logged.headers.emplace_back(key, value);

  std::unique_lock lock(mutex_);
  // Logged before any hold or failure, so a request that is still held already shows in
  // `requests`.
  if (keepLog_) log_.push_back(logged);
  const std::pair<std::string, std::string> key{request.method, request.path};
  std::optional<RouteScript> script;
  if (auto it = scripts_.find(key); it != scripts_.end()) {
    script = it->second;
    // With `failTimes` 2, the counter reads 0 and 1 for the two failing requests; the third sees 2
    // and gets the script's reply.
    if (failuresServed_[key] < script->failTimes) {
      ++failuresServed_[key];
      lock.unlock();
      if (script->failStatus == 0) {
        dropConnection(request.local_port, request.remote_port);
        return;
      }
      response.status = script->failStatus;
      response.set_content("", "text/plain");
      return;
    }
  }
  Reply reply;
  if (script) {
    reply = script->reply;
    if (script->hold == Hold::BeforeHeaders) holdHere(lock);
    // Checked after the hold, so a script with both keeps the request waiting and then cuts it.
    if (script->drop) {
      lock.unlock();
      dropConnection(request.local_port, request.remote_port);
      return;
    }
  } else if (auto it = handlers_.find(key); it != handlers_.end()) {
    // Copied so that both can run unlocked: a handler may call `hold` or `route`, which take this
    // non-recursive mutex, or have its own route replaced meanwhile.
    auto handler = it->second;
    auto served = served_;
    lock.unlock();
    reply = handler(logged);
    if (served) served();
    // Taken again so that the unlock below, common to all branches, has a lock to give up.
    lock.lock();
  } else {
    reply = Reply{404, R"({"message":"not found"})"};
  }
  lock.unlock();

  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.stream) {
    // httplib calls the providers after this function has returned, when `reply` is gone, so the
    // lambdas share ownership of the stream.
    auto stream = std::make_shared<BodyStream>(std::move(*reply.stream));
    auto produce = [stream](std::size_t offset, httplib::DataSink& sink) {
      return stream->produce(offset, [&sink](const char* data, std::size_t size) { return sink.write(data, size); });
    };
    auto finished = [stream](bool complete) {
      if (stream->finished) stream->finished(complete);
    };
    if (stream->length) {
      response.set_content_provider(
          *stream->length, reply.contentType,
          [produce](std::size_t offset, std::size_t, httplib::DataSink& sink) { return produce(offset, sink); },
          finished);
    } else {
      // Without a length the body goes out chunked and ends when a round of `produce` writes
      // nothing.
      response.set_chunked_content_provider(
          reply.contentType,
          [stream](std::size_t offset, httplib::DataSink& sink) {
            bool wrote = false;
            bool go = stream->produce(offset, [&](const char* data, std::size_t size) {
              wrote = wrote || size > 0;
              return sink.write(data, size);
            });
            // Only a round that succeeded without writing ends the body cleanly; a false `go`
            // makes httplib abandon the connection.
            if (go && !wrote) sink.done();
            return go;
          },
          finished);
    }
    // A streamed reply ends here, so Hold::MidBody has no effect on it.
    return;
  }
  if (script && script->hold == Hold::MidBody) {
    auto body = std::make_shared<std::string>(reply.body);
    // For a body of 10 bytes and `holdAfterBytes` 4, the first call writes bytes 0 to 3, and the
    // next, at offset 4, holds and then writes the other 6. A value of 10 or more sends everything
    // in the first call and never holds.
    const std::size_t first = std::min(script->holdAfterBytes, body->size());
    response.set_content_provider(
        body->size(), reply.contentType, [this, body, first](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < first) return sink.write(body->data() + offset, first - offset);
          {
            std::unique_lock wait(mutex_);
            if (!released_) holdHere(wait);
          }
          return sink.write(body->data() + offset, body->size() - offset);
        });
    return;
  }
  if (!reply.body.empty() || !reply.contentType.empty()) response.set_content(reply.body, reply.contentType);
}

RefusedPort::RefusedPort() {
  // Close-on-exec keeps a program started meanwhile from inheriting the socket and keeping the
  // port bound.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("RefusedPort: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left 0 so the kernel picks a free one, which getsockname then reads back into
  // `address`.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd_);
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // first.
    throw std::runtime_error("RefusedPort: cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() { ::close(fd_); }

std::string RefusedPort::origin(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace vorla::localservices
