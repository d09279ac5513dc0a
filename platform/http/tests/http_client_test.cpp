#include "platform/http/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

// A local server: /headers echoes the request headers one per line, /stall sends one piece of
// body and then stays silent until the test ends.
class LocalServer {
 public:
  LocalServer() {
    server_.Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      for (const auto& [name, value] : request.headers) body += name + ": " + value + "\n";
      response.set_content(body, "text/plain");
    });
    server_.Post("/headers", [](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      for (const auto& [name, value] : request.headers) body += name + ": " + value + "\n";
      response.set_content(body + "BODY " + request.body, "text/plain");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      stallStarted_.count_down();
      response.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_; });
        sink.done();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void awaitStall() { stallStarted_.wait(); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::latch stallStarted_{1};
};

std::vector<std::string> linesWith(const std::string& body, const std::string& prefix) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    if (line.size() >= prefix.size() && sameHeaderName(line.substr(0, prefix.size()), prefix)) found.push_back(line);
    start = end + 1;
  }
  return found;
}

TEST(HttpClient, DefaultHeadersGoOutInOrderAndARequestsOwnHeaderReplacesTheDefault) {
  LocalServer server;
  HttpClient client(HttpClientConfig{.defaultHeaders = {{"Content-Type", "application/json"},
                                                        {"User-Agent", "client-test"},
                                                        {"X-One", "1"}}});
  auto plain = client.execute({.url = server.url("/headers")});
  EXPECT_EQ(plain.status, 200);
  EXPECT_THAT(linesWith(plain.body, "Content-Type"), ElementsAre("Content-Type: application/json"));
  EXPECT_THAT(linesWith(plain.body, "User-Agent"), ElementsAre("User-Agent: client-test"));
  EXPECT_THAT(linesWith(plain.body, "X-One"), ElementsAre("X-One: 1"));

  auto own = client.execute(
      {.method = "POST", .url = server.url("/headers"), .headers = {{"content-type", "text/plain"}}, .body = "hi"});
  EXPECT_THAT(linesWith(own.body, "Content-Type"), ElementsAre("content-type: text/plain"));
  EXPECT_THAT(own.body, HasSubstr("BODY hi"));
}

TEST(HttpClient, WithoutAUserAgentNoneIsSent) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  EXPECT_THAT(linesWith(client.execute({.url = server.url("/headers")}).body, "User-Agent"), ElementsAre());
}

TEST(HttpClient, StreamedBodyIsReadPieceByPieceAndTheSilenceLimitFires) {
  LocalServer server;
  HttpClient client(HttpClientConfig{.socketTimeout = 300ms});
  auto stream = client.open({.url = server.url("/stall")});
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(stream->read(), "first");
  EXPECT_THROW(stream->read(), HttpTimeoutError);
}

TEST(HttpClient, ClosingAStreamEarlyAbortsInsteadOfDraining) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto stream = client.open({.url = server.url("/stall")});
  EXPECT_EQ(stream->read(), "first");
  stream.reset();  // returns at once although the server never ends the body
}

TEST(HttpClient, CancellingTheCallingJobAbortsTheTransferAsCancellation) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto scope = Scope::create();
  std::exception_ptr seen;
  auto job = scope.launch([&] {
    try {
      client.execute({.url = server.url("/stall")});
    } catch (...) {
      seen = std::current_exception();
      throw;
    }
  });
  server.awaitStall();
  job->cancel("stop now");
  job->join();
  ASSERT_TRUE(seen);
  try {
    std::rethrow_exception(seen);
  } catch (const CancellationError& e) {
    EXPECT_EQ(messageOf(e), "stop now");
  }
}

TEST(HttpClient, AStreamFollowsTheTaskThatReadsIt) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto scope = Scope::create();
  // Opened by a task that is cancelled afterwards: a read by another is not affected.
  std::unique_ptr<HttpResponseStream> stream;
  std::latch opened{1};
  auto opener = scope.launch([&] {
    stream = client.open({.url = server.url("/stall")});
    opened.count_down();
    delay(std::chrono::hours(1));
  });
  opened.wait();
  opener->cancel("opener done");
  opener->join();
  EXPECT_EQ(stream->read(), "first");
  // Read by a task that is cancelled while the body is silent: that read ends as cancelled.
  std::exception_ptr seen;
  std::latch reading{1};
  auto reader = scope.launch([&] {
    reading.count_down();
    try {
      stream->read();
    } catch (...) {
      seen = std::current_exception();
      throw;
    }
  });
  reading.wait();
  reader->cancel("reader done");
  auto joined = withTimeoutOrNull(10s, [&] {
    reader->join();
    return true;
  });
  ASSERT_TRUE(joined.has_value());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(isCancellation(seen));
}

TEST(HttpClient, CancellingManyIdleTransfersNeverWakesAClosedOne) {
  // Each cancel races with the transfer's own teardown; under AddressSanitizer a wake-up of a
  // cleaned-up handle fails here.
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto until = std::chrono::steady_clock::now() + 3s;
  for (int i = 0; i < 200 && std::chrono::steady_clock::now() < until; ++i) {
    auto scope = Scope::create();
    std::latch started{1};
    auto job = scope.launch([&] {
      auto stream = client.open({.url = server.url("/headers")});
      started.count_down();
      stream->readAll();
    });
    started.wait();
    job->cancel();
    job->join();
  }
}

TEST(HttpClient, ARefusedConnectionIsAnIoError) {
  // Nothing listens on port 1 of the loopback interface.
  HttpClient client(HttpClientConfig{.connectTimeout = 2000ms, .requestTimeout = 5000ms});
  EXPECT_THROW(client.execute({.url = "http://127.0.0.1:1/"}), IoError);
}

TEST(HttpClient, ZeroOrNegativeTimeoutsAreRefused) {
  EXPECT_THROW(HttpClient(HttpClientConfig{.requestTimeout = 0ms}), IllegalArgumentError);
  EXPECT_THROW(HttpClient(HttpClientConfig{.socketTimeout = -5ms}), IllegalArgumentError);
}

TEST(HttpClient, TheLogMasksCredentialsAndFollowsItsLevel) {
  LocalServer server;
  std::vector<std::string> lines;
  HttpClient client(HttpClientConfig{.logLevel = HttpLogLevel::HEADERS,
                                     .logSink = [&](const std::string& line) { lines.push_back(line); },
                                     .defaultHeaders = {{"Authorization", "Bearer secret-token"}}});
  client.execute({.url = server.url("/headers"), .headers = {{"Cookie", "session=abc"}}});
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  EXPECT_THAT(all, HasSubstr("REQUEST: GET " + server.url("/headers")));
  EXPECT_THAT(all, HasSubstr("-> Authorization: ***"));
  EXPECT_THAT(all, HasSubstr("-> Cookie: ***"));
  EXPECT_THAT(all, HasSubstr("RESPONSE: 200"));
  EXPECT_THAT(all, testing::Not(HasSubstr("secret-token")));
  EXPECT_THAT(all, testing::Not(HasSubstr("session=abc")));
  EXPECT_THAT(all, testing::Not(HasSubstr("BODY")));
}

TEST(HttpClient, APreSendHookInstalledLaterSeesTheFinalRequest) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  client.setPreSendHook([](HttpRequest& request) { request.headers.emplace_back("X-Signed", "yes"); });
  EXPECT_THAT(linesWith(client.execute({.url = server.url("/headers")}).body, "X-Signed"),
              ElementsAre("X-Signed: yes"));
}

TEST(HttpClient, WithoutASinkTheLogGoesToStandardOutputAsHttpLines) {
  LocalServer server;
  HttpClient client(HttpClientConfig{.logLevel = HttpLogLevel::INFO});
  testing::internal::CaptureStdout();
  client.execute({.url = server.url("/headers")});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("[HTTP] REQUEST: GET "));
  EXPECT_THAT(out, HasSubstr("[HTTP] RESPONSE: 200"));
  EXPECT_THAT(out, testing::Not(HasSubstr("->")));
}

}  // namespace
}  // namespace platform
