// Draws a QML file of Markdown views to PNG once its root says it is `ready` (parses finish off
// the main thread), for people to look at:
//   markdown-render-qml <file.qml> <out.png>
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture too (platform/qt/testing/render_check.hpp).

#include <QVariant>

#include <chrono>
#include <cstdio>

#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

int main(int argc, char** argv) {
  platform::uitest::RenderSteps steps;
  steps.beforeSave = [](platform::uitest::QmlView& view) {
    int status = 0;
    if (!platform::uitest::waitUntil([&] { return view.root()->property("ready").toBool(); }, std::chrono::seconds(20))) {
      std::fprintf(stderr, "the views did not finish parsing\n");
      status = 1;
    }
    // One more turn for the documents written after the last parse.
    platform::uitest::nextMainTurns();
    platform::uitest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    return status;
  };
  return platform::uitest::runRenderProgram(argc, argv, "markdown-render-qml", steps);
}
