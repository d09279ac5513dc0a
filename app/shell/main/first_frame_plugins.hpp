#pragma once
// Qt's plugin folders as the first frame sees them. Qt Quick's first picture asks the image
// reader for every format it knows, and the reader offers every PNG it reads to each image plugin
// before its own reader: either loads every image-format plugin of the system (a dozen libraries
// and theirs), while the first window draws only the application's own SVG artwork and the
// controls' PNG images (Qt's own reader). So from the first window's start until its first frame,
// Qt sees its plugin folders through a folder of links made at that start in a folder only this
// user can enter (the session's runtime folder, else the temporary folder): each of the process's
// plugin folders as it is then, every category in it (whatever was installed after the program
// was built) but the image formats, of which only the SVG plugin. Afterwards Qt's own folders are
// back and the links go. An image in another format read before then (a restored chat's photo)
// brings them back at once and is read (platform/qt/image_formats.hpp).

namespace vorla::app {

class FirstFramePlugins {
 public:
  // Between `narrow` and `widen` the image formats are the first frame's. Main thread, with the
  // application object made; nothing when already narrowed or when no private folder can be
  // made.
  static void narrow();
  // Qt's own plugin folders again, the links removed; nothing when not narrowed. Any thread.
  static void widen();
};

}  // namespace vorla::app
