// Sequential small GETs to a loopback server: HttpClient against plain libcurl with one easy
// handle reused (the best libcurl does on its own). The ratio of the two is the client's cost.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "platform/http/http_client.hpp"

namespace {

class BenchServer {
 public:
  BenchServer() {
    server_.set_keep_alive_max_count(1 << 30);
    server_.set_tcp_nodelay(true);  // else each reply waits out a delayed acknowledgement
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~BenchServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ok"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

void ours(benchmark::State& state) {
  BenchServer server;
  platform::HttpClient client(platform::HttpClientConfig{});
  std::string url = server.url();
  for (auto _ : state) {
    auto response = client.execute({.url = url});
    if (response.body != "ok") state.SkipWithError("wrong body");
  }
}
BENCHMARK(ours)->Name("HttpClient/sequential")->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void rawCurl(benchmark::State& state) {
  BenchServer server;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  std::string url = server.url();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(easy) != CURLE_OK || body != "ok") state.SkipWithError("transfer failed");
  }
  curl_easy_cleanup(easy);
}
BENCHMARK(rawCurl)->Name("libcurl/sequentialReusedHandle")->UseRealTime();

}  // namespace
