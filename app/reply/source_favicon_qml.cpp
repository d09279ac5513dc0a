#include "app/reply/source_favicon_qml.hpp"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <utility>
#include <vector>

#include "app/reply/rules/source_favicon_rules.hpp"
#include "platform/qt/image_formats.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app::reply {

namespace {

using Waiter = std::function<void(const QImage&)>;

// The process's icons and running loads. Main thread only.
struct FaviconLoads {
  QHash<QString, QImage> iconCache;
  QHash<QString, std::vector<Waiter>> iconLoads;
  SiteIconFetch fetch;
};

FaviconLoads& faviconLoads() {
  static FaviconLoads loads;
  return loads;
}

// The workers of the look-ups, apart from the shared pool since each blocks on the service for
// as long as its exchange takes. Never destroyed: a look-up under way does not hold up the
// process's exit.
QThreadPool& lookupPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(8);
    return made;
  }();
  return *pool;
}

// The image of an icon text when it is strict base64 of an image of at least 16 × 16, else a
// null image. Any thread.
QImage iconOf(const std::string& text) {
  const auto bytes = faviconBytes(text);
  if (!bytes) return {};
  QImage image = platform::decodeImage(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
  if (image.isNull()) return {};
  const QSizeF size = image.deviceIndependentSize();
  if (!acceptsFaviconSize(size.width(), size.height())) return {};
  return image;
}

// On a worker: the service's answer as an icon, else a null image. Failures pass.
QImage fetchIcon(const SiteIconFetch& fetch, const std::string& host) {
  const std::optional<std::string> text = fetch ? fetch(host) : di::Inject().sourceSiteIcon(host);
  return text ? iconOf(*text) : QImage();
}

// Main thread. `done` gets the host's icon (null: none): from the cache at once, else when the
// host's running load ends, starting one when none runs.
void loadIcon(const QString& host, Waiter done) {
  FaviconLoads& loads = faviconLoads();
  if (const auto cached = loads.iconCache.constFind(host); cached != loads.iconCache.constEnd()) {
    done(*cached);
    return;
  }
  if (auto running = loads.iconLoads.find(host); running != loads.iconLoads.end()) {
    running->push_back(std::move(done));
    return;
  }
  loads.iconLoads.insert(host, std::vector<Waiter>{std::move(done)});
  lookupPool().start([fetch = loads.fetch, host] {
    // The task's edge: whatever the look-up throws is no icon, and the waiters still hear.
    QImage icon;
    try {
      icon = fetchIcon(fetch, host.toStdString());
    } catch (...) {
      icon = QImage();
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [host, icon = std::move(icon)] {
          FaviconLoads& loads = faviconLoads();
          std::vector<Waiter> waiters = loads.iconLoads.take(host);
          if (!icon.isNull()) loads.iconCache.insert(host, icon);
          for (const auto& waiter : waiters) waiter(icon);
        },
        Qt::QueuedConnection);
  });
}

QString hostOf(const QString& url) {
  const auto host = faviconHost(url.toStdString());
  return host ? QString::fromStdString(*host) : QString();
}

}  // namespace

void setSiteIconFetchForProcess(SiteIconFetch fetch) { faviconLoads().fetch = std::move(fetch); }

void clearSourceFaviconCacheForProcess() { faviconLoads().iconCache.clear(); }

void waitForSourceFaviconLookupsForTesting() { lookupPool().waitForDone(); }

bool keepSourceFaviconForProcess(const QString& host, const std::string& base64) {
  const QImage icon = iconOf(base64);
  if (icon.isNull()) return false;
  faviconLoads().iconCache.insert(host, icon);
  return true;
}

SourceFaviconImage::SourceFaviconImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

SourceFaviconImage::~SourceFaviconImage() = default;

void SourceFaviconImage::setUrl(const QString& url) {
  if (url == url_) return;
  url_ = url;
  Q_EMIT urlChanged();
  const QString host = hostOf(url);
  if (host == host_ && run_) return;  // another page of the same host keeps its icon
  const bool hostChanged = host != host_;
  host_ = host;
  if (hostChanged) Q_EMIT this->hostChanged();
  if (started_) restart();
}

void SourceFaviconImage::componentComplete() {
  QQuickPaintedItem::componentComplete();
  started_ = true;
  restart();
}

void SourceFaviconImage::restart() {
  run_ = std::make_shared<int>(0);
  setIcon(QImage());
  if (host_.isEmpty()) return;
  std::weak_ptr<int> run = run_;
  loadIcon(host_, [this, run](const QImage& icon) {
    if (run.expired()) return;  // the view went away or asks for another host now
    setIcon(icon);
  });
}

void SourceFaviconImage::setIcon(const QImage& icon) {
  if (icon.isNull() && icon_.isNull()) return;
  icon_ = icon;
  Q_EMIT iconChanged();
  update();
}

void SourceFaviconImage::paint(QPainter* painter) {
  if (icon_.isNull()) return;
  const QRectF bounds = boundingRect();
  if (bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(bounds);
  painter->setClipPath(circle);
  // Scaled to fill: the shorter side fits, the longer one is cut evenly.
  const QSizeF size = icon_.deviceIndependentSize().scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                      size.height());
  painter->drawImage(target, icon_);
}

}  // namespace vorla::app::reply
