/*
 * Keeps two widths, each with its own change signal, in one object that C++ and QML share.
 * Infinity equals itself, so setting it on a fresh instance emits nothing.
 */
#include "mac_detail_column.hpp"

#include <QQmlEngine>

#include <limits>

namespace vorla::app {

MacDetailColumn::MacDetailColumn(QObject* parent)
    : QObject(parent),
      width_(std::numeric_limits<double>::infinity()),
      chatWidth_(std::numeric_limits<double>::infinity()) {}

MacDetailColumn& MacDetailColumn::shared() {
  static MacDetailColumn* column = new MacDetailColumn(nullptr);
  return *column;
}

MacDetailColumn* MacDetailColumn::create(QQmlEngine*, QJSEngine*) {
  MacDetailColumn* column = &shared();
  // Keeps the engine from deleting the static instance that C++ still uses.
  QQmlEngine::setObjectOwnership(column, QQmlEngine::CppOwnership);
  return column;
}

void MacDetailColumn::setWidth(double width) {
  if (width_ == width) return;
  width_ = width;
  Q_EMIT widthChanged();
}

void MacDetailColumn::setChatWidth(double width) {
  if (chatWidth_ == width) return;
  chatWidth_ = width;
  Q_EMIT chatWidthChanged();
}

}  // namespace vorla::app
