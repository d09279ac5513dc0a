#pragma once
// HTTP over libcurl. A transfer runs in the calling thread (curl's multi interface driven by
// the caller), so it is a cancellation point of the current job: cancelling the job aborts the
// transfer promptly and the abort surfaces as CancellationError. No C++ exception crosses a
// curl callback; a failure inside one is stored and rethrown once curl has returned.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A time limit of a transfer ran out (connect, whole request, or silence between bytes).
class HttpTimeoutError : public IoError {
 public:
  using IoError::IoError;
};

// How much the request log writes; NONE writes nothing.
enum class HttpLogLevel { ALL, HEADERS, INFO, NONE };

// Writes and reads JSON bodies for a client.
class JsonBodyCodec {
 public:
  virtual ~JsonBodyCodec() = default;
  virtual std::string encode(const Json& value) const = 0;
  virtual Json decode(std::string_view text) const = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  // Per-request overrides of the client's limits: unset keeps the client's, an inner
  // nullopt means no limit at all.
  std::optional<std::optional<std::chrono::milliseconds>> requestTimeout;
  std::optional<std::optional<std::chrono::milliseconds>> socketTimeout;
  // Bytes curl reads from the socket per receive (its own default when unset); large bodies
  // read into large buffers go faster with fewer, larger pieces.
  std::optional<long> receiveBufferBytes;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;
  // The first header of that name (case-insensitive), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

// Case-insensitive header name match.
bool sameHeaderName(std::string_view a, std::string_view b);
// The header value as the request log shows it: credentials masked.
std::string loggedHeaderValue(std::string_view name, std::string_view value);

// A step that runs on every request just before it is sent (default headers already added):
// it may change the request, or throw to stop it before anything reaches the network.
struct HttpPreSendHook {
  std::string name;
  std::function<void(HttpRequest&)> run;
};

struct HttpClientConfig {
  // Unset: no limit. Zero or negative is refused when the client is built.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> requestTimeout;
  std::optional<std::chrono::milliseconds> socketTimeout;
  HttpLogLevel logLevel = HttpLogLevel::NONE;
  // Receives each log message; unset: "[HTTP] " + message on standard output.
  std::function<void(const std::string&)> logSink;
  // Added to every request in this order, unless the request sets a header of that name.
  HttpHeaders defaultHeaders;
  std::shared_ptr<const JsonBodyCodec> json;
  // Run in this order on every request, before the hooks added to the built client.
  std::vector<HttpPreSendHook> preSendHooks;
  // For tests only, never set by product code: one more trust anchor (PEM) beside the
  // system's, and curl's connect-to entries ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"),
  // which send a named host to a loopback server while the name is still what TLS checks.
  std::optional<std::string> testTrustAnchorPem;
  std::vector<std::string> testConnectTo;
};

class HttpTransfer;
class HttpHandlePool;

// A response whose body is pulled in pieces by the caller's thread. Destroying it before the
// end aborts the transfer rather than draining it.
class HttpResponseStream {
 public:
  explicit HttpResponseStream(std::unique_ptr<HttpTransfer> transfer);
  ~HttpResponseStream();
  HttpResponseStream(const HttpResponseStream&) = delete;
  HttpResponseStream& operator=(const HttpResponseStream&) = delete;

  long status() const;
  const HttpHeaders& headers() const;
  // The next piece of the body, or nullopt at its end. A body shorter than its declared
  // length ends early here; other transport failures throw IoError (HttpTimeoutError for
  // limits), cancellation throws CancellationError.
  std::optional<std::string> read();
  // Fills `buffer` with up to `length` bytes of the body, copied once from the transfer
  // straight into it; bytes beyond `length` stay for the next read. Returns fewer only at the
  // end of the body (0 once it has ended). Failures as read().
  std::size_t readInto(char* buffer, std::size_t length);
  std::string readAll();

 private:
  std::unique_ptr<HttpTransfer> transfer_;
};

// Redirects are followed only to http and https, and never from https down to http: a refused
// redirect ends the request with HttpRedirectError.
class HttpRedirectError : public IoError {
 public:
  using IoError::IoError;
};

// Why a redirect from `currentUrl` to `location` (resolved against it) is refused, or nullopt
// when it may be followed.
std::optional<std::string> refusedRedirect(const std::string& currentUrl, const std::string& location);

class HttpClient {
 public:
  // Throws IllegalArgumentError for a zero or negative time-out.
  explicit HttpClient(HttpClientConfig config);
  ~HttpClient();

  // Sends the request and reads the whole response.
  HttpResponse execute(HttpRequest request);
  // Sends the request and returns once the response headers have arrived.
  std::unique_ptr<HttpResponseStream> open(HttpRequest request);

  // A JSON body written with the client's codec, with the JSON content type.
  HttpRequest withJsonBody(HttpRequest request, const Json& body) const;
  // Through the codec; without one, a malformed body (a number beyond a double too) fails with
  // nlohmann::json::parse_error.
  Json decodeJson(const HttpResponse& response) const;

  // Adds a hook after those already there; hooks never replace one another.
  void addPreSendHook(HttpPreSendHook hook);

  const HttpClientConfig& config() const { return config_; }

 private:
  HttpRequest prepare(HttpRequest request);
  void log(const std::string& message) const;

  HttpClientConfig config_;
  mutable std::mutex hookMutex_;
  std::vector<HttpPreSendHook> preSendHooks_;
  // This client's own connections; a stream still open keeps it alive past the client.
  std::shared_ptr<HttpHandlePool> pool_;
};

}  // namespace platform
