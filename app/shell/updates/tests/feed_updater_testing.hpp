#pragma once
// What the feed updater's tests share: a window that records what it is asked to show, and the
// options of an updater running this program's build (the release the update feed's stand-in
// serves first) against the stand-in.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/updates/feed_updater.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "testing/updates/updates_stand_in.hpp"

namespace vorla::app::updates::testing {

struct RecordingWindow final : UpdateWindow {
  std::vector<UpdateWindowContent> shown;
  std::function<void()> closed;
  void show(const UpdateWindowContent& content, std::function<void()> whenClosed) override {
    shown.push_back(content);
    closed = std::move(whenClosed);
  }
};

// The running build, as the stand-in serves it, over `configuration`: the real crypto box; HTTP that trusts only the
// certificate authority `caPem` (the stand-in's), 20 seconds a request; checks on the I/O pool.
inline FeedUpdaterOptions standInFeedOptions(FeedConfiguration configuration, const std::string& caPem,
                                             std::shared_ptr<platform::TimerClock> clock,
                                             std::shared_ptr<platform::MainDispatcher> main,
                                             std::shared_ptr<UpdateWindow> window) {
  FeedUpdaterOptions options;
  options.configuration = std::move(configuration);
  const localservices::FeedRelease running = localservices::UpdatesStandIn::runningBuild();
  options.currentBuild = running.build;
  options.currentVersion = running.version;
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  options.crypto = crypto;
  platform::HttpClientConfig http;
  http.testTrustAnchorPem = caPem;
  http.requestTimeout = std::chrono::seconds(20);
  options.http = std::make_shared<platform::HttpClient>(http);
  options.clock = std::move(clock);
  options.main = std::move(main);
  options.worker = platform::Dispatchers::io();
  options.window = std::move(window);
  return options;
}

}  // namespace vorla::app::updates::testing
