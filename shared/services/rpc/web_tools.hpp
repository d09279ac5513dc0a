#pragma once
// The calling convention of the backend's edge functions ("web tools"): an authenticated JSON
// POST answered by the `ToolResponse` envelope; every failure of the reply becomes a
// `WebToolException` with a short machine code and a message meant for the user.
// `webToolsJson` skips unknown keys and leaves defaults out; it does not read unquoted keys or
// strings (our record codec reads standard JSON only).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/http/http_client.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/tool_response.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::services {

inline constexpr const char* kServiceUnavailableMessage = "The service is temporarily unavailable. Please try again.";
inline constexpr const char* kInvalidResponseMessage = "The service returned an invalid response. Please try again.";

class WebToolException : public platform::Error {
 public:
  WebToolException(std::string code, std::optional<std::string> message)
      : Error(std::move(message)), code_(std::move(code)) {}
  const std::string& code() const { return code_; }
  // The message trimmed and cut to 500 UTF-16 units, or `fallback` when nothing is left.
  std::string userFacingMessage(const std::string& fallback) const;

 private:
  std::string code_;
};

// The addresses of the web-tool functions, derived from the project address.
struct WebToolsConfig {
  explicit WebToolsConfig(const std::string& projectUrl)
      : PROXY_BASE_URL(projectUrl + "/functions/v1"),
        feedbackUrl(PROXY_BASE_URL + "/feedback"),
        webSearchUrl(PROXY_BASE_URL + "/web-search") {}
  std::string PROXY_BASE_URL;
  std::string feedbackUrl;
  std::string webSearchUrl;
};

const model::codec::RecordJson& webToolsJson();

// What the app tells every edge function about itself, read afresh for each call.
struct WebToolAppInfo {
  std::string appVersion;
  std::string appBuild;
  // The device's platform name; sent in lower case.
  std::string platform;
};
using WebToolAppInfoSource = std::function<WebToolAppInfo()>;

// The function's own error as the exception that stands for it.
WebToolException edgeError(const model::dto::ToolError& error);

// Posts one web-tool call and reads its envelope. Fails only with WebToolException or with the
// HTTP client's failures (transport, time-out, cancellation), which pass unchanged. `timeout`
// bounds the whole request and each wait for data; none leaves the client's own limits.
template <class Response, class Request>
std::optional<Response> postWebTool(platform::HttpClient& http, const std::string& url, const Request& body,
                                    const std::string& accessToken, std::optional<std::chrono::milliseconds> timeout,
                                    const WebToolAppInfo& app) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Vorla-App-Version", app.appVersion},
                     {"X-Vorla-App-Build", app.appBuild},
                     {"X-Vorla-Platform", platform::toLowerCase(app.platform)},
                     {"Authorization", "Bearer " + accessToken}};
  request.body = webToolsJson().encodeToString(body);
  if (timeout) {
    request.requestTimeout = std::optional<std::chrono::milliseconds>(*timeout);
    request.socketTimeout = std::optional<std::chrono::milliseconds>(*timeout);
  }
  auto response = http.execute(std::move(request));
  const bool success = response.status >= 200 && response.status <= 299;
  model::dto::ToolResponse<Response> envelope;
  try {
    envelope = webToolsJson().decodeFromString<model::dto::ToolResponse<Response>>(response.body);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    throw WebToolException("invalid_response", success ? kInvalidResponseMessage : kServiceUnavailableMessage);
  }
  if (envelope.error) throw edgeError(*envelope.error);
  if (!success) throw WebToolException("http_error", kServiceUnavailableMessage);
  return std::move(envelope.data);
}

// What every web-tool client holds: the HTTP client, looked up on the first call and then kept,
// the session's tokens, the function addresses and the app's facts. `timeout` bounds the whole
// request and each wait for data from the socket.
class WebToolCaller {
 public:
  WebToolCaller(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config, WebToolAppInfoSource app,
                std::chrono::milliseconds timeout)
      : httpFactory_(std::move(httpClient)),
        tokens_(std::move(tokens)),
        config_(std::move(config)),
        app_(std::move(app)),
        timeout_(timeout) {}

  const WebToolsConfig& config() const { return config_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  // The signed-in session's token; `signInRequired` is thrown when there is none (or it is blank).
  std::string requireToken(const WebToolException& signInRequired) const;

  template <class Response, class Request>
  std::optional<Response> post(const std::string& url, const Request& body, const std::string& accessToken) {
    return postWebTool<Response>(*http(), url, body, accessToken, timeout_, app_());
  }

 private:
  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<AccessTokenProvider> tokens_;
  WebToolsConfig config_;
  WebToolAppInfoSource app_;
  std::chrono::milliseconds timeout_;
};

}  // namespace vorla::services
