/*
 * Loads a QML file, draws it to a PNG and, when asked, judges the picture, with the result carried
 * in the exit status. The program function sets up the application and view and runs the caller's
 * steps around the save. Saving grabs the window, gathers the scheme regions from the item tree
 * and compares their backgrounds, a background being the most frequent exact colour in a
 * rectangle. Regions are in picture pixels, while the check of named items works in logical units.
 */
#include "platform/qt/testing/render_check.hpp"

#include <QColor>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <QGuiApplication>
#include <QUrl>

#include <chrono>
#include <cstdio>

#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::uitest {
namespace {

// Below this share of pixels that differ from the background, nothing a person would notice
// was drawn.
constexpr double kDrawnShare = 0.005;

// The most frequent colour of an area, how many pixels have it and how many the area holds: 4,000
// white pixels in a 100x50 area give white, 4000 and 5000.
struct Background {
  QRgb color = 0;
  qsizetype pixels = 0;
  qsizetype total = 0;
};

// `argb`: an image in QImage::Format_ARGB32.
Background backgroundOf(const QImage& argb, const QRect& rect) {
  QHash<QRgb, qsizetype> counts;
  Background found;
  // Clipping keeps the scan line reads inside the image. A rectangle wholly outside it leaves
  // nothing to count, and the colour stays 0.
  const QRect area = rect.intersected(argb.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      const qsizetype count = ++counts[line[x]];
      // Strictly more is needed, so on a tie the colour that reached the count first stays. Each
      // new leader resets total, which is therefore filled in after the loops.
      if (count > found.pixels) found = {line[x], count, 0};
    }
  }
  found.total = qsizetype(area.width()) * area.height();
  return found;
}

// Weighs the channels roughly as the eye does, on a scale of 0 to 255, and ignores alpha. Pure
// green comes to about 182, pure blue to about 18.
double luminance(QRgb color) {
  return 0.2126 * qRed(color) + 0.7152 * qGreen(color) + 0.0722 * qBlue(color);
}

QString described(const SchemeRegion& region, QRgb color) {
  return QStringLiteral("%1 region at %2,%3 (%4x%5) has background %6")
      .arg(region.scheme == ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
      .arg(region.rect.x())
      .arg(region.rect.y())
      .arg(region.rect.width())
      .arg(region.rect.height())
      .arg(QColor(color).name());
}

// The outermost items that set their own colour scheme, in picture pixels.
void collectSchemeRegions(QQuickItem* item, qreal scale, std::vector<SchemeRegion>& regions) {
  // A hidden item takes its whole subtree out of the check.
  if (!item->isVisible()) return;
  const auto* values = EnvironmentValues::of(item, false);
  if (values && values->hasOwn(EnvironmentKey::ColorScheme) && item->width() > 0 && item->height() > 0) {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Rounds outwards to whole pixels: at scale 2, an item 20 wide at x 10.25 covers 20.5 to 60.5
    // and gives a region from 20 to 61.
    regions.push_back({QRectF(scene.topLeft() * scale, scene.size() * scale).toAlignedRect(), values->colorScheme()});
    // Stopping here keeps regions outermost: a dark card inside a light panel counts as part of
    // the panel. An item without a size does not get here, so its children are still searched.
    return;
  }
  for (QQuickItem* child : item->childItems()) collectSchemeRegions(child, scale, regions);
}

QStringList shownItemFaults(const QmlView& view, const QImage& image) {
  QStringList faults;
  // Scene coordinates are logical, so the picture's size must be too: a 400x200 grab at a pixel
  // ratio of 2 counts as 200x100.
  const QRectF picture(QPointF(0, 0), image.deviceIndependentSize());
  for (const QString& name : qEnvironmentVariable("VORLA_RENDER_SHOWS").split(u' ', Qt::SkipEmptyParts)) {
    QQuickItem* item = findItem(view.root(), name);
    if (!item) {
      faults << QStringLiteral("no item is named %1").arg(name);
    } else if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
      faults << QStringLiteral("%1 is not shown").arg(name);
    } else if (const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
               !picture.contains(at)) {
      faults << QStringLiteral("%1 lies outside the picture (at %2,%3, %4x%5; the picture is %6x%7)")
                    .arg(name)
                    .arg(at.x())
                    .arg(at.y())
                    .arg(at.width())
                    .arg(at.height())
                    .arg(picture.width())
                    .arg(picture.height());
    }
  }
  return faults;
}

}  // namespace

QRgb backgroundColor(const QImage& image, const QRect& rect) {
  // The counting reads scan lines as QRgb values, which needs this pixel format.
  return backgroundOf(image.convertToFormat(QImage::Format_ARGB32), rect).color;
}

QStringList pictureFaults(const QImage& image, const std::vector<SchemeRegion>& regions) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {QStringLiteral("the picture is empty")};
  QStringList faults;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const Background whole = backgroundOf(argb, argb.rect());
  // In a 200x100 picture, fewer than 100 pixels that differ from the commonest colour make it
  // flat.
  if (double(whole.total - whole.pixels) < kDrawnShare * double(whole.total)) {
    faults << QStringLiteral("the picture is one flat colour (%1 in %2 of %3 pixels)")
                  .arg(QColor(whole.color).name())
                  .arg(whole.pixels)
                  .arg(whole.total);
  }
  // Comparing the two extremes is enough: if the lightest dark background is darker than the
  // darkest light one, so is every other pair. The pointers refer into regions, which stays
  // unchanged here.
  const SchemeRegion* lightestDark = nullptr;
  const SchemeRegion* darkestLight = nullptr;
  QRgb darkestLightColor = 0;
  QRgb lightestDarkColor = 0;
  for (const SchemeRegion& region : regions) {
    const QRgb color = backgroundOf(argb, region.rect).color;
    if (region.scheme == ColorScheme::Light) {
      if (!darkestLight || luminance(color) < luminance(darkestLightColor)) {
        darkestLight = &region;
        darkestLightColor = color;
      }
    } else if (!lightestDark || luminance(color) > luminance(lightestDarkColor)) {
      lightestDark = &region;
      lightestDarkColor = color;
    }
  }
  // Equal luminance is a fault too. With regions of only one scheme there is nothing to compare.
  if (lightestDark && darkestLight && luminance(lightestDarkColor) >= luminance(darkestLightColor)) {
    faults << QStringLiteral("the dark scheme is not darker than the light one: %1, %2")
                  .arg(described(*lightestDark, lightestDarkColor), described(*darkestLight, darkestLightColor));
  }
  return faults;
}

int savePicture(const QmlView& view, const QString& path) {
  const QImage image = view.window()->grabWindow();
  if (image.isNull() || !image.save(path, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return 1;
  }
  if (qEnvironmentVariableIntValue("VORLA_RENDER_CHECK") != 1) return 0;
  std::vector<SchemeRegion> regions;
  // The grabbed image's own pixel ratio turns item coordinates into its pixels.
  collectSchemeRegions(view.window()->contentItem(), image.devicePixelRatio(), regions);
  const QStringList faults = pictureFaults(image, regions) + shownItemFaults(view, image);
  for (const QString& fault : faults) std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(fault));
  return faults.isEmpty() ? 0 : 3;
}

int runRenderProgram(int argc, char** argv, const char* name, const RenderSteps& steps) {
  // Set before any window exists, because Qt Quick chooses its scene graph backend once.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication application(argc, argv);
  installQtMainDispatcher(application);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 3) {
    std::fprintf(stderr, "usage: %s <file.qml> <out.png> [import dir]...\n", name);
    return 2;
  }
  int status = 0;
  {
    // The view lives in this inner block so that it and its engine are gone before the pictures
    // are released, the main dispatcher is cleared and the application ends.
    QmlView view;
    for (int i = 3; i < arguments.size(); ++i) view.engine().addImportPath(arguments[i]);
    if (!view.load(QUrl::fromLocalFile(arguments[1]))) {
      std::fprintf(stderr, "%s\n", qPrintable(view.errors()));
      status = 1;
    } else {
      if (steps.beforeSave) status = steps.beforeSave(view);
      if (const int settle = qEnvironmentVariableIntValue("VORLA_RENDER_SETTLE_MS"); settle > 0) {
        // The condition never holds, so the wait lasts the full settling time.
        waitUntil([] { return false; }, std::chrono::milliseconds(settle));
      }
      // A failed save or check replaces the earlier status, while a good one keeps it: 4 from
      // beforeSave stays 4 after a 0 and becomes 3 after a 3.
      if (const int saved = savePicture(view, arguments[2]); saved != 0) status = saved;
      // Runs even when saving failed, and its answer replaces the status, so it must hand back the
      // one it was given to keep a failure.
      if (steps.afterSave) status = steps.afterSave(view, status);
    }
  }
  releaseUnshownPictures();
  Dispatchers::setMain(nullptr);
  return status;
}

}  // namespace platform::uitest
