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
#include "platform/qt/image_formats.hpp"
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

// The format `data` holds as its content says, none when no reader knows it. A format the start
// still holds back brings them all back.
std::optional<QByteArray> contentFormat(QByteArray& data) {
  return platform::readWithEveryImageFormat([&]() -> std::optional<QByteArray> {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QByteArray format = reader.format();
    if (format.isEmpty()) return std::nullopt;
    return format;
  });
}

}  // namespace

std::optional<QImage> decodeRasterImage(const std::string& bytes) {
  static const QList<QByteArray> raster{"png", "jpeg", "jpg", "gif", "webp", "bmp", "ico"};
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const auto format = contentFormat(data);
  if (!format || !raster.contains(*format)) return std::nullopt;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, *format);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

ConnectorLogoStore::ConnectorLogoStore(ConnectorLogoStoreOptions options)
    : state_(std::make_shared<State>()),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor,
                                     options.dispatcher ? options.dispatcher : platform::Dispatchers::io())) {
  state_->folder = options.cacheFolder ? *options.cacheFolder : platform::applicationCacheHome() / "ConnectorLogos";
  if (!options.http) options.http = defaultClient();
  if (!options.decoder) options.decoder = std::make_shared<ConnectorSVGDecoder>();
  state_->options = std::move(options);
}

ConnectorLogoStore::~ConnectorLogoStore() {
  scope_.cancel("The logo store was closed");
  // Dropped by one of its own loads, the store cannot wait for that load; the loads keep their
  // state alive themselves.
  for (auto current = platform::currentJob(); current; current = current->parent()) {
    if (current == scope_.job()) return;
  }
  scope_.job()->joinNonCancellable();
}

ConnectorLogoStore& ConnectorLogoStore::shared() {
  // Never destroyed: loads may still run on the pool at exit.
  static auto* store = new ConnectorLogoStore();
  return *store;
}

std::filesystem::path ConnectorLogoStore::State::diskCacheFile(const std::string& key) const {
  const auto digest = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
  return folder / digest.toHex().toStdString();
}

std::optional<QImage> ConnectorLogoStore::loadImage(const std::optional<std::string>& url, bool dark) {
  auto key = normalizedURL(url, dark, state_->options.hosts);
  if (!key) return std::nullopt;
  return loadNormalized(*key);
}

std::optional<QImage> ConnectorLogoStore::State::cached(const std::string& key) {
  auto found = memory.find(key);
  if (found == memory.end()) return std::nullopt;
  recent.splice(recent.begin(), recent, found->second);
  return found->second->second;
}

void ConnectorLogoStore::State::remember(const std::string& key, const QImage& image) {
  recent.emplace_front(key, image);
  memory[key] = recent.begin();
  while (recent.size() > kMemoryLimit) {
    memory.erase(recent.back().first);
    recent.pop_back();
  }
}

std::optional<QImage> ConnectorLogoStore::loadNormalized(const std::string& key) {
  platform::Deferred<std::optional<QImage>> load;
  {
    std::lock_guard lock(state_->mutex);
    if (auto image = state_->cached(key)) return image;
    auto running = state_->inFlight.find(key);
    // A load whose body ran has left the map before completing (it finishes under the lock),
    // so a completed entry is one the pool refused to run: it is replaced, never joined.
    if (running != state_->inFlight.end() && !running->second.isCompleted()) {
      load = running->second;
    } else {
      if (running != state_->inFlight.end()) state_->inFlight.erase(running);
      load = scope_.async([state = state_, owner = std::weak_ptr(scope_.job()), key]() -> std::optional<QImage> {
        std::optional<QImage> image;
        try {
          image = fetchImage(state, owner, key);
        } catch (...) {
          std::lock_guard lock(state->mutex);
          state->inFlight.erase(key);
          throw;
        }
        std::lock_guard lock(state->mutex);
        state->inFlight.erase(key);
        if (image) state->remember(key, *image);
        return image;
      });
      // Refused at once: nothing to keep for later callers.
      if (!load.isCompleted()) state_->inFlight.emplace(key, load);
    }
  }
  // A load ended by the store's closing (or refused by the pool) counts as none for its waiters.
  try {
    return load.await();
  } catch (const platform::CancellationError&) {
    platform::ensureActive();
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QImage> ConnectorLogoStore::fetchImage(const std::shared_ptr<State>& state,
                                                     const std::weak_ptr<platform::Job>& owner, const std::string& key) {
  const auto file = state->diskCacheFile(key);
  if (auto bytes = readWholeFile(file)) {
    if (auto image = decodeRasterImage(*bytes)) return image;
  }
  auto data = state->downloadLogo(key);
  if (!data) return std::nullopt;
  auto image = decodeRasterImage(*data);
  if (!image) return std::nullopt;
  // Kept in the store's scope, so the load returns without waiting for the disk.
  if (auto job = owner.lock()) platform::Scope(job).launch([file, bytes = std::move(*data)] { writeCachedData(file, bytes); });
  return image;
}

void ConnectorLogoStore::writeCachedData(const std::filesystem::path& file, const std::string& data) {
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

std::optional<std::string> ConnectorLogoStore::State::downloadLogo(const std::string& key) {
  auto body = noneOnFailure([&]() -> std::optional<std::pair<std::string, std::string>> {
    platform::HttpRequest request;
    request.url = key;
    auto stream = options.http->open(std::move(request));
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
  if (body->second == "image/svg+xml") return options.decoder->queuedPNG(body->first);
  return std::move(body->first);
}

}  // namespace vorla::app
