/*
 * Turns a window's geometry into a line of four numbers and back, and decides where such a frame
 * opens again: text is parsed to doubles, and placement rounds them to whole pixels before
 * comparing them with the screens.
 */
#include "window_frame.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorla::app {

std::optional<WindowFrame> parseWindowFrame(std::string_view text) {
  std::vector<double> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    double value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use and accepts "nan" and "inf", so "12px"
    // is refused by the stop check and "nan" by isfinite.
    if (error != std::errc() || stop != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    numbers.push_back(value);
    at = end;
  }
  if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
  return WindowFrame{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string windowFrameText(const WindowFrame& frame) {
  char text[160];
  // Seventeen significant digits tell any two doubles apart.
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g", frame.x, frame.y, frame.width, frame.height);
  return text;
}

WindowFrame windowFrameOf(const QRect& geometry) {
  return WindowFrame{static_cast<double>(geometry.x()), static_cast<double>(geometry.y()),
                     static_cast<double>(geometry.width()), static_cast<double>(geometry.height())};
}

namespace {

// The nearest whole pixel, held inside what a QRect can carry.
int pixels(double value) {
  // Clamped before the cast, and low enough (16777216) that position plus size still fits an int.
  constexpr double kLimit = 1 << 24;
  return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace

WindowPlacement placeWindowFrame(const WindowFrame& saved, const QList<QRect>& screens, const QRect& primary,
                                 bool sizeOnly) {
  // A width of 0.3 counts as positive when parsed but rounds to 0, so each side is held to at
  // least 1.
  const QRect frame(pixels(saved.x), pixels(saved.y), std::max(1, pixels(saved.width)),
                    std::max(1, pixels(saved.height)));
  WindowPlacement placement{frame.size(), std::nullopt};
  if (sizeOnly) return placement;
  const bool onAScreen =
      screens.isEmpty() || std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.intersects(frame); });
  if (onAScreen) {
    placement.position = frame.topLeft();
  } else {
    // For 800 x 600 on a primary of 1920 x 1080 at 0,0 this gives 560,240; a frame larger than the
    // primary sticks out on both sides.
    QRect centred(QPoint(0, 0), frame.size());
    centred.moveCenter(primary.center());
    placement.position = centred.topLeft();
  }
  return placement;
}

}  // namespace vorla::app
