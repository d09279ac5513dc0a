#pragma once
// Template icons: SVG assets of which only the shape counts, drawn at the asked size and
// coloured with one tint through their alpha (a pixel keeps its coverage, takes the tint's
// colour). Served to QML as an image provider:
//   engine.addImageProvider("icon", new TemplateIconProvider({bundleIconsDirectory}));
//   Image { source: "image://icon/lumar_ic_x?color=" + encodeURIComponent(tint); sourceSize: Qt.size(20, 20) }
// The id is an icon name (letters, digits, '_', '-', '.' inside; anything else, a path among
// them, is refused) with an optional "color" query (a colour name or "#rgb", "#rrggbb",
// "#aarrggbb"; '#' may be written "%23" or left out; black when absent).

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class TemplateIconProvider : public QQuickImageProvider {
 public:
  // An icon "name" is the first "<directory>/name.svg" that exists.
  explicit TemplateIconProvider(QStringList directories);

  // Null (the Image shows an error) for a refused name, a missing file or an unreadable SVG.
  // Any thread.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The file of icon `name`, if any.
  std::optional<QString> fileOf(const QString& name) const;

 private:
  QStringList directories_;
};

// Draws the SVG file at `path` into `requestedSize` (its aspect kept, fitted; a zero side
// follows the other; the SVG's own size when neither is given) and tints it. Null on failure.
QImage renderTemplateIcon(const QString& path, const QSize& requestedSize, const QColor& tint);

// True for the names the provider serves.
bool isTemplateIconName(const QString& name);

}  // namespace platform
