#pragma once
// Qt's plugin folders as the first frame sees them. Qt Quick's first picture asks the image
// reader for every format it knows, which loads every image-format plugin of the system (a dozen
// libraries and theirs); the first window draws only the application's own SVG artwork and the
// controls' PNG images (Qt's own reader). Until the first frame, the plugin folders are seen
// through the folder of links the build puts beside the program (`first-frame-plugins`: every
// category of Qt's plugin folder but the image formats, of which only the SVG plugin), and
// afterwards through Qt's own again, so every format reads from then on.

#include <QString>
#include <QStringList>

namespace vorla::app {

// The folder of links beside the program, empty when the build made none.
QString firstFramePluginFolder();

// Between `narrow` and `widen` the image formats are the first frame's. Without the folder of
// links, both do nothing. Main thread, with the application object made.
class FirstFramePlugins {
 public:
  static void narrow();
  static void widen();

 private:
  static QStringList& saved();
  static bool& narrowed();
};

}  // namespace vorla::app
