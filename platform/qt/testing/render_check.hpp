#pragma once
// What a render test checks in the picture a renderer drew, as a person looking at it would:
// that something was drawn at all, and that the parts drawn in the dark colour scheme are
// darker than the parts drawn in the light one.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/qt/color_scheme.hpp"

namespace platform::uitest {

// A part of the picture drawn in one colour scheme (an item that sets its own).
struct SchemeRegion {
  QRect rect;
  ColorScheme scheme = ColorScheme::Light;
};

// The colour most pixels of `image` inside `rect` have: the background there.
QRgb backgroundColor(const QImage& image, const QRect& rect);

// What is wrong with `image`, one sentence each (none: nothing): nearly every pixel the same
// colour (a blank or flat picture), or a dark region whose background is not darker than the
// background of every light region.
QStringList pictureFaults(const QImage& image, const std::vector<SchemeRegion>& regions);

class QmlView;

// A renderer's last step: draws `view` once more and writes it to `path` as PNG. With
// VORLA_RENDER_CHECK=1 in the environment (cmake/CheckRender.cmake, the render tests) it also
// checks the picture: pictureFaults over the outermost items that set their own colour scheme,
// and every item VORLA_RENDER_SHOWS names (objectNames separated by spaces) shown and wholly
// inside the picture. Returns the renderer's exit status: 0, 1 when nothing was written, 3 for
// a fault (each printed on standard error).
int savePicture(const QmlView& view, const QString& path);

// What a renderer does beyond loading and saving. `beforeSave` runs once the file is loaded
// (waits for content that arrives later; a non-zero status fails the run, the picture is still
// written); `afterSave` gets the status so far and answers the run's (checks of its own).
struct RenderSteps {
  std::function<int(QmlView& view)> beforeSave;
  std::function<int(QmlView& view, int status)> afterSave;
};

// A renderer's whole main: `<name> <file.qml> <out.png> [import dir]...` under a display, the
// software scene graph unless QT_QUICK_BACKEND says otherwise, VORLA_RENDER_SETTLE_MS of running
// before the picture is drawn, then savePicture. Returns the exit status (2 for a bad call).
int runRenderProgram(int argc, char** argv, const char* name, const RenderSteps& steps = {});

}  // namespace platform::uitest
