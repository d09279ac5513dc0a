// The process's quick chat: the controller over the shared presenter, its panel window, Qt's
// desktop and the standard user defaults.
#include <QQmlEngine>

#include <memory>

#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/quickchat/presenter_quick_chat_host.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {

MacQuickChatEnvironment processQuickChatEnvironment() {
  MacQuickChatEnvironment environment;
  environment.host = std::make_unique<PresenterQuickChatHost>();
  environment.makeWindow = [](MacQuickChat& quick) -> std::unique_ptr<IQuickChatWindow> {
    return std::make_unique<MacQuickChatPanel>(quick);
  };
  // The desktop's setting as the views see it by default (followed by the main window).
  environment.desktop.reduceMotion = [] {
    return platform::EnvironmentValues::defaultValue(platform::EnvironmentKey::ReduceMotion).toBool();
  };
  environment.defaults = platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite);
  return environment;
}

MacQuickChat& MacQuickChat::shared() {
  static MacQuickChat* quick = [] {
    auto* made = new MacQuickChat(processQuickChatEnvironment(), nullptr);
    MacQuickChatDrag::shared().setTarget(made);
    return made;
  }();
  return *quick;
}

MacQuickChat* MacQuickChat::create(QQmlEngine*, QJSEngine*) {
  MacQuickChat* quick = &shared();
  QQmlEngine::setObjectOwnership(quick, QQmlEngine::CppOwnership);
  return quick;
}

}  // namespace vorla::app
