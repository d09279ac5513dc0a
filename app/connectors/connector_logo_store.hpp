#pragma once
// Connector and app logos, loaded once and then read from memory or disk: a memory cache of
// the 128 most recently used images, one running load per address (later callers join it),
// a disk cache of the bytes under the user's cache folder, and bounded downloads. A load runs
// in the store's own scope on the IO pool and caches its image itself, so a caller that gives
// up never cancels or loses it. Failures are never remembered: the next load tries again.
// Thread-safe; every call blocks its caller (never the main thread).

#include <QImage>

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/connectors/connector_logo_url.hpp"
#include "app/connectors/connector_svg_decoder.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"

namespace vorla::app {

struct ConnectorLogoStoreOptions {
  ConnectorLogoHosts hosts;
  // The disk cache; unset: "ConnectorLogos" in the application's cache home.
  std::optional<std::filesystem::path> cacheFolder;
  // Unset: a client of our own whose downloads end after 60 s of silence.
  std::shared_ptr<platform::HttpClient> http;
  // Unset: the raster program beside the executable.
  std::shared_ptr<ConnectorSVGDecoder> decoder;
  // Where loads run; unset: the IO pool.
  std::shared_ptr<platform::Dispatcher> dispatcher;
};

class ConnectorLogoStore {
 public:
  static constexpr std::size_t kMemoryLimit = 128;
  static constexpr std::size_t kMaxBodyBytes = 512000;
  static constexpr std::chrono::seconds kSilenceLimit{60};

  explicit ConnectorLogoStore(ConnectorLogoStoreOptions options = {});
  // Cancels the loads still running and waits for them (unless it runs inside one of them:
  // the loads hold what they use themselves, so none outlives its data).
  ~ConnectorLogoStore();
  ConnectorLogoStore(const ConnectorLogoStore&) = delete;
  ConnectorLogoStore& operator=(const ConnectorLogoStore&) = delete;

  // The logo of `url` in the given appearance, or none for a refused address or a failed load.
  // Cancellation of the caller ends only its wait.
  std::optional<QImage> loadImage(const std::optional<std::string>& url, bool dark);
  // The same for an address already normalised.
  std::optional<QImage> loadNormalized(const std::string& key);

  // The cache file of a normalised address: the SHA-256 of its text in lower-case hex.
  std::filesystem::path diskCacheFile(const std::string& key) const { return state_->diskCacheFile(key); }
  // Waits until the loads and cache writes started so far have ended.
  void awaitIdle() { scope_.join(); }
  const ConnectorLogoHosts& hosts() const { return state_->options.hosts; }

  // The process's store, made on first use with the default options.
  static ConnectorLogoStore& shared();

 private:
  // Everything a load touches; each load holds it, never the store itself.
  struct State {
    ConnectorLogoStoreOptions options;
    std::filesystem::path folder;
    std::mutex mutex;
    std::list<std::pair<std::string, QImage>> recent;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> memory;
    std::unordered_map<std::string, platform::Deferred<std::optional<QImage>>> inFlight;

    std::filesystem::path diskCacheFile(const std::string& key) const;
    std::optional<QImage> cached(const std::string& key);
    void remember(const std::string& key, const QImage& image);
    std::optional<std::string> downloadLogo(const std::string& key);
  };

  static std::optional<QImage> fetchImage(const std::shared_ptr<State>& state,
                                          const std::weak_ptr<platform::Job>& owner, const std::string& key);
  static void writeCachedData(const std::filesystem::path& file, const std::string& data);

  std::shared_ptr<State> state_;
  platform::Scope scope_;
};

// Decodes raster image bytes (PNG, JPEG, GIF, WebP, BMP, ICO); anything else, SVG included,
// gives none.
std::optional<QImage> decodeRasterImage(const std::string& bytes);

}  // namespace vorla::app
