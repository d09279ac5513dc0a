/*
 * Serves connector logos to QML images asynchronously. ConnectorLogos::source turns an address
 * into an image URL carrying an encoded key; the engine hands that key to the provider, which
 * decodes it and starts a LogoResponse that loads from the store in the provider's scope.
 * Destruction cancels and then joins the jobs, so that none outlives the objects it refers to.
 */
#include "app/connectors/connector_logo_provider.hpp"

#include <QImage>
#include <QUrl>

#include "platform/async/dispatcher.hpp"

namespace vorla::app {
namespace {

constexpr auto kProviderName = "connectorlogo";

class LogoResponse : public QQuickImageResponse {
 public:
  LogoResponse(const platform::Scope& scope, ConnectorLogoStore& store, std::string key, QSize requestedSize) {
    // The job uses `this` and the store by reference, which is why the destructor has to join it.
    job_ = scope.launch([this, &store, key = std::move(key), requestedSize] {
      auto image = store.loadNormalized(key);
      // A requested size with a side of zero or less leaves the image unscaled. Otherwise it fits
      // inside the size: 100x50 requested as 40x40 becomes 40x20.
      if (image && requestedSize.isValid() && !requestedSize.isEmpty()) {
        image = image->scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
      std::lock_guard lock(mutex_);
      if (image) image_ = *image;
      failed_ = !image;
    });
    // Qt deletes a response, cancelled or not, only once it has said it finished: a response
    // that stays silent is kept for ever, with the provider and the store behind it. So
    // every ending says so, a cancel before the load even started included, except the one
    // this object's own destruction causes.
    job_->invokeOnCompletion([this] {
      {
        // Covers a job cancelled before its body ran, which set neither field. This lock is
        // released before the signal, because a directly connected slot may call textureFactory or
        // errorString, which take it too.
        std::lock_guard lock(mutex_);
        if (image_.isNull()) failed_ = true;
      }
      // Held across the signal, so that destruction waits for a signal under way.
      std::lock_guard lock(finishing_);
      if (!destroying_) Q_EMIT finished();
    });
  }
  ~LogoResponse() override {
    {
      // The flag must be set before the cancel below, whose completion would otherwise emit from
      // an object being destroyed.
      std::lock_guard lock(finishing_);
      destroying_ = true;
    }
    job_->cancel();
    job_->joinNonCancellable();
  }

  QQuickTextureFactory* textureFactory() const override {
    std::lock_guard lock(mutex_);
    return QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override {
    std::lock_guard lock(mutex_);
    return failed_ ? QStringLiteral("No logo") : QString();
  }
  void cancel() override { job_->cancel(); }

 private:
  mutable std::mutex mutex_;
  QImage image_;
  bool failed_ = false;
  std::mutex finishing_;
  bool destroying_ = false;
  std::shared_ptr<platform::Job> job_;
};

}  // namespace

ConnectorLogoImageProvider::ConnectorLogoImageProvider(std::shared_ptr<ConnectorLogoStore> store)
    : store_(std::move(store)),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io())) {}

// Joining here, before the members are destroyed, keeps `store_` alive until the last load has
// ended.
ConnectorLogoImageProvider::~ConnectorLogoImageProvider() {
  scope_.cancel();
  scope_.join();
}

ConnectorLogoStore& ConnectorLogoImageProvider::store() const {
  return store_ ? *store_ : ConnectorLogoStore::shared();
}

QQuickImageResponse* ConnectorLogoImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  return new LogoResponse(scope_, store(), QUrl::fromPercentEncoding(id.toUtf8()).toStdString(), requestedSize);
}

// The engine takes ownership of the provider.
void installConnectorLogos(QQmlEngine& engine, std::shared_ptr<ConnectorLogoStore> store) {
  engine.addImageProvider(kProviderName, new ConnectorLogoImageProvider(std::move(store)));
}

ConnectorLogos::ConnectorLogos(ConnectorLogoImageProvider* provider, QObject* parent)
    : QObject(parent), provider_(provider) {}

ConnectorLogos* ConnectorLogos::create(QQmlEngine* engine, QJSEngine*) {
  // Installs a default provider only if none is registered, so a custom store has to be installed
  // before QML first uses this singleton.
  if (engine->imageProvider(kProviderName) == nullptr) installConnectorLogos(*engine);
  // A provider of another type under this name gives null, and source and serviceUrl then return
  // an empty string.
  return new ConnectorLogos(dynamic_cast<ConnectorLogoImageProvider*>(engine->imageProvider(kProviderName)));
}

QString ConnectorLogos::source(const QVariant& url, bool dark) const {
  if (provider_ == nullptr) return {};
  std::optional<std::string> address;
  if (url.isValid() && !url.isNull()) address = url.toString().toStdString();
  auto key = normalizedURL(address, dark, provider_->store().hosts());
  if (!key) return {};
  // Encoding turns "a/b?c" into "a%2Fb%3Fc", keeping the key one piece of the URL until
  // requestImageResponse decodes it. Both values go into a single arg call because chained calls
  // could take the "%2" in "%2F" for a placeholder.
  return QStringLiteral("image://%1/%2")
      .arg(QLatin1String(kProviderName), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*key))));
}

QString ConnectorLogos::serviceUrl(const QString& path) const {
  if (provider_ == nullptr) return {};
  // `path` is appended unchanged, so it must bring its own leading slash.
  return QStringLiteral("https://") + QString::fromStdString(provider_->store().hosts().logoServiceHost) + path;
}

}  // namespace vorla::app
