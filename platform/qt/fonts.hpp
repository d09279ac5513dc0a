#pragma once
// Fonts: the seam over registering font files with the application, and the one rule for
// sizes. Screens give sizes the way the original platform did, in points of which one is one
// logical pixel; Qt's points are 1/72 inch. So a size becomes setPointSizeF(size × 72 / logical
// DPI), and 15.5 shows as 15.5 pixels on every screen.

#include <QFont>
#include <QString>

namespace platform {

// Registers font files with the application (a seam: tests count and order the calls).
class IFontRegistrar {
 public:
  virtual ~IFontRegistrar() = default;
  // Adds the font file at `path` to the application's fonts: Qt's font id, or -1 when the file
  // is refused (missing, unreadable, not a font). Safe from any thread.
  virtual int addApplicationFont(const QString& path) = 0;
};

// QFontDatabase::addApplicationFont. Needs the GUI application to exist.
class SystemFontRegistrar final : public IFontRegistrar {
 public:
  int addApplicationFont(const QString& path) override;
};

// The process's registrar (a SystemFontRegistrar).
IFontRegistrar& systemFontRegistrar();

// The primary screen's logical DPI; 96 without a screen (or before the application exists).
double primaryLogicalDpi();

// The Qt point size that shows `size` logical pixels at `logicalDpi`: size × 72 / logicalDpi.
double pointSizeForDesignSize(double size, double logicalDpi);

// Sets `font`'s size to `size` logical pixels through setPointSizeF (not setPixelSize, which
// takes whole pixels only), at `logicalDpi` or the primary screen's.
void setDesignSize(QFont& font, double size, double logicalDpi);
void setDesignSize(QFont& font, double size);

}  // namespace platform
