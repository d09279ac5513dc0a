#include "app/webview/web_engine_startup.hpp"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace vorla::app {

void initializeWebEngine() { QtWebEngineQuick::initialize(); }

}  // namespace vorla::app

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its objects through a base of another size: its own way, not a
// fault the address checker should stop a sanitized build for. Only programs that start the
// engine carry this default; ASAN_OPTIONS still adds to it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
