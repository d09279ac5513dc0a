#pragma once
// The main window's saved frame: x, y, width and height (the window's geometry, in device-
// independent pixels) kept as one text of four numbers under "main" in the standard settings
// suite, and where a saved frame opens again. Pure.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

namespace vorla::app {

// The settings key the main window's frame is kept under.
inline constexpr std::string_view kMainWindowFrameKey = "main";

struct WindowFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const WindowFrame&) const = default;
};

// Four finite numbers separated by spaces, with a positive width and height; anything else
// (another count, text, NaN, an infinity, a size of zero or less) is no frame.
std::optional<WindowFrame> parseWindowFrame(std::string_view text);
// The stored form parseWindowFrame reads back.
std::string windowFrameText(const WindowFrame& frame);
WindowFrame windowFrameOf(const QRect& geometry);

// Where a saved frame opens.
struct WindowPlacement {
  QSize size;
  // None: the window system places the window.
  std::optional<QPoint> position;
  bool operator==(const WindowPlacement&) const = default;
};

// As saved when the frame meets one of `screens` (their geometries); a frame on no screen keeps
// its size and is centred on `primary`. `sizeOnly` (a window system that does not let a window
// place itself) keeps the size alone. Without screens the frame is kept as saved.
WindowPlacement placeWindowFrame(const WindowFrame& saved, const QList<QRect>& screens, const QRect& primary,
                                 bool sizeOnly);

}  // namespace vorla::app
