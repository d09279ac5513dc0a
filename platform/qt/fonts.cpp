/*
 * Passes font files to Qt's font database and converts design sizes to points using a logical DPI,
 * which comes from the caller or the primary screen.
 */
#include "platform/qt/fonts.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

int SystemFontRegistrar::addApplicationFont(const QString& path) { return QFontDatabase::addApplicationFont(path); }

IFontRegistrar& systemFontRegistrar() {
  // Stateless: the fonts it adds stay in Qt's font database for the process.
  static SystemFontRegistrar registrar;
  return registrar;
}

double primaryLogicalDpi() {
  constexpr double kFallback = 96.0;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return kFallback;
  QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 0.0;
  // A DPI of zero would make the size conversion divide by zero, so it becomes 96 too.
  return dpi > 0.0 ? dpi : kFallback;
}

// Size 16 is 12 points at 96 DPI and 8 points at 144. The DPI must not be zero.
double pointSizeForDesignSize(double size, double logicalDpi) { return size * 72.0 / logicalDpi; }

void setDesignSize(QFont& font, double size, double logicalDpi) {
  font.setPointSizeF(pointSizeForDesignSize(size, logicalDpi));
}

void setDesignSize(QFont& font, double size) { setDesignSize(font, size, primaryLogicalDpi()); }

}  // namespace platform
