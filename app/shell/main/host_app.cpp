/*
 * Runs the start-up in a fixed order on one thread and then holds its results. The initializer
 * list covers steps 1 to 3, so links are being queued in the delegate before the shared module
 * starts. The constructor body starts that module, hands the queued links over, and then lets the
 * path monitor and the two observers of shared state begin. The order matters because the later
 * steps use what step 6 started.
 */
#include "app/shell/main/host_app.hpp"

#include <system_error>
#include <utility>

#include "app/shell/startup/connectivity.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

namespace {

// Forwards to the platform monitor it holds by value, so the two share one lifetime.
class NetlinkConnectivityMonitor final : public ConnectivityMonitor {
 public:
  void setPathUpdateHandler(platform::NetworkPathMonitor::Handler handler) override {
    monitor_.setPathUpdateHandler(std::move(handler));
  }
  void start(const std::string& threadName) override { monitor_.start(threadName); }

 private:
  platform::NetworkPathMonitor monitor_;
};

const platform::SystemLogger& startupLogger() {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "Startup"};
  return logger;
}

}  // namespace

std::unique_ptr<ConnectivityMonitor> makeNetlinkConnectivityMonitor() {
  return std::make_unique<NetlinkConnectivityMonitor>();
}

// The members are declared in the order they are initialized, with steps_ first, because the other
// three initializers read it.
HostApp::HostApp(HostAppSteps steps)
    : steps_(std::move(steps)),
      appDelegate_(steps_.linkSource),                                                       // 1
      openWindow_(steps_.openWindowAction ? steps_.openWindowAction() : std::function<void()>{}),  // 2
      connectivityMonitor_(steps_.makeConnectivityMonitor()) {                               // 3
  steps_.registerPushTokenBridge();      // 4
  steps_.installNotificationDelegate();  // 5
  steps_.startSharedModule();            // 6
  steps_.startDeliveredCleanup();        // 7
  // 8: not awaited; a failure (no folder, or one that cannot be removed) is dropped unlogged.
  steps_.postToMainLoop([remove = steps_.removeAttachmentPreviews] {
    try {
      remove();
    } catch (...) {
    }
  });
  // 9: each link makes its own look-up of the coordinator.
  const MacAppDelegate::DeepLinkHandler handler = [deliver = steps_.handleDeepLink](const std::string& url) {
    deliver(url);
  };
  delegate().setDeepLinkHandler(handler);
  // 10: the queue is emptied before the first link is delivered.
  releaseQueuedDeepLinks(delegate(), handler);
  // 11
  connectivityMonitor_->setPathUpdateHandler(connectivityPathHandler(steps_.networkStatusRepo));
  // 12
  try {
    // Step 11 has to come first: the handler is set before reports can begin.
    connectivityMonitor_->start(kConnectivityQueueLabel);
  } catch (const std::system_error& error) {
    startupLogger().error(std::string("The network path cannot be watched: ") + error.what());
    connectivityMonitor_.reset();
  }
  steps_.startWindowPresenter();  // 13
  steps_.startToasts();           // 14
}

// Members are destroyed in reverse order of declaration, so the monitor goes before the delegate
// and the steps.
HostApp::~HostApp() = default;

}  // namespace vorla::app
