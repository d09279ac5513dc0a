#include "app/shell/main/real_host_app_steps.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/composer/attachment_preview_files.hpp"
#include "app/shell/main/first_frame.hpp"
#include "app/shell/main/first_frame_plugins.hpp"
#include "app/shell/main/push_environment.hpp"
#include "app/shell/push/mac_push.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/push/push_token_bridge.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"
#include "app/shell/window/toast_panel.hpp"
#include "app/shell/window/main_window.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/inference/network/network_status.hpp"

namespace vorla::app {

bool& pushBridgeRegistered() {
  static bool registered = false;
  return registered;
}

HostAppSteps realHostAppSteps(SharedModuleSettings shared, MacAppDelegateAdaptor::LinkSource links) {
  HostAppSteps steps;
  steps.linkSource = std::move(links);
  // A second start's activation: the main window comes forward, or a new one is made.
  steps.openWindowAction = [] { return std::function<void()>([] { MacWindowPresenter::shared().showMainWindow(); }); };
  steps.makeConnectivityMonitor = makeNetlinkConnectivityMonitor;
  // Only with a push distributor on the session bus; without one this device cannot receive pushes.
  steps.registerPushTokenBridge = [] {
    pushBridgeRegistered() =
        registerPushTokenBridge(QDBusConnection::sessionBus(), [] { return PushTokenBridgeImpl::shared(); });
  };
  // The notification server's actions and the connector's pushes reach the delegate.
  steps.installNotificationDelegate = [] {
    MacPushNotificationDelegate::setSharedEnvironment(processPushEnvironment());
    MacPushNotificationDelegate::shared().becomeNotificationCenterDelegate();
    if (pushBridgeRegistered()) {
      PushTokenBridgeImpl::shared()->setMessageHook([](const QByteArray& message, const QString&) {
        MacPushNotificationDelegate::shared().receiveMessage(message);
      });
    }
  };
  // The eager singletons the first window does not draw are built right after its first frame
  // (step 13), in the modules' order; what the window asks for is built as it asks.
  steps.startSharedModule = [shared = std::move(shared)] { startSharedModule(shared, platform::EagerBuilds::onRequest); };
  // The delivered notifications' cleanup and the waiting-chats badge (step 7) read the notes'
  // view model, which the first window does not draw: they start right after its first frame
  // (step 13), before the eager singletons.
  auto afterFrame = std::make_shared<std::vector<std::function<void()>>>();
  steps.startDeliveredCleanup = [afterFrame] { afterFrame->push_back([] { MacPush::startDeliveredCleanup(); }); };
  steps.postToMainLoop = [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  };
  steps.removeAttachmentPreviews = [] { AttachmentPreviewFiles::shared().removeAll(); };
  steps.handleDeepLink = [](const std::string& url) { di::Inject().deepLinkCoordinator()->handleDeepLinkUrl(url); };
  steps.networkStatusRepo = [] { return di::Inject().networkStatusRepo(); };
  steps.startWindowPresenter = [afterFrame] {
    // The first frame reads only the image formats of the application's own pictures.
    FirstFramePlugins::narrow();
    try {
      MacMainWindow::shared().start();
      // The quick chat's hot key opens and closes its panel.
      MacQuickChatShortcut::shared().start([] { MacQuickChat::shared().toggle(); });
    } catch (...) {
      FirstFramePlugins::widen();
      throw;
    }
    afterFirstFrame(MacMainWindow::shared().window(), [afterFrame] {
      FirstFramePlugins::widen();
      try {
        for (auto& task : std::exchange(*afterFrame, {})) task();
        buildEagerSingletons();
      } catch (const std::exception& error) {
        // As a container that cannot start: the program ends with the reason.
        std::fprintf(stderr, "vorla: %s\n", error.what());
        QCoreApplication::exit(1);
      }
    });
  };
  steps.startToasts = [] { MacToasts::shared().start(); };
  return steps;
}

}  // namespace vorla::app
