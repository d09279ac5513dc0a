/*
 * Checks how setDesignSize turns a design size into points, and that the font registrar answers -1
 * for a file that holds no font or does not exist.
 */
#include "platform/qt/fonts.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace platform::fonts_test {
namespace {

TEST(DesignSize, ShowsTheSameNumberOfLogicalPixelsAtEveryDpi) {
  struct Case {
    double size;
    double dpi;
    double points;
  };
  // Points are size * 72 / dpi: 15.5 at 96 dpi gives 15.5 * 0.75 = 11.625, and at 72 dpi both
  // numbers are the same.
  for (const Case& c : {Case{15.5, 96, 11.625}, Case{15.5, 72, 15.5}, Case{32, 144, 16}, Case{26, 192, 9.75}}) {
    QFont font;
    setDesignSize(font, c.size, c.dpi);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.size << " at " << c.dpi;
  }
  // On the test screen: the pixel size Qt resolves is the design size.
  QFont font;
  setDesignSize(font, 32);
  EXPECT_DOUBLE_EQ(font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0, 32.0);
  EXPECT_EQ(QFontInfo(font).pixelSize(), 32);
}

TEST(SystemFontRegistrar, RefusesWhatIsNotAFont) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString notAFont = folder.filePath("broken.ttf");
  QFile file(notAFont);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a font");
  // Closing flushes the buffered bytes, so the registrar, which opens the file by its path, finds
  // them on disk.
  file.close();
  EXPECT_EQ(systemFontRegistrar().addApplicationFont(notAFont), -1);
  EXPECT_EQ(systemFontRegistrar().addApplicationFont(folder.filePath("missing.ttf")), -1);
}

}  // namespace
}  // namespace platform::fonts_test
