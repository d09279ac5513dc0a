// An account-bound procedure call through the procedure client against the same POST made
// with plain libcurl, both to the local backend on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/backend/backend_client.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/local_backend.hpp"

namespace {

using namespace std::chrono_literals;

// The backend is declared before the clients that talk to it, so it is destroyed after them. The
// client factory captures `this`, so an instance must stay where it was built.
struct Setup {
  Setup() {
    backend.procedure("echo", [](const vorla::localservices::BackendCall& call) {
      return vorla::localservices::Reply{200, R"({"ok":true})"};
    });
    http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = 20s});
    platform::BackendClientConfig config;
    config.baseUrl = backend.url();
    config.publishableKey = backend.publishableKey();
    config.http = http;
    // The session imported below is the only one, and no automatic refresh adds requests to the
    // timed loops.
    config.loadFromStorage = false;
    config.autoRefresh = false;
    supabase = std::make_shared<platform::BackendClient>(std::move(config));
    supabase->importSession(platform::decodeBackendSession(backend.issueSession("bench@example.test")));
    // The id has to be that of the imported session's user, since an account call refuses any
    // other.
    accountId = supabase->currentUserOrNull()->id;
    // Hands over the same HTTP client that BM_PlatformHttpPost uses, so those two benchmarks
    // differ in the layers above it.
    rpc = std::make_unique<vorla::services::SupabaseAppRpc>([this] { return http; }, supabase, backend.url(),
                                                           backend.publishableKey());
  }
  vorla::localservices::LocalBackend backend;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::BackendClient> supabase;
  std::string accountId;
  std::unique_ptr<vorla::services::SupabaseAppRpc> rpc;
};

// Built on the first call, which each benchmark makes before its loop, so starting the backend and
// signing in are not timed.
Setup& setup() {
  static Setup instance;
  return instance;
}

// Building the tree is left out of the timing, but turning it into text is part of all three
// loops.
const platform::OrderedJson& parameters() {
  static const platform::OrderedJson value = {{"space_id", "5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f"}, {"limit", 50}};
  return value;
}

// Besides the round trip, this times the name and account checks, the session lookups before and
// after sending, and the parsing of the reply.
void BM_AccountRpcCall(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto reply = s.rpc->call(vorla::services::rpc_binding::Account{s.accountId}, "echo", parameters());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_AccountRpcCall)->Unit(benchmark::kMicrosecond);

// The same POST through the platform's HTTP client alone: what the procedure client adds on top.
void BM_PlatformHttpPost(benchmark::State& state) {
  auto& s = setup();
  // Read once, outside the loop; the procedure client looks its session up on every call, and that
  // cost is part of the difference.
  const std::string token = *s.supabase->currentAccessTokenOrNull();
  for (auto _ : state) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = s.backend.url() + "/rest/v1/rpc/echo";
    // The same five headers that the procedure client sends for an account call.
    request.headers = {{"Authorization", "Bearer " + token}, {"apikey", s.backend.publishableKey()},
                       {"Content-Profile", "app_api"}, {"Accept-Profile", "app_api"},
                       {"Content-Type", "application/json"}};
    request.body = parameters().dump();
    // Parsed inside the loop because the procedure call returns a parsed reply too.
    auto reply = platform::OrderedJson::parse(s.http->execute(std::move(request)).body);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_PlatformHttpPost)->Unit(benchmark::kMicrosecond);

// The libcurl write callback. The data is not null-terminated, so the length is passed on, and
// returning any other count would make libcurl abort the transfer. A reply may arrive in several
// pieces, hence the append.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_PlainCurlPost(benchmark::State& state) {
  auto& s = setup();
  const std::string url = s.backend.url() + "/rest/v1/rpc/echo";
  const std::string token = *s.supabase->currentAccessTokenOrNull();
  for (auto _ : state) {
    // A fresh handle per call, as the procedure client's transfers are.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // libcurl copies each header string, so the temporaries may end with their statement.
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, ("apikey: " + s.backend.publishableKey()).c_str());
    headers = curl_slist_append(headers, "Content-Profile: app_api");
    headers = curl_slist_append(headers, "Accept-Profile: app_api");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string body = parameters().dump();
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Setting the fields also makes the request a POST. libcurl keeps only the pointer, so `body`
    // must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_perform(curl);
    auto parsed = platform::OrderedJson::parse(reply);
    benchmark::DoNotOptimize(parsed);
    // The handle does not own the header list, so it is freed separately, once the transfer is
    // over.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
}
BENCHMARK(BM_PlainCurlPost)->Unit(benchmark::kMicrosecond);

}  // namespace
