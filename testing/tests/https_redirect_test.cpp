// A redirect from https down to http, on live clients over the TLS stand-in: refused with a
// clear error, and nothing of any body reaches the caller.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"
#include "shared/lumar/downloads/http_download_service.hpp"
#include "testing/loopback/loopback_server.hpp"

namespace vorla::localservices::https_redirect_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

// Two live servers and a client that trusts only what the fixture gives it. The tests then look at
// the request logs on both sides: the secure server must have been asked, and the plain one must
// never see the second hop.
class HttpsRedirectTest : public testing::Test {
 protected:
  HttpsRedirectTest() {
    // The plain server holds what the redirect points to; the secure one only redirects.
    plain_.route("GET", "/file", [](const LoggedRequest&) { return Reply{200, "PLAIN-BODY", "text/plain"}; });
    // The plain origin is read when a request comes in, so the handler reaches back into the
    // fixture through `this`. The 302 has a body of its own, which lets a test tell apart a leaked
    // redirect body and a followed redirect.
    secure_.route("GET", "/file", [this](const LoggedRequest&) {
      return Reply{302, "REDIRECT-BODY", "text/plain", {{"Location", plain_.origin() + "/file"}}};
    });
    // Same-scheme redirects are followed, so the refusal below is about the scheme only.
    secure_.route("GET", "/same", [](const LoggedRequest&) {
      return Reply{302, "", "text/plain", {{"Location", "/target"}}};
    });
    secure_.route("GET", "/target", [](const LoggedRequest&) { return Reply{200, "SECURE-BODY", "text/plain"}; });
  }

  std::string url(const std::string& path) const { return secure_.origin() + path; }

  LoopbackServer plain_;
  // Declared after plain_, so it is destroyed first, while the server its handler asks for an
  // origin still exists.
  LoopbackServer secure_{LoopbackServer::Transport::Tls};
  // The initializer reads the certificate from secure_, so this member has to stay below it.
  std::shared_ptr<platform::HttpClient> client_ = std::make_shared<platform::HttpClient>(
      platform::HttpClientConfig{.testTrustAnchorPem = secure_.certificatePem()});
};

TEST_F(HttpsRedirectTest, TheClientRefusesARedirectToHttpAndHandsOverNoBody) {
  // The Location here is only a path, which resolves against the https origin. This passing first
  // shows that the certificate is accepted and redirects work, so a later exception is not a
  // connection problem.
  EXPECT_EQ(client_->execute({.url = url("/same")}).body, "SECURE-BODY");

  // Reading a whole body and opening a stream are separate calls on the client, so the refusal is
  // checked on both.
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed);
    // Declared outside the try block so that it can still be checked after the exception.
    std::string received;
    try {
      if (streamed) {
        auto stream = client_->open({.url = url("/file")});
        received = stream->readAll();
      } else {
        received = client_->execute({.url = url("/file")}).body;
      }
      ADD_FAILURE() << "followed the redirect";
    } catch (const platform::HttpRedirectError& e) {
      EXPECT_THAT(e.what(), HasSubstr("http"));
    }
    EXPECT_EQ(received, "");
  }
  // One request for each pass of the loop: the client does not try a refused redirect again by
  // itself.
  EXPECT_EQ(secure_.requests("/file").size(), 2u);
  EXPECT_TRUE(plain_.requests("/file").empty());
}

TEST_F(HttpsRedirectTest, TheDownloaderRefusesARedirectToHttpAndWritesNothing) {
  const fs::path root = fs::temp_directory_path() / ("https-redirect-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const std::string target = (root / "m.bin").string();
  lumar::HttpDownloadService downloader(client_, lumar::DownloadConfiguration(1, 100, 64, 100),
                                        std::make_shared<lumar::AppleDownloadSink>());
  // The probe is retried on the job's clock; the refusal ends each attempt the same way.
  auto clock = std::make_shared<platform::VirtualClock>();
  // The scope runs on the virtual clock, so waits between attempts cost no real time.
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  auto download = scope.async([&] {
    platform::collect(downloader.download(url("/file"), target, 10), [](const lumar::DownloadProgress&) {});
  });
  // This limit is in real time, since virtual time moves only when the loop advances it.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!download.isCompleted() && std::chrono::steady_clock::now() < until) {
    // Time is advanced only once a timer is pending; otherwise the loop goes round and checks for
    // completion again.
    if (clock->awaitPendingTimers(1, 200ms)) clock->advanceBy(1s);
  }
  // Read before the cancel below, because a cancelled job would count as completed too.
  const bool completed = download.isCompleted();
  // ASSERT_TRUE returns from the test on failure, and the job uses locals by reference, so it has
  // to be ended first.
  if (!completed) scope.job()->cancelAndJoin();
  ASSERT_TRUE(completed);
  try {
    download.await();
    ADD_FAILURE() << "the download succeeded";
  } catch (const platform::HttpRedirectError& e) {
    EXPECT_THAT(e.what(), HasSubstr("http"));
  }
  // The number of attempts is left open here, because the probe is retried.
  EXPECT_FALSE(secure_.requests("/file").empty());
  EXPECT_TRUE(plain_.requests("/file").empty());
  EXPECT_FALSE(fs::exists(target));
  // An empty side file is tolerated, one with bytes in it is not. The exists check comes first
  // because file_size throws for a missing path.
  for (const auto& suffix : {".part", ".part.meta", ".part.ranges.meta"}) {
    EXPECT_FALSE(fs::exists(target + suffix) && fs::file_size(target + suffix) > 0) << suffix;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vorla::localservices::https_redirect_test
