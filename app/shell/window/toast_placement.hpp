#pragma once
// Where the toast panel stands over its host window, and which window hosts it. Pure: the
// toasts' controller reads the windows and applies the answer. Qt's coordinates throughout: on
// the screen, y grows downwards.

#include <QList>
#include <QRectF>

#include <optional>
#include <vector>

class QWindow;

namespace vorla::app {

struct ToastPlacementInput {
  QRectF window;                     // the host's frame on the screen
  QRectF content;                    // its content area, in the window's coordinates
  bool isMain = false;               // the host is named "main"
  std::optional<QRectF> mainColumn;  // the main window's detail column, in content coordinates
  std::optional<double> toastHeight; // the toast's last reported height
  std::vector<QRectF> sheets;        // the host's sheets on the screen, outermost first
};

struct ToastPlacement {
  QRectF frame;    // the panel's frame on the screen
  int onSheet = -1;  // the sheet the panel stands on (an index of `sheets`), -1 for the window
  bool operator==(const ToastPlacement&) const = default;
};

// The top of the content (below the window's bar), as wide as the content, or, in the main
// window without a sheet, as the detail column; as tall as the content until the toast reports
// its height h, then min(content, h + 16). With a sheet: right below it when the panel fits
// between its lower edge and the bottom of the content, else at the top of the deepest sheet
// and as wide as it.
ToastPlacement toastPanelPlacement(const ToastPlacementInput& input);

// The window the panel goes over: the focus window unless it is a toast panel, hidden or
// minimised; else the first visible, unminimised window of `windows` named exactly "main";
// else none.
QWindow* toastHostWindow(QWindow* focus, const QList<QWindow*>& windows);

}  // namespace vorla::app
