// The main window's saved frame: which stored texts are frames, and where a saved frame opens
// (as saved on a screen, centred on the primary screen when it is on none, its size alone where
// the window system places windows itself).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shell/presenter/window_frame.hpp"

namespace vorla::app::window_frame_test {
namespace {

TEST(WindowFrameRules, OnlyFourFiniteNumbersWithAPositiveSizeAreAFrame) {
  struct Case {
    std::string text;
    std::optional<WindowFrame> frame;
  };
  const std::vector<Case> cases = {
      {"10 20 1180 800", WindowFrame{10, 20, 1180, 800}},
      {"-1200 -5.5 900.25 640", WindowFrame{-1200, -5.5, 900.25, 640}},
      {"  10  20 1180 800 ", WindowFrame{10, 20, 1180, 800}},
      {"", std::nullopt},
      {"10 20 1180", std::nullopt},
      {"10 20 1180 800 5", std::nullopt},
      {"10 20 wide 800", std::nullopt},
      {"10 20 1180px 800", std::nullopt},
      {"nan 20 1180 800", std::nullopt},
      {"10 inf 1180 800", std::nullopt},
      {"10 20 0 800", std::nullopt},
      {"10 20 1180 -800", std::nullopt},
      {"1e999 20 1180 800", std::nullopt},
      {"10,20,1180,800", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWindowFrame(c.text), c.frame) << '"' << c.text << '"';

  // What is stored reads back as the same frame.
  const WindowFrame frame{-3.25, 40, 1180, 800.5};
  EXPECT_EQ(parseWindowFrame(windowFrameText(frame)), frame);
  EXPECT_EQ(windowFrameOf(QRect(5, 6, 700, 500)), (WindowFrame{5, 6, 700, 500}));
}

TEST(WindowFrameRules, AFrameOnNoScreenOpensCentredOnThePrimaryScreenWithItsSize) {
  const QRect primary(0, 0, 1920, 1080);
  const QList<QRect> screens = {primary, QRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* name;
    WindowFrame saved;
    bool sizeOnly;
    WindowPlacement placement;
  };
  const std::vector<Case> cases = {
      {"on the primary", {100, 50, 1180, 800}, false, {QSize(1180, 800), QPoint(100, 50)}},
      {"on the second", {2000, 100, 900, 640}, false, {QSize(900, 640), QPoint(2000, 100)}},
      {"partly on a screen", {-500, 10, 1180, 800}, false, {QSize(1180, 800), QPoint(-500, 10)}},
      {"on no screen", {5000, 3000, 1180, 800}, false, {QSize(1180, 800), QPoint(370, 140)}},
      {"left of every screen", {-3000, 0, 1000, 600}, false, {QSize(1000, 600), QPoint(460, 240)}},
      {"size only", {100, 50, 1180, 800}, true, {QSize(1180, 800), std::nullopt}},
      {"size only, on no screen", {5000, 3000, 1000, 700}, true, {QSize(1000, 700), std::nullopt}},
      {"fractions round", {10.4, 10.6, 900.5, 640.2}, false, {QSize(901, 640), QPoint(10, 11)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeWindowFrame(c.saved, screens, primary, c.sizeOnly), c.placement) << c.name;
  }
  // Without any screen the frame is kept.
  EXPECT_EQ(placeWindowFrame({5000, 3000, 800, 600}, {}, QRect(), false),
            (WindowPlacement{QSize(800, 600), QPoint(5000, 3000)}));
}

}  // namespace
}  // namespace vorla::app::window_frame_test
