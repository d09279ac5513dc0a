#pragma once
// The icons of web sources (import Vorla.Reply). `SourceFaviconImage` draws the icon of its
// `url`'s host, filled into a circle, once the process-wide cache has it; until then (and for a
// host that is never asked for) it draws nothing and `hasIcon` is false. Every view of one host
// shares one load: the cache (host → image, never trimmed) and the running loads live on the
// main thread; a load asks the shared core's site-icon service on a worker (the call blocks) and
// posts its answer back. A load outlives the views that wanted it and fills the cache; a failed
// one (no icon, bad base64, no image, under 16 × 16) leaves nothing behind, so the next view asks
// again.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorla::app::reply {

// The blocking look-up of a host's icon text (base64), run on a worker.
using SiteIconFetch = std::function<std::optional<std::string>(const std::string& host)>;
// Replaces the look-up for the whole process (tests); null goes back to the accessor object's
// `sourceSiteIcon`. Main thread.
void setSiteIconFetchForProcess(SiteIconFetch fetch);
// Empties the icon cache (tests). Main thread; loads still running keep running.
void clearSourceFaviconCacheForProcess();
// Waits until every look-up under way has ended; their answers are posted to the main thread,
// which takes them on its next turns (tests).
void waitForSourceFaviconLookupsForTesting();
// Puts the icon of a base64 text into the cache under `host` as a load would (galleries, which
// reach no site-icon service); false when the text makes no acceptable icon. Main thread.
bool keepSourceFaviconForProcess(const QString& host, const std::string& base64);

class SourceFaviconImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QString host READ host NOTIFY hostChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY iconChanged)

 public:
  explicit SourceFaviconImage(QQuickItem* parent = nullptr);
  ~SourceFaviconImage() override;

  const QString& url() const { return url_; }
  void setUrl(const QString& url);
  // The host asked for, lower-cased; "" when none is.
  const QString& host() const { return host_; }
  bool hasIcon() const { return !icon_.isNull(); }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void urlChanged();
  void hostChanged();
  void iconChanged();

 protected:
  void componentComplete() override;

 private:
  // The task of the current host: the icon cleared, then the host's load awaited.
  void restart();
  void setIcon(const QImage& icon);

  QString url_;
  QString host_;
  QImage icon_;
  bool started_ = false;
  // Bumped at each run of the task: an answer for an older run is dropped.
  std::shared_ptr<int> run_;
};

}  // namespace vorla::app::reply
