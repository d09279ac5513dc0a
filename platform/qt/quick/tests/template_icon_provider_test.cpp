/*
 * Renders small SVG icons from a temporary folder through TemplateIconProvider and checks size,
 * tint and alpha, first by calling requestImage directly and then through a QML Image. The fixture
 * writes one valid and one malformed icon before each test, and each test builds its own provider
 * over that folder.
 */
#include "platform/qt/quick/template_icon_provider.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::template_icon_provider_test {
namespace {

// A 10 × 10 icon whose left half is drawn (in a colour the tint must replace), half-transparent
// at the top-left quarter.
constexpr char kHalfSquare[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <rect x="0" y="5" width="5" height="5" fill="#00ff00"/>
  <rect x="0" y="0" width="5" height="5" fill="#00ff00" fill-opacity="0.5"/>
</svg>)";

class TemplateIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    write("half.svg", kHalfSquare);
    write("broken.svg", "<svg");
  }
  // The QFile closes at the end of the scope, so the content is on disk before a provider reads
  // it. A failed ASSERT_TRUE here returns from write only; the caller carries on.
  void write(const QString& name, const QByteArray& content) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QTemporaryDir folder;
};

TEST_F(TemplateIconTest, DrawsAtTheAskedSizeTintedThroughItsAlpha) {
  TemplateIconProvider provider({folder.path()});
  QSize size;
  QImage image = provider.requestImage("half?color=%23ff0000", &size, QSize(40, 40)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(size, QSize(40, 40));
  // At 40 × 40 one SVG unit covers 4 pixels, so (5, 35) lies in the opaque bottom-left square, (5,
  // 5) in the half-transparent one and (35, 35) in the undrawn right half.
  EXPECT_EQ(image.pixelColor(5, 35), QColor(255, 0, 0, 255));
  const QColor halfCovered = image.pixelColor(5, 5);
  EXPECT_EQ(halfCovered.red(), 255);
  EXPECT_EQ(halfCovered.green(), 0);
  // Half of 255 is 127.5, so the check leaves room for rounding.
  EXPECT_NEAR(halfCovered.alpha(), 128, 2);
  EXPECT_EQ(image.pixelColor(35, 35).alpha(), 0);

  struct Case {
    QString id;
    QSize requested;
    QSize expected;
  };
  // An empty request gives the icon's own 10 × 10, a zero side follows from the other one, and 16
  // × 32 shrinks to 16 × 16 to keep the square shape.
  for (const Case& c : {Case{"half", QSize(), QSize(10, 10)}, Case{"half", QSize(20, 0), QSize(20, 20)},
                        Case{"half?color=white", QSize(16, 32), QSize(16, 16)}, Case{"half?color=#80ffffff", QSize(0, 24), QSize(24, 24)}}) {
    provider.requestImage(c.id, &size, c.requested);
    EXPECT_EQ(size, c.expected) << c.id.toStdString();
  }
  // Without a tint the shape is black; a colour written without '#' is read too.
  EXPECT_EQ(provider.requestImage("half", &size, {}).pixelColor(2, 8), QColor(0, 0, 0, 255));
  EXPECT_EQ(provider.requestImage("half?color=0000ff", &size, {}).pixelColor(2, 8), QColor(0, 0, 255, 255));
}

TEST_F(TemplateIconTest, RefusesPathsMissingFilesAndBrokenSvg) {
  QTemporaryDir inner;
  write("../outside.svg", kHalfSquare);
  TemplateIconProvider provider({folder.path()});
  // Starts non-empty, so the first refusal has to clear it.
  QSize size(1, 1);
  for (const char* id : {"missing", "broken", "../outside", "%2e%2e%2foutside", "sub/half", "", ".hidden", "half.svg/x"}) {
    EXPECT_TRUE(provider.requestImage(id, &size, QSize(10, 10)).isNull()) << id;
    EXPECT_TRUE(size.isEmpty()) << id;
  }
}

TEST_F(TemplateIconTest, QmlImagesLoadThroughTheProvider) {
  uitest::QmlView view;
  view.engine().addImageProvider("icon", new TemplateIconProvider({folder.path()}));
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
Item {
  width: 30; height: 30
  // Uncached: Qt frees a cached image's texture only after the leak check at exit.
  Image { objectName: "icon"; cache: false; source: "image://icon/half?color=" + encodeURIComponent("#ff0000"); sourceSize: Qt.size(20, 20) }
}
)")) << view.errors().toStdString();
  QQuickItem* icon = uitest::findItem(view.root(), "icon");
  ASSERT_TRUE(uitest::waitUntil([&] { return icon->property("status").toInt() == 1; }));  // Image.Ready
  EXPECT_EQ(icon->width(), 20);
  const QImage shot = view.window()->grabWindow();
  // At 20 × 20 one SVG unit covers 2 pixels, which puts (2, 18) in the opaque bottom-left square.
  EXPECT_EQ(shot.pixelColor(2, 18), QColor(255, 0, 0));
}

}  // namespace
}  // namespace platform::template_icon_provider_test
