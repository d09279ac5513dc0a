// The module's plugin in the application (vorla_app_webview_runtime), loaded where a page is
// first shown.
//
// The web engine reads Qt's shared OpenGL context as it starts, whatever draws the windows: with
// none it ends the program. Where the windows draw with OpenGL, the application's start made that
// context before the first window (web_engine_sharing.hpp). Where they draw with Qt Quick's
// software renderer, no window needs OpenGL, so the context is made here, as the module is first
// imported and before any page: the engine then draws its pages on the processor too.
#include <QtQml/qqmlextensionplugin.h>

#include "app/webview/web_engine_sharing.hpp"
#include "app/webview/web_engine_start.hpp"

extern void qml_register_types_Vorla_WebView();
Q_GHS_KEEP_REFERENCE(qml_register_types_Vorla_WebView)

class VorlaWebViewRuntimePlugin final : public QQmlEngineExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

 public:
  explicit VorlaWebViewRuntimePlugin(QObject* parent = nullptr) : QQmlEngineExtensionPlugin(parent) {
    volatile auto registration = &qml_register_types_Vorla_WebView;
    Q_UNUSED(registration)
  }

  // On the engine's thread (the main thread), before any of the module's types is made.
  void initializeEngine(QQmlEngine*, const char*) override {
    vorla::app::ensureWebEngineContext();
    vorla::app::readWebPagesToAssistiveTechnologies();
  }
};

#include "web_view_runtime_plugin.moc"
