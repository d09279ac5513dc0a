#pragma once
// The application value and its start-up: everything the user interface needs of the shared
// core is wired here, on the main thread, before the first window exists. The container is
// started synchronously and once before anything reads `Inject`: before the links that
// arrived early are handed to the deep-link coordinator, before the network path monitor can
// report, and before the window presenter and the toast panel observe shared state.
//
// The start-up's collaborators come in through HostAppSteps, so that a test can stand in for
// each of them and see the order; the `vorla` program passes the real ones (realHostAppSteps).

#include <functional>
#include <memory>
#include <string>

#include "app/shell/main/mac_app_delegate.hpp"
#include "platform/netlink/network_path_monitor.hpp"
#include "shared/inference/network/network_status.hpp"

namespace vorla::app {

// A network path monitor over all interface kinds: reports each new path to its handler on a
// thread of its own.
class ConnectivityMonitor {
 public:
  virtual ~ConnectivityMonitor() = default;
  // Before start.
  virtual void setPathUpdateHandler(platform::NetworkPathMonitor::Handler handler) = 0;
  // Starts reporting on a new thread named `threadName`. Throws std::system_error when the
  // kernel cannot be watched.
  virtual void start(const std::string& threadName) = 0;
};

// The netlink monitor (stopped when dropped).
std::unique_ptr<ConnectivityMonitor> makeNetlinkConnectivityMonitor();

// The application delegate's adaptor: makes and owns the one MacAppDelegate, and passes it the
// links that reach the application (the command line's, and those a second start forwards).
class MacAppDelegateAdaptor {
 public:
  // Connects the delegate to where the links come from; called once, from the constructor.
  using LinkSource = std::function<void(MacAppDelegate&)>;

  explicit MacAppDelegateAdaptor(const LinkSource& source) {
    if (source) source(delegate_);
  }
  MacAppDelegate& delegate() { return delegate_; }

 private:
  MacAppDelegate delegate_;
};

struct HostAppSteps {
  // Step 1: where links come from; they are queued in the delegate until step 9.
  MacAppDelegateAdaptor::LinkSource linkSource;
  // Step 2: the window-opening action.
  std::function<std::function<void()>()> openWindowAction;
  // Step 3: the monitor, not started yet.
  std::function<std::unique_ptr<ConnectivityMonitor>()> makeConnectivityMonitor;
  // Step 4: PushTokenService's bridge.
  std::function<void()> registerPushTokenBridge;
  // Step 5: the notification centre's delegate.
  std::function<void()> installNotificationDelegate;
  // Step 6: builds the analytics client and the device-owner prompt and starts the container.
  std::function<void()> startSharedModule;
  // Step 7.
  std::function<void()> startDeliveredCleanup;
  // Step 8: posts a task to run on the main thread once the event loop turns.
  std::function<void(std::function<void()>)> postToMainLoop;
  // Step 8: the task's one call (may throw; dropped).
  std::function<void()> removeAttachmentPreviews;
  // Steps 9 and 10: one link, as its absolute text, to the container's deep-link coordinator.
  std::function<void(const std::string&)> handleDeepLink;
  // Step 11: the network status repository, looked up on every path.
  std::function<std::shared_ptr<inference::INetworkStatusRepo>()> networkStatusRepo;
  // Step 13.
  std::function<void()> startWindowPresenter;
  // Step 14.
  std::function<void()> startToasts;
};

class HostApp {
 public:
  // The start-up, on the main thread, in its fourteen steps. Reports no failure of its own;
  // what startSharedModule throws (the container could not start) reaches the caller. A monitor
  // that cannot start is logged and left out: the repository keeps the container's state.
  explicit HostApp(HostAppSteps steps);
  // Stops the monitor's thread.
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  MacAppDelegate& delegate() { return appDelegate_.delegate(); }
  // Brings the main window forward.
  const std::function<void()>& openWindow() const { return openWindow_; }
  // Null when the monitor could not start.
  ConnectivityMonitor* connectivityMonitor() const { return connectivityMonitor_.get(); }

 private:
  HostAppSteps steps_;
  MacAppDelegateAdaptor appDelegate_;
  std::function<void()> openWindow_;
  std::unique_ptr<ConnectivityMonitor> connectivityMonitor_;
};

}  // namespace vorla::app
