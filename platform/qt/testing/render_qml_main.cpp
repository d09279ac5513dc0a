// Renders a QML file to PNG, for people to look at:
//   vorla-render-qml <file.qml> <out.png> [import dir]...
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture too (platform/qt/testing/render_check.hpp). VORLA_RENDER_SETTLE_MS lets the
// scene run that long before it is drawn (images and content that arrive asynchronously).

#include "platform/qt/testing/render_check.hpp"

int main(int argc, char** argv) { return platform::uitest::runRenderProgram(argc, argv, "vorla-render-qml"); }
