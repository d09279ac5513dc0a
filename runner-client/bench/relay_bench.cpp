// A "command" relay through the library against the same pinned request made with plain
// libcurl to the same loopback host, with the attestation already cached.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "runner-client/main/exports.hpp"
#include "testing/runner/boxes.hpp"
#include "testing/runner/runner_test_host.hpp"

namespace vorla::runnerclient::testing {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

struct Setup {
  SigningKey anchor = SigningKey::generate();
  SigningKey authority = SigningKey::generate();
  ListOrigin list;
  RunnerTestHost host{authority.secretKey, true};
  std::unique_ptr<Gateway> gateway;
  Bytes box = makeBox(4096);
  std::string request;

  Setup() {
    list.serve(Scheme::v2().sign(sampleDocument(1), anchor.secretKey));
    host.script("/commands", {200, "application/octet-stream", std::string(2048, 'r')});
    GatewaySettings s;
    s.runnerOrigin = host.origin();
    s.listOrigin = list.origin();
    s.listCaPem = list.caPem();
    s.listAnchor = anchor.publicBase64();
    s.evidenceAuthorityKey = authority.publicBase64();
    gateway = std::make_unique<Gateway>(s);
    request = requestJson(host.origin(), "command", box);
    char* reply = callGateway(*gateway, request.data(), request.size());  // attests once
    freeReply(reply);
  }
};

Setup& setup() {
  static Setup* made = new Setup();
  return *made;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_LibraryCommand(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    char* reply = callGateway(*s.gateway, s.request.data(), s.request.size());
    benchmark::DoNotOptimize(reply);
    freeReply(reply);
  }
}
BENCHMARK(BM_LibraryCommand)->Unit(benchmark::kMicrosecond);

// `resume` false matches the library's TLS policy: it never resumes a TLS session, so that every
// new connection proves the host still holds the attested key.
void plainCurlCommand(benchmark::State& state, bool resume) {
  auto& s = setup();
  Bytes digest(32);
  std::string spki = s.host.spki();
  for (std::size_t i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(std::stoi(spki.substr(i * 2, 2), nullptr, 16));
  std::string pin = "sha256//" + encodeBase64(digest);
  std::string url = s.host.origin() + "/commands";
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  headers = curl_slist_append(headers, "Accept: application/octet-stream");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, pin.c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.box.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(s.box.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, resume ? 1L : 0L);
  for (auto _ : state) {
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
void BM_PlainCurlCommand(benchmark::State& state) { plainCurlCommand(state, true); }
BENCHMARK(BM_PlainCurlCommand)->Unit(benchmark::kMicrosecond);

void BM_PlainCurlCommandNoResumption(benchmark::State& state) { plainCurlCommand(state, false); }
BENCHMARK(BM_PlainCurlCommandNoResumption)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::runnerclient::testing
