/*
 * Computes the panel's rectangle and picks its host window from the arguments alone, keeping no
 * state. Content and column rectangles are shifted by the window's top left to become screen
 * coordinates, while the sheets already are.
 */
#include "toast_placement.hpp"

#include <QWindow>

#include <algorithm>

namespace vorla::app {

ToastPlacement toastPanelPlacement(const ToastPlacementInput& input) {
  const QRectF& w = input.window;
  const QRectF& c = input.content;
  double top = w.top() + c.top();
  double x = w.left() + c.left();
  double width = c.width();
  if (input.isMain && input.sheets.empty() && input.mainColumn && input.mainColumn->width() > 0) {
    x = w.left() + input.mainColumn->left();
    width = input.mainColumn->width();
  }
  const double height = input.toastHeight ? std::min(c.height(), *input.toastHeight + 16) : c.height();
  int onSheet = -1;
  if (!input.sheets.empty()) {
    const QRectF& sheet = input.sheets.front();
    const double contentBottom = w.top() + c.bottom();
    // Only the outermost sheet is measured. With a 60 high toast (height 76) and the content
    // ending at 800, a sheet ending at 700 leaves 100 and the panel goes below it; one ending at
    // 750 leaves 50, so the deepest sheet takes it.
    if (contentBottom - sheet.bottom() >= height) {
      top = std::max(top, sheet.bottom());
    } else {
      const QRectF& deepest = input.sheets.back();
      top = deepest.top();
      x = deepest.left();
      width = deepest.width();
      onSheet = static_cast<int>(input.sheets.size()) - 1;
    }
  }
  return {QRectF(x, top, width, height), onSheet};
}

namespace {
// Matched by the class's full name as text, so renaming the class or its namespace must change
// this too.
bool isToastPanel(const QWindow* window) { return window->inherits("vorla::app::MacToastPanel"); }
// Qt keeps a minimised window visible; a toast attached to it would sit where it used to be.
bool isOnScreen(const QWindow* window) { return window->isVisible() && window->visibility() != QWindow::Minimized; }
}  // namespace

QWindow* toastHostWindow(QWindow* focus, const QList<QWindow*>& windows) {
  if (focus != nullptr && !isToastPanel(focus) && isOnScreen(focus)) return focus;
  for (QWindow* window : windows) {
    if (window != nullptr && window->objectName() == QLatin1String("main") && isOnScreen(window)) return window;
  }
  return nullptr;
}

}  // namespace vorla::app
