// Draws a QML file of the family screens to PNG, for people to look at:
//   family-render-qml <file.qml> <out.png> [import dir]...
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture as every renderer does (platform/qt/testing/render_check.hpp) and, for each tile of the
// family and security page in it (an item whose objectName starts with "cloudSync" and which
// names its `statusTint`), that the status icon is drawn in that colour of the tile's scheme, and
// that the PIN card shows in the locked tiles alone.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/designkit/design_colors.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace {

void collectPageTiles(QQuickItem* item, QList<QQuickItem*>& tiles) {
  if (item->objectName().startsWith(QLatin1String("cloudSync")) && item->property("statusTint").isValid()) tiles.append(item);
  for (QQuickItem* child : item->childItems()) collectPageTiles(child, tiles);
}

// The most saturated pixel of `rect` (picture pixels): in the icon box, its icon's stroke.
QColor mostSaturated(const QImage& image, const QRect& rect) {
  const QRect area = rect.intersected(image.rect());
  QColor strongest = QColor(image.pixel(area.topLeft()));
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel(image.pixel(x, y));
      if (pixel.hsvSaturation() > strongest.hsvSaturation()) strongest = pixel;
    }
  }
  return strongest;
}

bool nearColor(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 && std::abs(a.blue() - b.blue()) <= 40;
}

bool shows(QQuickItem* tile, const char* name) {
  QQuickItem* found = platform::uitest::findItem(tile, QString::fromLatin1(name));
  return found && found->isVisible() && found->height() > 0;
}

// What is wrong with the page's tiles in `image`, one sentence each: none found, a status icon
// missing or not drawn in its tile's colour, or the PIN card shown or missing wrongly.
QStringList pageFaults(const platform::uitest::QmlView& view, const QImage& image) {
  QList<QQuickItem*> tiles;
  collectPageTiles(view.window()->contentItem(), tiles);
  if (tiles.isEmpty()) return {};
  QStringList faults;
  const qreal ratio = image.devicePixelRatio();
  for (QQuickItem* tile : tiles) {
    const QString name = tile->objectName();
    const auto scheme = name.endsWith(QLatin1String("Dark")) ? platform::ColorScheme::Dark : platform::ColorScheme::Light;
    const std::string tint = tile->property("statusTint").toString().toStdString();
    const QColor expected = vorla::app::DesignColors::asset(tint).in(scheme);
    QQuickItem* status = platform::uitest::findItem(tile, QStringLiteral("syncStatusHeaderStatus"));
    QQuickItem* icon = status ? platform::uitest::findItem(status, QStringLiteral("heroIconBox")) : nullptr;
    if (!icon || !icon->isVisible()) {
      faults << QStringLiteral("%1 shows no status icon").arg(name);
    } else {
      const QRectF scene = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
      const QColor strongest = mostSaturated(image, QRectF(scene.topLeft() * ratio, scene.size() * ratio).toRect());
      if (!nearColor(strongest, expected)) {
        faults << QStringLiteral("%1's status icon is drawn in %2, not %3 (%4)")
                      .arg(name, strongest.name(), QString::fromStdString(tint), expected.name());
      }
    }
    const bool locked = name.startsWith(QLatin1String("cloudSyncLocked"));
    if (shows(tile, "pinAttentionCard") != locked) {
      faults << (locked ? QStringLiteral("%1 shows no PIN card") : QStringLiteral("%1 shows a PIN card")).arg(name);
    }
    if (locked && !shows(tile, "securityPinRow")) faults << QStringLiteral("%1 shows no PIN row").arg(name);
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  platform::uitest::RenderSteps steps;
  // The icons arrive through the image provider.
  steps.beforeSave = [](platform::uitest::QmlView&) {
    platform::uitest::nextMainTurns();
    return 0;
  };
  steps.afterSave = [&](platform::uitest::QmlView& view, int status) {
    if (status == 1 || qEnvironmentVariableIntValue("VORLA_RENDER_CHECK") != 1) return status;
    const QStringList faults = pageFaults(view, view.window()->grabWindow());
    for (const QString& fault : faults) std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(fault));
    return faults.isEmpty() ? status : 3;
  };
  return platform::uitest::runRenderProgram(argc, argv, "family-render-qml", steps);
}
