#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "runner-client/internal/support/context.hpp"
#include "runner-client/internal/support/secret.hpp"

namespace vorla::runnerclient {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::span<const std::uint8_t> body;
  // Covers connecting, sending and reading the whole answer; zero means no limit of its own.
  std::chrono::milliseconds timeout{0};
  // Covers only the connection's making (TCP connect and TLS handshake) when a new connection is
  // needed; zero leaves it to `timeout`.
  std::chrono::milliseconds connectTimeout{0};
  // The longest the exchange may go with no byte sent or received (the request sent and no
  // answer begun, on a new connection or a kept one): it then fails as timed out. Zero for none.
  std::chrono::milliseconds silenceTimeout{0};
  ContextPtr context;
  // At most this many answer bytes are kept; one more marks the answer as over its limit
  // and stops the transfer.
  std::size_t bodyLimit = std::numeric_limits<std::size_t>::max();
  // When set, answer bytes go here as they arrive instead of into the response body, with
  // the status and content type of the answer; returning false stops the transfer.
  std::function<bool(long status, const std::string& contentType, std::span<const std::uint8_t>)> sink;
};

struct HttpResponse {
  long status = 0;
  std::string contentType;
  SecretBytes body;
  bool overLimit = false;
  // The headers were complete but reading the answer's body failed.
  bool bodyError = false;
  // The sink asked to stop.
  bool stopped = false;
};

// A transfer that failed before a complete answer head arrived, with what libcurl reported
// about how far it got, so the failure can be told apart (name resolution, TCP connect, TLS
// handshake, reset, time-outs).
class TransportError : public std::runtime_error {
 public:
  TransportError(std::string message, CURLcode code, long osErrno, bool connected, bool tlsDone, bool contextEnded,
                 bool deadlineExceeded)
      : std::runtime_error(std::move(message)),
        code(code),
        osErrno(osErrno),
        connected(connected),
        tlsDone(tlsDone),
        contextEnded(contextEnded),
        deadlineExceeded(deadlineExceeded) {}
  CURLcode code;
  long osErrno;
  bool connected;
  bool tlsDone;
  bool contextEnded;
  bool deadlineExceeded;
};

struct TlsSettings {
  // "sha256//<base64>" pin of the server's public key; empty for none.
  std::string pinnedPublicKey;
  // Verify the certificate chain and host name (against `caPem` when given, else the
  // system's store).
  bool verifyPeer = true;
  std::string caPem;
  bool httpsOnly = true;
};

// A reusable libcurl handle pair; its connection cache lives as long as it does.
class CurlHandle;

// A small pool of handles, so that connections are reused by later requests of the same
// owner and never shared with any other owner.
class ConnectionPool {
 public:
  ConnectionPool();
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  std::unique_ptr<CurlHandle> take();
  void give(std::unique_ptr<CurlHandle> handle);
  void closeIdle();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Performs one exchange. Throws TransportError when no complete answer head arrived;
// a failure after it is reported in the response (`bodyError`).
HttpResponse perform(const HttpRequest& request, const TlsSettings& tls, ConnectionPool* pool = nullptr);

}  // namespace vorla::runnerclient
