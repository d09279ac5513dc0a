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
};

class ConnectorLogoStore {
 public:
  static constexpr std::size_t kMemoryLimit = 128;
  static constexpr std::size_t kMaxBodyBytes = 512000;
  static constexpr std::chrono::seconds kSilenceLimit{60};

  explicit ConnectorLogoStore(ConnectorLogoStoreOptions options = {});
  // Cancels the loads still running and waits for them.
  ~ConnectorLogoStore();
  ConnectorLogoStore(const ConnectorLogoStore&) = delete;
  ConnectorLogoStore& operator=(const ConnectorLogoStore&) = delete;

  // The logo of `url` in the given appearance, or none for a refused address or a failed load.
  // Cancellation of the caller ends only its wait.
  std::optional<QImage> loadImage(const std::optional<std::string>& url, bool dark);
  // The same for an address already normalised.
  std::optional<QImage> loadNormalized(const std::string& key);

  // The cache file of a normalised address: the SHA-256 of its text in lower-case hex.
  std::filesystem::path diskCacheFile(const std::string& key) const;
  // Waits until the loads and cache writes started so far have ended.
  void awaitIdle() { scope_.join(); }
  const ConnectorLogoHosts& hosts() const { return options_.hosts; }

  // The process's store, made on first use with the default options.
  static ConnectorLogoStore& shared();

 private:
  std::optional<QImage> cached(const std::string& key);
  std::optional<QImage> fetchImage(const std::string& key);
  std::optional<std::string> downloadLogo(const std::string& key);
  void writeCachedData(std::filesystem::path file, std::string data);

  ConnectorLogoStoreOptions options_;
  std::filesystem::path folder_;
  platform::Scope scope_;
  std::mutex mutex_;
  std::list<std::pair<std::string, QImage>> recent_;  // most recent first
  std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> memory_;
  std::unordered_map<std::string, platform::Deferred<std::optional<QImage>>> inFlight_;
};

// Decodes raster image bytes (PNG, JPEG, GIF, WebP, BMP, ICO); anything else, SVG included,
// gives none.
std::optional<QImage> decodeRasterImage(const std::string& bytes);

}  // namespace vorla::app
