/*
 * Sets up what the RPC tests share: a local backend, one HTTP client aimed at it and a backend
 * client that holds an imported session. The constructor wires them in that order, since each step
 * uses the one before. Tests pass the same HTTP client to the code they exercise, then look at the
 * backend's recorded requests or at the captured log lines.
 */
#pragma once

#include <mutex>
#include <vector>

#include "platform/backend/backend_client.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::services::testing_support {

using namespace std::chrono_literals;

// The same token, or none, on every call.
class FixedTokens final : public AccessTokenProvider {
 public:
  explicit FixedTokens(std::optional<std::string> token) : token_(std::move(token)) {}
  std::optional<std::string> getCurrentToken() override { return token_; }

 private:
  std::optional<std::string> token_;
};

// A local backend, a backend client signed in as one account, and an HTTP client whose
// request log (headers level) the test can read.
struct RpcFixture {
  RpcFixture() {
    http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{
        .requestTimeout = 20s,
        .logLevel = platform::HttpLogLevel::HEADERS,
        .logSink = [this](const std::string& line) {
          // The sink captures this, so the fixture must stay at its address while the client can
          // still log.
          std::lock_guard lock(mutex);
          lines.push_back(line);
        },
        .defaultHeaders = {{"X-Client-Default", "1"}}});
    platform::BackendClientConfig config;
    config.baseUrl = backend.url();
    config.publishableKey = backend.publishableKey();
    config.http = http;
    // With storage and refresh off, the session is exactly the one imported below.
    config.loadFromStorage = false;
    config.autoRefresh = false;
    supabase = std::make_shared<platform::BackendClient>(std::move(config));
    supabase->importSession(platform::decodeBackendSession(backend.issueSession("ada@example.test")));
    // Dereferenced unchecked, so the import must come first.
    accountId = supabase->currentUserOrNull()->id;
  }

  std::vector<std::string> log() {
    // Returns a copy, so a test can loop over it while further requests append.
    std::lock_guard lock(mutex);
    return lines;
  }

  localservices::LocalBackend backend;
  std::mutex mutex;
  std::vector<std::string> lines;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::BackendClient> supabase;
  std::string accountId;
};

}  // namespace vorla::services::testing_support
