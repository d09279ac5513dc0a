#include "app/connectors/connector_logo_store.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/connectors/tests/svg_samples.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "testing/loopback/loopback_server.hpp"

namespace vorla::app::connector_logo_store_test {
namespace {

using localservices::LoopbackServer;
using localservices::Reply;

std::string pngBytes(int side = 8) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A PNG padded to exactly `size` bytes (data after IEND is ignored by decoders).
std::string pngOfSize(std::size_t size) {
  auto png = pngBytes();
  png.resize(size, '\0');
  return png;
}

std::string sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  char hex[2 * SHA256_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

class ConnectorLogoStoreTest : public ::testing::Test {
 protected:
  ConnectorLogoStoreTest()
      : ca_(localservices::makeCertificate(nullptr, true, "Logo Test CA")),
        server_(std::make_unique<LoopbackServer>(
            LoopbackServer::Transport::Tls,
            localservices::LoopbackOptions{.certificate = localservices::makeCertificate(
                                               &ca_, false, "logos.test", "DNS:logos.test,DNS:assets.test")})) {
    folder_ = std::filesystem::temp_directory_path() /
              ("logo-store-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    port_ = server_->port();
  }
  ~ConnectorLogoStoreTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::unique_ptr<ConnectorLogoStore> makeStore(std::shared_ptr<platform::Dispatcher> dispatcher = nullptr) {
    platform::HttpClientConfig config;
    config.socketTimeout = std::chrono::seconds(60);
    config.testTrustAnchorPem = ca_.certPem();
    const auto port = std::to_string(port_);
    config.testConnectTo = {"logos.test:443:127.0.0.1:" + port, "assets.test:443:127.0.0.1:" + port};
    return std::make_unique<ConnectorLogoStore>(ConnectorLogoStoreOptions{
        .hosts = {.logoServiceHost = "logos.test", .assetHost = "assets.test"},
        .cacheFolder = folder_,
        .http = std::make_shared<platform::HttpClient>(std::move(config)),
        .decoder = std::make_shared<ConnectorSVGDecoder>(VORLA_SVG_RASTER),
        .dispatcher = std::move(dispatcher)});
  }

  void serve(const std::string& path, Reply reply) {
    server_->route("GET", path, [reply](const localservices::LoggedRequest&) { return reply; });
  }

  localservices::KeyCert ca_;
  std::unique_ptr<LoopbackServer> server_;
  std::filesystem::path folder_;
  int port_ = 0;
};

// Its tests that race threads (run under ThreadSanitizer too).
using ConnectorLogoStoreThreads = ConnectorLogoStoreTest;

TEST_F(ConnectorLogoStoreThreads, ConcurrentLoadsMakeOneRequestAndOneFileNamedByTheDigest) {
  serve("/logo.png", Reply{.status = 200, .body = pngBytes(), .contentType = "image/png"});
  server_->rearm();
  auto store = makeStore();
  const std::string url = "https://logos.test/logo.png";
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  std::vector<platform::Deferred<std::optional<QImage>>> loads;
  for (int i = 0; i < 10; ++i) loads.push_back(scope.async([&] { return store->loadImage(url, false); }));
  for (auto& load : loads) EXPECT_TRUE(load.await());
  EXPECT_EQ(server_->requests("/logo.png").size(), 1u);
  const auto file = folder_ / sha256Hex(url);
  EXPECT_EQ(store->diskCacheFile(url), file);
  store->awaitIdle();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
  // A memory hit asks nothing.
  EXPECT_TRUE(store->loadImage(url, false));
  EXPECT_EQ(server_->requests("/logo.png").size(), 1u);
}

TEST_F(ConnectorLogoStoreTest, StatusAndSizeRules) {
  struct Case {
    std::string path;
    Reply reply;
    bool image;
  } cases[] = {
      {"/404.png", Reply{.status = 404, .body = pngBytes(), .contentType = "image/png"}, false},
      {"/500.png", Reply{.status = 500, .body = pngBytes(), .contentType = "image/png"}, false},
      {"/204.png", Reply{.status = 204, .body = "", .contentType = "image/png"}, false},
      {"/big.png", Reply{.status = 200, .body = pngOfSize(512001), .contentType = "image/png"}, false},
      {"/limit.png", Reply{.status = 200, .body = pngOfSize(512000), .contentType = "image/png"}, true},
      {"/junk.png", Reply{.status = 200, .body = "not an image", .contentType = "image/png"}, false},
      // An SVG not labelled as one is never drawn inside the application.
      {"/plain.svg", Reply{.status = 200, .body = testing::squareSvg(), .contentType = "text/plain"}, false},
  };
  auto store = makeStore();
  for (const auto& c : cases) {
    serve(c.path, c.reply);
    EXPECT_EQ(store->loadImage("https://assets.test" + c.path, false).has_value(), c.image) << c.path;
  }
}

TEST_F(ConnectorLogoStoreTest, FailureIsRetriedAtTheNextLoad) {
  serve("/later.png", Reply{.status = 500});
  auto store = makeStore();
  EXPECT_FALSE(store->loadImage("https://assets.test/later.png", false));
  serve("/later.png", Reply{.status = 200, .body = pngBytes(), .contentType = "image/png"});
  EXPECT_TRUE(store->loadImage("https://assets.test/later.png", false));
  EXPECT_EQ(server_->requests("/later.png").size(), 2u);
}

// A pool that refuses its first task (as one shutting down does), then runs tasks on the IO pool.
class RefusingOnce final : public platform::Dispatcher {
 public:
  void dispatch(Task task) override {
    if (!refused_.exchange(true)) throw platform::IllegalStateError("The pool is shutting down");
    platform::Dispatchers::io()->dispatch(std::move(task));
  }

 private:
  std::atomic<bool> refused_{false};
};

// The refused load is not remembered: the next caller loads again instead of joining it.
TEST_F(ConnectorLogoStoreTest, LoadThePoolRefusedIsNotJoinedByTheNextCaller) {
  serve("/refused.png", Reply{.status = 200, .body = pngBytes(), .contentType = "image/png"});
  auto store = makeStore(std::make_shared<RefusingOnce>());
  EXPECT_FALSE(store->loadImage("https://assets.test/refused.png", false));
  EXPECT_TRUE(store->loadImage("https://assets.test/refused.png", false));
  EXPECT_EQ(server_->requests("/refused.png").size(), 1u);
}

TEST_F(ConnectorLogoStoreTest, RedirectToPlainHttpGivesNone) {
  serve("/moved.png", Reply{.status = 302, .body = "", .contentType = "text/plain",
                            .headers = {{"Location", "http://127.0.0.1:1/logo.png"}}});
  auto store = makeStore();
  EXPECT_FALSE(store->loadImage("https://assets.test/moved.png", false));
}

TEST_F(ConnectorLogoStoreTest, SvgIsStoredAsPngAndReadFromDiskWithoutTheServer) {
  serve("/logo.svg", Reply{.status = 200, .body = testing::squareSvg(), .contentType = " image/svg+xml ; charset=utf-8"});
  const std::string url = "https://logos.test/logo.svg";
  {
    auto store = makeStore();
    auto image = store->loadImage(url, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(192, 192));
    store->awaitIdle();
  ASSERT_TRUE(std::filesystem::exists(store->diskCacheFile(url)));
  }
  std::ifstream in(folder_ / sha256Hex(url), std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  server_.reset();
  auto again = makeStore();
  auto image = again->loadImage(url, false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(192, 192));
}

TEST_F(ConnectorLogoStoreTest, CorruptCacheFileIsDownloadedAgainAndReplaced) {
  serve("/logo.png", Reply{.status = 200, .body = pngBytes(), .contentType = "image/png"});
  const std::string url = "https://assets.test/logo.png";
  std::filesystem::create_directories(folder_);
  { std::ofstream(folder_ / sha256Hex(url)) << "corrupt"; }
  auto store = makeStore();
  EXPECT_TRUE(store->loadImage(url, false));
  EXPECT_EQ(server_->requests("/logo.png").size(), 1u);
  const auto file = folder_ / sha256Hex(url);
  store->awaitIdle();
  std::ifstream in(file, std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored, pngBytes());
}

TEST_F(ConnectorLogoStoreThreads, CancelledWaiterLeavesTheLoadToFinishAndCache) {
  const auto png = pngBytes();
  server_->route("GET", "/slow.png", [this, png](const localservices::LoggedRequest&) {
    server_->hold();
    return Reply{.status = 200, .body = png, .contentType = "image/png"};
  });
  auto store = makeStore();
  const std::string url = "https://logos.test/slow.png";
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  auto waiter = scope.async([&] { return store->loadImage(url, false); });
  ASSERT_TRUE(server_->waitHeld(1));
  waiter.cancel();
  waiter.job()->join();
  server_->release();
  store->awaitIdle();
  ASSERT_TRUE(std::filesystem::exists(store->diskCacheFile(url)));
  EXPECT_TRUE(store->loadImage(url, false));
  EXPECT_EQ(server_->requests("/slow.png").size(), 1u);
}

TEST_F(ConnectorLogoStoreTest, MemoryKeepsTheMostRecent128) {
  serve("/n.png", Reply{.status = 200, .body = pngBytes(), .contentType = "image/png"});
  auto store = makeStore();
  auto url = [](int i) { return "https://assets.test/n.png?i=" + std::to_string(i); };
  for (int i = 0; i <= 128; ++i) ASSERT_TRUE(store->loadImage(url(i), false)) << i;
  store->awaitIdle();
  std::filesystem::remove_all(folder_);
  server_->clearLog();
  // 1..128 are still in memory; 0 was dropped and comes from the server again.
  for (int i = 1; i <= 128; ++i) ASSERT_TRUE(store->loadImage(url(i), false));
  EXPECT_TRUE(server_->requests("/n.png").empty());
  EXPECT_TRUE(store->loadImage(url(0), false));
  EXPECT_EQ(server_->requests("/n.png").size(), 1u);
}

}  // namespace
}  // namespace vorla::app::connector_logo_store_test
