/*
 * Drives the HTTP client end to end over real sockets on the loopback interface. One helper server
 * echoes what it was sent, redirects, streams a known pattern or stalls on purpose; a second,
 * written on raw sockets, lets a test tell reuse from reconnection by the number of connections
 * accepted. Server and client are locals of a test, so no connection or hook carries over to the
 * next one. Tests that cancel a job first wait on a latch, so the cancel comes at a known stage of
 * the transfer, and they read what the job caught only after joining it.
 */
#include "platform/http/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"

namespace platform::http_client_test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

// The product's low byte alone repeats every 256 bytes; the shifted term changes it every 512, so
// a lost or repeated 512-byte block shows as a mismatch. Offset 0 gives 0 and offset 512 gives 1,
// although the product's low byte is 0 at both.
char patternByte(size_t offset) { return static_cast<char>((offset * 131) ^ (offset >> 9)); }

// A local server: /headers echoes the request headers one per line, /stall sends one piece of
// body and then stays silent until the test ends.
class LocalServer {
 public:
  LocalServer() {
    server_.Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      // The header container keeps repeated names as separate entries, so a header sent twice
      // comes back as two lines.
      for (const auto& [name, value] : request.headers) body += name + ": " + value + "\n";
      response.set_content(body, "text/plain");
    });
    server_.Post("/headers", [](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      for (const auto& [name, value] : request.headers) body += name + ": " + value + "\n";
      response.set_content(body + "BODY " + request.body, "text/plain");
    });
    // 300,000 bytes of a known pattern, sent in pieces of odd sizes.
    server_.Get("/pattern", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(300000, "application/octet-stream",
                                    [](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // The provider is called again with the next offset until
                                      // the declared length is reached: 37 pieces of 7919 bytes,
                                      // then a last one of 6997.
                                      std::string piece(std::min<size_t>(length, 7919), '\0');
                                      for (size_t i = 0; i < piece.size(); ++i) piece[i] = patternByte(offset + i);
                                      return sink.write(piece.data(), piece.size());
                                    });
    });
    server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("ftp://127.0.0.1/file");
    });
    // Captures the server rather than a finished URL, because the port is not known until the bind
    // below; url() runs when the request arrives.
    server_.Get("/to-headers", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(url("/headers"));
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      // Counted down before any body is written: awaitStall() returning means the request has
      // reached the server, not that the client has read anything.
      stallStarted_.count_down();
      response.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        std::unique_lock lock(mutex_);
        // Blocks this handler's thread until the destructor sets the flag. The predicate covers a
        // flag set before the wait began as well as spurious wake-ups.
        released_.wait(lock, [this] { return stopping_; });
        sink.done();
        return true;
      });
    });
    // Binding in the constructor settles the port before a test can call url(); only the blocking
    // accept loop moves to the thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // A stalled handler must be released before the join, since the listening thread waits for its
  // workers to finish. The flag is set under the mutex so that a handler between testing it and
  // going to sleep cannot miss the notification.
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

// A bare HTTP/1.1 server that counts the TCP connections it accepts, which httplib cannot
// report. "/ok" answers "ok" and keeps the connection open; "/partial" declares 1000 bytes,
// sends "first" and goes silent; dropConnections() closes every connection from the server's
// side, as an idle time-out would.
class CountingServer {
 public:
  // The port stays zero in the bind, so the system picks a free one, and getsockname() writes the
  // chosen port back into the same structure.
  CountingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  // The order matters. Shutting the listener down makes the blocked accept() fail, and once the
  // acceptor is joined nothing adds to the two vectors, so they can be walked without the lock.
  // Dropping the connections then ends each blocked recv(), which lets the serving threads be
  // joined before their descriptors are closed.
  ~CountingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    dropConnections();
    for (auto& thread : threads_) thread.join();
    for (int fd : connections_) ::close(fd);
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Counts connections since the start, not open ones: entries are never removed, so a dropped
  // connection still counts.
  int accepted() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
  }
  void dropConnections() {
    std::lock_guard lock(mutex_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  void acceptAll() {
    while (true) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      // Both vectors change under the lock because the test thread reads the connections
      // meanwhile. Each connection gets a thread of its own, so one left silent in mid-body does
      // not hold up another.
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      threads_.emplace_back([fd] { serve(fd); });
    }
  }
  // The descriptor stays open until the server ends, so a drop never hits a reused number.
  static void serve(int fd) {
    // Bytes received but not yet consumed; it outlives a single request, so the start of a
    // following request that arrived early is kept.
    std::string received;
    char buffer[4096];
    while (true) {
      auto end = received.find("\r\n\r\n");
      if (end == std::string::npos) {
        auto got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero when the client closed the connection or dropConnections() shut it down. Either way
        // the thread ends without closing the descriptor.
        if (got <= 0) return;
        received.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      std::string head = received.substr(0, end);
      received.erase(0, end + 4);
      // The spaces on both sides match the path as it stands in the request line, "GET /partial
      // HTTP/1.1". Any other path gets the "ok" reply.
      std::string reply = head.find(" /partial ") != std::string::npos
                              ? "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst"
                              : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      // Without MSG_NOSIGNAL, writing to a connection the client has already aborted would raise
      // SIGPIPE and end the whole test process.
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
};

// Returns the lines that start with the prefix, compared without regard to case but returned as
// they were received, so a test can also check the spelling that went out. A last line without a
// newline counts too.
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

  // The names differ only in case. A single line in the echo shows that the default was dropped
  // rather than sent beside the request's own header.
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
  // Only the silence limit is set, so the exception below can come from nothing but the 300 ms
  // without a byte after "first".
  HttpClient client(HttpClientConfig{.socketTimeout = 300ms});
  auto stream = client.open({.url = server.url("/stall")});
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(stream->read(), "first");
  EXPECT_THROW(stream->read(), HttpTimeoutError);
}

TEST(HttpClient, ClosingAStreamEarlyAbortsInsteadOfDraining) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  // This client has no time limits, and the server ends the body only in its destructor, which
  // runs after the stream is gone. Draining here would therefore hang the test.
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
      // Rethrown so that the job itself still ends as cancelled; the copy in `seen` is for the
      // checks after the join.
      throw;
    }
  });
  // Ensures the request is under way, so the cancel interrupts a running transfer and not a job
  // that has yet to start.
  server.awaitStall();
  job->cancel("stop now");
  job->join();
  ASSERT_TRUE(seen);
  try {
    // An exception of another type is not caught here and fails the test.
    std::rethrow_exception(seen);
  } catch (const CancellationError& e) {
    EXPECT_EQ(messageOf(e), "stop now");
  }
}

TEST(HttpClientThreads, AStreamFollowsTheTaskThatReadsIt) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto scope = Scope::create();
  // Opened by a task that is cancelled afterwards: a read by another is not affected.
  std::unique_ptr<HttpResponseStream> stream;
  std::latch opened{1};
  auto opener = scope.launch([&] {
    stream = client.open({.url = server.url("/stall")});
    opened.count_down();
    // Keeps the opener alive after it has handed over the stream, so that the cancel hits a
    // running task and not a finished one.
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
    // Counted down just before the read, so the cancel may land shortly before it or inside it;
    // both must end as a cancellation.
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
  // Bounds the join: a read that ignored the cancel would give nullopt after 10 seconds and fail
  // the assertion, where a plain join would hang.
  auto joined = withTimeoutOrNull(10s, [&] {
    reader->join();
    return true;
  });
  ASSERT_TRUE(joined.has_value());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(isCancellation(seen));
}

TEST(HttpClientThreads, CancellingManyIdleTransfersNeverWakesAClosedOne) {
  // Each cancel races with the transfer's own teardown; under AddressSanitizer a wake-up of a
  // cleaned-up handle fails here.
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto until = std::chrono::steady_clock::now() + 3s;
  // Ends after 200 rounds or 3 seconds, whichever comes first. There is nothing to expect on the
  // result, as the cancel may also find the job already finished.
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

TEST(HttpClientConnectionThreads, LaterTransfersToTheSameOriginReuseTheConnection) {
  CountingServer server;
  HttpClient client(HttpClientConfig{});
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  EXPECT_EQ(client.open({.url = server.url("/ok")})->readAll(), "ok");
  EXPECT_EQ(server.accepted(), 1);
  // Two at once need two connections; afterwards both are kept for later transfers.
  auto first = client.open({.url = server.url("/ok")});
  auto second = client.open({.url = server.url("/ok")});
  EXPECT_EQ(first->readAll(), "ok");
  EXPECT_EQ(second->readAll(), "ok");
  first.reset();
  second.reset();
  auto third = client.open({.url = server.url("/ok")});
  auto fourth = client.open({.url = server.url("/ok")});
  EXPECT_EQ(third->readAll() + fourth->readAll(), "okok");
  EXPECT_EQ(server.accepted(), 2);
}

TEST(HttpClientConnectionThreads, ARequestAfterTheServerClosedTheIdleConnectionConnectsAgain) {
  CountingServer server;
  // The limits turn a request stuck on the dead connection into a failure instead of a hang.
  HttpClient client(HttpClientConfig{.connectTimeout = 5000ms, .requestTimeout = 10000ms});
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  server.dropConnections();
  auto again = client.execute({.url = server.url("/ok")});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "ok");
  // One connection before the drop and one after it; accepted() goes on counting the dropped one.
  EXPECT_EQ(server.accepted(), 2);
}

TEST(HttpClientConnectionThreads, AConnectionLeftMidBodyIsNeverReused) {
  CountingServer server;
  HttpClient client(HttpClientConfig{.requestTimeout = 10000ms});
  // Abandoned by its reader.
  auto stream = client.open({.url = server.url("/partial")});
  EXPECT_EQ(stream->read(), "first");
  // 995 of the 1000 declared bytes are still due on this connection. If it were reused, the next
  // reply would be taken for the rest of this body.
  stream.reset();
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  EXPECT_EQ(server.accepted(), 2);
  // Cancelled while waiting for the rest of the body.
  auto scope = Scope::create();
  std::latch started{1};
  auto job = scope.launch([&] {
    auto cancelled = client.open({.url = server.url("/partial")});
    (void)cancelled->read();
    // Signalled after "first" has been read, so the cancel arrives when the body has begun and the
    // next read has nothing to return.
    started.count_down();
    cancelled->read();
  });
  started.wait();
  job->cancel("stop");
  job->join();
  EXPECT_TRUE(job->isCancelled());
  // The cancelled transfer had picked up the idle second connection and took it down with it. This
  // request opens the third, and the one after it reuses that.
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  EXPECT_EQ(client.execute({.url = server.url("/ok")}).body, "ok");
  // The /partial ones were new connections (the idle /ok one went to the first of them).
  EXPECT_EQ(server.accepted(), 3);
}

TEST(HttpClientConnectionThreads, ClientsNeverShareAConnection) {
  CountingServer server;
  HttpClient plain(HttpClientConfig{});
  HttpClient limited(HttpClientConfig{.connectTimeout = 5000ms, .socketTimeout = 5000ms});
  HttpClient samePlain(HttpClientConfig{});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(plain.execute({.url = server.url("/ok")}).body, "ok");
    EXPECT_EQ(limited.execute({.url = server.url("/ok")}).body, "ok");
    EXPECT_EQ(samePlain.execute({.url = server.url("/ok")}).body, "ok");
  }
  // Six requests over three connections: the first round opens one per client and the second
  // reuses them. Even the two clients with equal configurations stay apart.
  EXPECT_EQ(server.accepted(), 3);
}

TEST(HttpClient, ARefusedConnectionIsAnIoError) {
  // Nothing listens on port 1 of the loopback interface.
  HttpClient client(HttpClientConfig{.connectTimeout = 2000ms, .requestTimeout = 5000ms});
  EXPECT_THROW(client.execute({.url = "http://127.0.0.1:1/"}), IoError);
}

TEST(HttpClient, ZeroOrNegativeTimeoutsAreRefused) {
  // The constructor throws, so no request is needed. No limit is expressed by leaving the field
  // unset, not by zero.
  EXPECT_THROW(HttpClient(HttpClientConfig{.requestTimeout = 0ms}), IllegalArgumentError);
  EXPECT_THROW(HttpClient(HttpClientConfig{.socketTimeout = -5ms}), IllegalArgumentError);
}

TEST(HttpClient, TheLogMasksCredentialsAndFollowsItsLevel) {
  LocalServer server;
  std::vector<std::string> lines;
  HttpClient client(HttpClientConfig{.logLevel = HttpLogLevel::HEADERS,
                                     .logSink = [&](const std::string& line) { lines.push_back(line); },
                                     .defaultHeaders = {{"Authorization", "Bearer secret-token"}}});
  // One credential comes from the defaults and one from the request, so both routes into the log
  // are covered. The server echoes both values in its body, so their absence below also shows that
  // the response body is not logged at this level.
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
  client.addPreSendHook({"Sign", [](HttpRequest& request) { request.headers.emplace_back("X-Signed", "yes"); }});
  EXPECT_THAT(linesWith(client.execute({.url = server.url("/headers")}).body, "X-Signed"),
              ElementsAre("X-Signed: yes"));
}

TEST(HttpClient, PreSendHooksRunInOrderConfigurationFirstAndNeverReplaceOneAnother) {
  LocalServer server;
  HttpClientConfig config;
  config.preSendHooks.push_back({"First", [](HttpRequest& request) { request.headers.emplace_back("X-Step", "1"); }});
  HttpClient client(config);
  client.addPreSendHook({"Second", [](HttpRequest& request) { request.headers.emplace_back("X-Step", "2"); }});
  client.addPreSendHook({"Third", [](HttpRequest& request) { request.headers.emplace_back("X-Step", "3"); }});
  // Three headers of one name arrive as three lines: a hook that appends adds to what is there,
  // and the replacement by name concerns only the default headers.
  EXPECT_THAT(linesWith(client.execute({.url = server.url("/headers")}).body, "X-Step"),
              ElementsAre("X-Step: 1", "X-Step: 2", "X-Step: 3"));
}

TEST(HttpClient, WithoutASinkTheLogGoesToStandardOutputAsHttpLines) {
  LocalServer server;
  HttpClient client(HttpClientConfig{.logLevel = HttpLogLevel::INFO});
  testing::internal::CaptureStdout();
  client.execute({.url = server.url("/headers")});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("[HTTP] REQUEST: GET "));
  EXPECT_THAT(out, HasSubstr("[HTTP] RESPONSE: 200"));
  // The arrow marks header lines, which belong to a more detailed level than INFO.
  EXPECT_THAT(out, testing::Not(HasSubstr("->")));
}

}  // namespace
}  // namespace platform::http_client_test

namespace platform::http_client_test {
namespace {

TEST(HttpClient, ReadIntoFillsTheWholeBufferAndKeepsTheRestForTheNextRead) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  auto stream = client.open({.url = server.url("/pattern"), .receiveBufferBytes = 65536});
  std::string body;
  // Odd window sizes: each read but the last is full, whatever pieces the server sent.
  for (std::size_t window : {1u, 100000u, 3u, 131072u, 99999u}) {
    std::string buffer(window, '?');
    auto count = stream->readInto(buffer.data(), window);
    // Holds only while the whole window still fits in the body, so the short last read is left to
    // the total checked below.
    if (body.size() + window <= 300000) {
      EXPECT_EQ(count, window);
    }
    body.append(buffer, 0, count);
  }
  std::string rest(10, '?');
  EXPECT_EQ(stream->readInto(rest.data(), rest.size()), 0u);
  ASSERT_EQ(body.size(), 300000u);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != patternByte(i)) {
      ADD_FAILURE() << "byte " << i << " differs";
      // Stops at the first difference, since one shifted byte could otherwise report hundreds of
      // thousands of failures.
      break;
    }
  }
}

TEST(HttpClient, RedirectsGoOnlyToHttpOrHttpsAndNeverDownFromHttps) {
  LocalServer server;
  HttpClient client(HttpClientConfig{});
  // The echoed Host line can only come from /headers, so it proves that the redirect was followed.
  EXPECT_THAT(client.execute({.url = server.url("/to-headers")}).body, HasSubstr("Host: "));
  try {
    client.execute({.url = server.url("/to-ftp")});
    ADD_FAILURE() << "a redirect to ftp was followed";
  } catch (const HttpRedirectError& e) {
    EXPECT_THAT(e.what(), HasSubstr("ftp"));
  }

  // The rule is called directly here because the local server speaks plain http and cannot start
  // from an https URL.
  EXPECT_EQ(refusedRedirect("http://a.example/x", "https://b.example/y"), std::nullopt);
  EXPECT_EQ(refusedRedirect("https://a.example/x", "/relative"), std::nullopt);
  // A location without a scheme takes that of the current URL, so this one stays on https although
  // the host changes.
  EXPECT_EQ(refusedRedirect("https://a.example/x", "//b.example/y"), std::nullopt);
  EXPECT_NE(refusedRedirect("https://a.example/x", "http://a.example/y"), std::nullopt);
  EXPECT_NE(refusedRedirect("https://a.example/x", "HTTP://a.example/y"), std::nullopt);
  EXPECT_NE(refusedRedirect("http://a.example/x", "ftp://a.example/y"), std::nullopt);
  EXPECT_NE(refusedRedirect("http://a.example/x", "file:///etc/passwd"), std::nullopt);
}

}  // namespace
}  // namespace platform::http_client_test
