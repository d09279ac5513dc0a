// Qt's plugin folders as the first window's first frame sees them: every category of the
// process's plugin folders as they are at the start, whatever was installed after the program was
// built, but of the image formats only the SVG plugin; afterwards Qt's own folders again. A photo
// read before then (a restored chat's, on the main thread; a site icon's, on workers) is read and
// drawn.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "app/shell/main/first_frame_plugins.hpp"
#include "platform/qt/image_formats.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app {
namespace {

// The file Qt's plugin loader finds for `name` ("category/libplugin") in its plugin folders as
// they are now, empty when none.
QString found(const QString& name) { return QPluginLoader(name).fileName(); }

// The process's plugin folders, given back as they were whatever a test does.
struct PluginFolders {
  QStringList own = QCoreApplication::libraryPaths();
  ~PluginFolders() {
    FirstFramePlugins::widen();
    QCoreApplication::setLibraryPaths(own);
  }
};

TEST(FirstFramePluginsTest, TheFirstFrameSeesEveryCategoryAsAtTheStartButOnlyTheSvgImagePlugin) {
  const QString qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
  const QString svg = QDir(qtPlugins).filePath("imageformats/libqsvg.so");
  const QString jpeg = QDir(qtPlugins).filePath("imageformats/libqjpeg.so");
  if (!QFileInfo::exists(svg) || !QFileInfo::exists(jpeg)) GTEST_SKIP() << "Qt's SVG or JPEG image plugin is not installed";
  PluginFolders folders;

  // A plugin folder with a category made now, long after the build (as a package installed
  // later adds one): a platform plugin in a category of its own, and two image formats.
  QTemporaryDir installed;
  ASSERT_TRUE(QDir(installed.path()).mkpath("vorla-late-category"));
  ASSERT_TRUE(QDir(installed.path()).mkpath("imageformats"));
  ASSERT_TRUE(QFile::link(QDir(qtPlugins).filePath("platforms/libqoffscreen.so"),
                          installed.filePath("vorla-late-category/libvorlalate.so")));
  ASSERT_TRUE(QFile::link(svg, installed.filePath("imageformats/libqsvg.so")));
  ASSERT_TRUE(QFile::link(jpeg, installed.filePath("imageformats/libvorlajpeg.so")));
  QCoreApplication::addLibraryPath(installed.path());
  const QStringList before = QCoreApplication::libraryPaths();

  FirstFramePlugins::narrow();
  const QStringList narrowed = QCoreApplication::libraryPaths();
  ASSERT_NE(narrowed, before) << "the plugin folders were not narrowed";

  // The late category and its plugin, read as a plugin; of the image formats only the SVG one.
  const QString late = found("vorla-late-category/libvorlalate");
  EXPECT_FALSE(late.isEmpty()) << "the category made after the build is missing from " << narrowed.join(' ').toStdString();
  const auto iid = [](const QString& file) { return QPluginLoader(file).metaData().value("IID").toString().toStdString(); };
  EXPECT_EQ(iid(late), iid(QDir(qtPlugins).filePath("platforms/libqoffscreen.so")));
  EXPECT_FALSE(found("platforms/libqoffscreen").isEmpty());
  EXPECT_FALSE(found("imageformats/libqsvg").isEmpty());
  EXPECT_TRUE(found("imageformats/libqjpeg").isEmpty());
  EXPECT_TRUE(found("imageformats/libvorlajpeg").isEmpty());

  // The links lie in a folder only this user can enter.
  const QString links = QFileInfo(narrowed.front()).absolutePath();
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(links).constData(), &status), 0) << links.toStdString();
  EXPECT_EQ(status.st_uid, ::geteuid());
  EXPECT_EQ(status.st_mode & 0777, 0700u) << links.toStdString();
  for (const QString& view : narrowed) EXPECT_TRUE(view.startsWith(links + '/')) << view.toStdString();

  // After the first frame: Qt's own folders, every format, and the links gone (not what they
  // point at).
  FirstFramePlugins::widen();
  EXPECT_EQ(QCoreApplication::libraryPaths(), before);
  EXPECT_FALSE(QFileInfo::exists(links)) << links.toStdString();
  EXPECT_FALSE(found("imageformats/libqjpeg").isEmpty());
  EXPECT_TRUE(QFileInfo::exists(installed.filePath("vorla-late-category/libvorlalate.so")));
  EXPECT_TRUE(QFileInfo::exists(jpeg));
}

// A photo of 32 × 16, its left half orange and its right half teal (JPEG, quality 80). Made
// beforehand: writing it here would load every image plugin before the first frame does.
const QByteArray kPhoto = QByteArray::fromBase64(
    "/9j/4AAQSkZJRgABAQEAYABgAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSop"
    "GR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
    "KCj/wAARCAAQACADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQID"
    "AAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlq"
    "c3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3"
    "+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEI"
    "FEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImK"
    "kpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwC3"
    "RRRX5qfppzlFFFfrp/NJ/9k=");
const QColor kLeft(230, 110, 20);
const QColor kRight(20, 150, 140);

// Whether `pixel` shows `colour`, give or take what JPEG changes.
::testing::AssertionResult shows(QRgb pixel, const QColor& colour) {
  const bool near = std::abs(qRed(pixel) - colour.red()) <= 40 && std::abs(qGreen(pixel) - colour.green()) <= 40 &&
                    std::abs(qBlue(pixel) - colour.blue()) <= 40;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << QColor(pixel).name().toStdString() << " where the photo shows "
                                       << colour.name().toStdString();
}

// What `picture` of the window shows at (`x`, `y`) of `item`, each a fraction of its size.
QRgb seenAt(const QImage& picture, const QQuickItem& item, double x, double y) {
  const QPointF point = item.mapToScene(QPointF(item.width() * x, item.height() * y));
  const qreal ratio = picture.devicePixelRatio();
  return picture.pixel(qRound(point.x() * ratio), qRound(point.y() * ratio));
}

// Narrows Qt's plugin folders as the start does; false (with the reason) when this process
// already reads JPEG without bringing them back: an earlier test in it read every format.
::testing::AssertionResult narrowedAsTheStartDoes() {
  const QStringList own = QCoreApplication::libraryPaths();
  FirstFramePlugins::narrow();
  if (QCoreApplication::libraryPaths() == own) return ::testing::AssertionFailure() << "nothing was narrowed";
  if (QImageReader::supportedImageFormats().contains("jpeg")) {
    return ::testing::AssertionFailure() << "this process read images of every format before the test";
  }
  return ::testing::AssertionSuccess();
}

// A chat restored in the first window with a photo sent in it: the thumbnail the message
// carries, in its tile.
constexpr const char* kRestoredChat = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.Chat
Rectangle {
  id: root
  width: 120; height: 100
  color: "white"
  Environment.theme: AppTheme.theme
  property var photo
  MessageAttachmentsRow {
    x: 20; y: 20
    attachments: [{ kind: "IMAGE", id: "p1", thumbnailBytes: root.photo }]
    loadImage: (id, thumbnail, done) => done(null)
    loadDocument: (id, done) => done(null)
  }
}
)";

TEST(FirstFramePluginsTest, APhotoInTheFirstWindowIsDrawn) {
  PluginFolders folders;
  if (const auto narrowed = narrowedAsTheStartDoes(); !narrowed) GTEST_SKIP() << narrowed.message();

  platform::uitest::QmlView window;
  ASSERT_TRUE(window.loadText(kRestoredChat, {{"photo", kPhoto}})) << window.errors().toStdString();
  QQuickItem* photo = platform::uitest::findItem(window.root(), "attachmentPhoto");
  ASSERT_NE(photo, nullptr);
  // Aspect-fill in the square tile: the left half orange, the right half teal, in the first
  // frame and once the start has given Qt's own folders back after it.
  const QImage first = window.window()->grabWindow();
  EXPECT_TRUE(shows(seenAt(first, *photo, 0.25, 0.5), kLeft)) << "in the first frame";
  EXPECT_TRUE(shows(seenAt(first, *photo, 0.75, 0.5), kRight)) << "in the first frame";
  FirstFramePlugins::widen();
  const QImage after = window.window()->grabWindow();
  EXPECT_TRUE(shows(seenAt(after, *photo, 0.25, 0.5), kLeft)) << "after the first frame";
  EXPECT_TRUE(shows(seenAt(after, *photo, 0.75, 0.5), kRight)) << "after the first frame";
}

// Two workers read a photo at the same moment before the first frame (site icons, logos from
// their cache): both read it, and Qt's own folders are back before the first frame is.
TEST(FirstFramePluginsThreads, PhotosReadOnWorkersBeforeTheFirstFrameAreRead) {
  PluginFolders folders;
  const QStringList own = QCoreApplication::libraryPaths();
  if (const auto narrowed = narrowedAsTheStartDoes(); !narrowed) GTEST_SKIP() << narrowed.message();

  QImage read[2];
  std::thread first([&] { read[0] = platform::decodeImage(kPhoto); });
  std::thread second([&] { read[1] = platform::decodeImage(kPhoto); });
  first.join();
  second.join();
  for (const QImage& image : read) {
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(shows(image.pixel(4, 8), kLeft));
    EXPECT_TRUE(shows(image.pixel(28, 8), kRight));
  }
  EXPECT_FALSE(platform::imageFormatsHeldBack());
  EXPECT_EQ(QCoreApplication::libraryPaths(), own);
}

}  // namespace
}  // namespace vorla::app
