#include "app/shell/main/first_frame_plugins.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vorla::app {

QString firstFramePluginFolder() {
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("first-frame-plugins"));
  // The platform plugins stand for the whole set: a folder without them would leave the
  // windows without their integrations.
  return QFileInfo(QDir(folder).filePath(QStringLiteral("platforms"))).isDir() ? folder : QString();
}

QStringList& FirstFramePlugins::saved() {
  static QStringList paths;
  return paths;
}

bool& FirstFramePlugins::narrowed() {
  static bool value = false;
  return value;
}

void FirstFramePlugins::narrow() {
  if (narrowed()) return;
  const QString folder = firstFramePluginFolder();
  if (folder.isEmpty()) return;
  saved() = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({folder});
  narrowed() = true;
}

void FirstFramePlugins::widen() {
  if (!narrowed()) return;
  narrowed() = false;
  // Every plugin factory looks at the folders again; what the first frame loaded stays loaded.
  QCoreApplication::setLibraryPaths(saved());
  saved().clear();
}

}  // namespace vorla::app
