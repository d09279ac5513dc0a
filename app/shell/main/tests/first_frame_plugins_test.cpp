// Qt's plugin folders as the first window's first frame sees them: every category of the
// process's plugin folders as they are at the start, whatever was installed after the program was
// built, but of the image formats only the SVG plugin; afterwards Qt's own folders again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/shell/main/first_frame_plugins.hpp"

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

}  // namespace
}  // namespace vorla::app
