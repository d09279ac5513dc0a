// Draws a QML file of the composer bar's cards to PNG, for people to look at:
//   composer-bar-render-qml <file.qml> <out.png> [import dir]...
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture as every renderer does (platform/qt/testing/render_check.hpp) and, for each PIN card
// in it (an item whose objectName ends in "PinCard"), that its badge is drawn in amber.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>

#include "app/composer/bar/composer_blockers.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace {

void collectPinCards(QQuickItem* item, QList<QQuickItem*>& cards) {
  if (item->objectName().endsWith(QLatin1String("PinCard"))) cards.append(item);
  for (QQuickItem* child : item->childItems()) collectPinCards(child, cards);
}

// The most saturated pixel of `rect` (picture pixels): in a badge, its icon's stroke.
QColor mostSaturated(const QImage& image, const QRect& rect) {
  QColor strongest = QColor(image.pixel(rect.topLeft()));
  const QRect area = rect.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel(image.pixel(x, y));
      if (pixel.hsvSaturation() > strongest.hsvSaturation()) strongest = pixel;
    }
  }
  return strongest;
}

// What is wrong with the PIN cards' badges in `image`, one sentence each: none found, or a
// badge whose strongest colour is not amber's (its hue within 6 degrees, each channel within 40).
QStringList pinBadgeFaults(const platform::uitest::QmlView& view, const QImage& image) {
  QList<QQuickItem*> cards;
  collectPinCards(view.window()->contentItem(), cards);
  if (cards.isEmpty()) return {QStringLiteral("no PIN card is in the picture")};
  QStringList faults;
  const QColor amber = vorla::app::composerAmber();
  const qreal ratio = image.devicePixelRatio();
  for (QQuickItem* card : cards) {
    QQuickItem* badge = platform::uitest::findItem(card, QStringLiteral("composerActionCardBadge"));
    if (!badge || !badge->isVisible()) {
      faults << QStringLiteral("%1 shows no badge").arg(card->objectName());
      continue;
    }
    const QRectF scene = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
    const QColor strongest = mostSaturated(image, QRectF(scene.topLeft() * ratio, scene.size() * ratio).toRect());
    const bool hueMatches = strongest.hsvSaturation() > 128 && std::abs(strongest.hsvHue() - amber.hsvHue()) <= 6;
    const bool near = std::abs(strongest.red() - amber.red()) <= 40 && std::abs(strongest.green() - amber.green()) <= 40 &&
                      std::abs(strongest.blue() - amber.blue()) <= 40;
    if (!hueMatches || !near) {
      faults << QStringLiteral("%1's badge is drawn in %2, not amber (%3)")
                    .arg(card->objectName(), strongest.name(), amber.name());
    }
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  platform::uitest::RenderSteps steps;
  // The badges' icons arrive through the image provider.
  steps.beforeSave = [](platform::uitest::QmlView&) {
    platform::uitest::nextMainTurns();
    return 0;
  };
  steps.afterSave = [&](platform::uitest::QmlView& view, int status) {
    if (status == 1 || qEnvironmentVariableIntValue("VORLA_RENDER_CHECK") != 1) return status;
    const QStringList faults = pinBadgeFaults(view, view.window()->grabWindow());
    for (const QString& fault : faults) std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(fault));
    return faults.isEmpty() ? status : 3;
  };
  return platform::uitest::runRenderProgram(argc, argv, "composer-bar-render-qml", steps);
}
