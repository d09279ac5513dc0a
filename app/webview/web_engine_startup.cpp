#include "app/webview/web_engine_startup.hpp"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "app/webview/web_engine_start.hpp"

namespace vorla::app {

void initializeWebEngine() {
  readWebPagesToAssistiveTechnologies();
  QtWebEngineQuick::initialize();
}

}  // namespace vorla::app

#if defined(__SANITIZE_ADDRESS__)
// When a page goes (QtWebEngineCore::WebContentsAdapter::~WebContentsAdapter(), or a frame's
// teardown run from the event loop), Chromium inside Debian's libQt6WebEngineCore.so.6 (6.4)
// frees an 88-byte object of its own through a 24-byte base with a sized delete, at
// libQt6WebEngineCore.so.6+0x4173e9a: its allocation and its free are both the engine's. The
// address checker takes no suppression for this report and the engine's frames have no names,
// so the check is off in the programs that start the engine, and only there; ASAN_OPTIONS still
// adds to this default (new_delete_type_mismatch=1 shows the report).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
