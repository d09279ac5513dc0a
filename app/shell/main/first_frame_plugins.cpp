#include "app/shell/main/first_frame_plugins.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/qt/image_formats.hpp"

namespace vorla::app {
namespace {

const QString kImageFormats = QStringLiteral("imageformats");
// The one image plugin the first frame reads with: the format of the application's own artwork.
const QString kSvgPlugin = QStringLiteral("libqsvg.so");

// A folder of this user that nobody else can write in.
bool isMineAlone(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

// Where the folder of links goes: the session's runtime folder when it is this user's alone,
// else the temporary folder when nobody else can take what this user makes there (it is this
// user's and only theirs to write, or it has the sticky bit); empty when neither is. The folder
// itself is made owner-only under a name nobody can guess (QTemporaryDir).
QString linksParent() {
  struct stat status {};
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/') && ::stat(runtime.constData(), &status) == 0 && isMineAlone(status) &&
      (status.st_mode & 077) == 0) {
    return QFile::decodeName(runtime);
  }
  const QString temporary = QDir::tempPath();
  if (::stat(QFile::encodeName(temporary).constData(), &status) == 0 &&
      (isMineAlone(status) || (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0))) {
    return temporary;
  }
  return {};
}

// Makes `view`: a link to each category of the plugin folder `folder` as it is now but the image
// formats, of which only the SVG plugin. False when a link could not be made.
bool makeView(const QString& folder, const QString& view) {
  if (!QDir().mkdir(view)) return false;
  for (const QFileInfo& category : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString into = QDir(view).filePath(category.fileName());
    if (category.fileName() != kImageFormats) {
      if (!QFile::link(category.absoluteFilePath(), into)) return false;
      continue;
    }
    if (!QDir().mkdir(into)) return false;
    const QFileInfo svg(QDir(category.absoluteFilePath()).filePath(kSvgPlugin));
    if (svg.exists() && !QFile::link(svg.absoluteFilePath(), QDir(into).filePath(kSvgPlugin))) return false;
  }
  return true;
}

}  // namespace

void FirstFramePlugins::narrow() {
  if (platform::imageFormatsHeldBack()) return;
  const QString parent = linksParent();
  if (parent.isEmpty()) return;
  auto links = std::make_shared<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("vorla-first-frame-XXXXXX")));
  if (!links->isValid()) return;
  const QStringList own = QCoreApplication::libraryPaths();
  QStringList views;
  for (const QString& folder : own) {
    const QString view = links->filePath(QString::number(views.size()));
    if (!makeView(folder, view)) return;  // the links go with `links`
    views.append(view);
  }
  QCoreApplication::setLibraryPaths(views);
  platform::holdBackImageFormats([own, links]() mutable {
    // Every plugin factory looks at the folders again; what was loaded meanwhile stays loaded,
    // held by its real path, so the links can go.
    QCoreApplication::setLibraryPaths(own);
    links.reset();
  });
}

void FirstFramePlugins::widen() { platform::bringBackImageFormats(); }

}  // namespace vorla::app
