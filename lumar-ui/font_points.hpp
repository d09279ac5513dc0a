#pragma once
// Interim until the platform's font registrar lands.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace lumar::ui::interim {
inline void setFontPoints(QFont& font, double points) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  font.setPointSizeF(points * 72.0 / dpi);
}
inline void addFont(const QString& path) { QFontDatabase::addApplicationFont(path); }
}  // namespace lumar::ui::interim
