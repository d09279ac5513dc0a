#include "app/connectors/connector_logo_store.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/async/dispatcher.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::app {
namespace {

std::shared_ptr<platform::HttpClient> defaultClient() {
  platform::HttpClientConfig config;
  config.socketTimeout = std::chrono::milliseconds(ConnectorLogoStore::kSilenceLimit);
  return std::make_shared<platform::HttpClient>(std::move(config));
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// Runs `fn`; an ordinary failure gives none, cancellation goes on.
template <class F>
auto noneOnFailure(F fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<QImage> decodeRasterImage(const std::string& bytes) {
  static const QList<QByteArray> raster{"png", "jpeg", "jpg", "gif", "webp", "bmp", "ico"};
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  if (!raster.contains(reader.format())) return std::nullopt;
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

ConnectorLogoStore::ConnectorLogoStore(ConnectorLogoStoreOptions options)
    : options_(std::move(options)),
      folder_(options_.cacheFolder ? *options_.cacheFolder : platform::applicationCacheHome() / "ConnectorLogos"),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io())) {
  if (!options_.http) options_.http = defaultClient();
  if (!options_.decoder) options_.decoder = std::make_shared<ConnectorSVGDecoder>();
}

ConnectorLogoStore::~ConnectorLogoStore() {
  scope_.cancel("The logo store was closed");
  scope_.join();
}

ConnectorLogoStore& ConnectorLogoStore::shared() {
  // Never destroyed: loads may still run on the pool at exit.
  static auto* store = new ConnectorLogoStore();
  return *store;
}

std::filesystem::path ConnectorLogoStore::diskCacheFile(const std::string& key) const {
  const auto digest = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
  return folder_ / digest.toHex().toStdString();
}

std::optional<QImage> ConnectorLogoStore::loadImage(const std::optional<std::string>& url, bool dark) {
  auto key = normalizedURL(url, dark, options_.hosts);
  if (!key) return std::nullopt;
  return loadNormalized(*key);
}

std::optional<QImage> ConnectorLogoStore::cached(const std::string& key) {
  auto found = memory_.find(key);
  if (found == memory_.end()) return std::nullopt;
  recent_.splice(recent_.begin(), recent_, found->second);
  return found->second->second;
}

std::optional<QImage> ConnectorLogoStore::loadNormalized(const std::string& key) {
  platform::Deferred<std::optional<QImage>> load;
  {
    std::lock_guard lock(mutex_);
    if (auto image = cached(key)) return image;
    auto running = inFlight_.find(key);
    if (running != inFlight_.end()) {
      load = running->second;
    } else {
      // The body finishes by taking the lock, so it cannot leave the map before it is entered.
      load = scope_.async([this, key]() -> std::optional<QImage> {
        std::optional<QImage> image;
        try {
          image = fetchImage(key);
        } catch (...) {
          std::lock_guard lock(mutex_);
          inFlight_.erase(key);
          throw;
        }
        std::lock_guard lock(mutex_);
        inFlight_.erase(key);
        if (image) {
          recent_.emplace_front(key, *image);
          memory_[key] = recent_.begin();
          while (recent_.size() > kMemoryLimit) {
            memory_.erase(recent_.back().first);
            recent_.pop_back();
          }
        }
        return image;
      });
      inFlight_.emplace(key, load);
    }
  }
  // A load ended by the store's closing counts as none for its waiters.
  try {
    return load.await();
  } catch (const platform::CancellationError&) {
    platform::ensureActive();
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QImage> ConnectorLogoStore::fetchImage(const std::string& key) {
  const auto file = diskCacheFile(key);
  if (auto bytes = readWholeFile(file)) {
    if (auto image = decodeRasterImage(*bytes)) return image;
  }
  auto data = downloadLogo(key);
  if (!data) return std::nullopt;
  auto image = decodeRasterImage(*data);
  if (!image) return std::nullopt;
  scope_.launch([this, file, bytes = std::move(*data)]() mutable { writeCachedData(file, std::move(bytes)); });
  return image;
}

void ConnectorLogoStore::writeCachedData(std::filesystem::path file, std::string data) {
  try {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    platform::writeFileAtomically(file, data);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    // The cache is an optimisation: a logo that cannot be kept is fetched again next time.
  }
}

std::optional<std::string> ConnectorLogoStore::downloadLogo(const std::string& key) {
  auto body = noneOnFailure([&]() -> std::optional<std::pair<std::string, std::string>> {
    platform::HttpRequest request;
    request.url = key;
    auto stream = options_.http->open(std::move(request));
    if (stream->status() != 200) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    // One byte past the limit is enough to refuse; dropping the stream aborts the rest.
    for (;;) {
      const std::size_t budget = std::min(sizeof buffer, kMaxBodyBytes + 1 - bytes.size());
      const std::size_t got = stream->readInto(buffer, budget);
      if (got == 0) break;
      bytes.append(buffer, got);
      if (bytes.size() > kMaxBodyBytes) return std::nullopt;
    }
    std::string type;
    for (const auto& [name, value] : stream->headers()) {
      if (platform::sameHeaderName(name, "Content-Type")) {
        type = platform::trim(value.substr(0, value.find(';')));
        break;
      }
    }
    return std::make_pair(std::move(bytes), std::move(type));
  });
  if (!body) return std::nullopt;
  if (body->second == "image/svg+xml") return options_.decoder->queuedPNG(body->first);
  return std::move(body->first);
}

}  // namespace vorla::app
