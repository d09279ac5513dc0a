#pragma once
// The application delegate's deep-link hand-over. Links that arrive (from the single-instance
// activation) before the start-up installs its handler wait in a queue, oldest first and each
// at most once; once the handler exists they go straight to it. The start-up installs the
// handler and delivers the queue in one step (releaseQueuedDeepLinks). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/log/system_log.hpp"

namespace vorla::app {

class MacAppDelegate {
 public:
  using DeepLinkHandler = std::function<void(const std::string& url)>;

  MacAppDelegate() = default;
  MacAppDelegate(const MacAppDelegate&) = delete;
  MacAppDelegate& operator=(const MacAppDelegate&) = delete;

  // Subsystem "ai.vorlaapp.vorla.macos", category "DeepLink".
  const platform::SystemLogger& logger() const { return logger_; }

  // One link, as its absolute text: to the handler when there is one, else queued (a link
  // equal to one already queued is dropped).
  void handleDeepLink(const std::string& url);

  bool hasDeepLinkHandler() const { return static_cast<bool>(deepLinkHandler_); }
  // Installed once; later calls are ignored.
  void setDeepLinkHandler(DeepLinkHandler handler);

  const std::vector<std::string>& pendingDeepLinks() const { return pendingDeepLinks_; }
  // The queue, leaving it empty.
  std::vector<std::string> takePendingDeepLinks();

 private:
  platform::SystemLogger logger_{"ai.vorlaapp.vorla.macos", "DeepLink"};
  DeepLinkHandler deepLinkHandler_;
  std::vector<std::string> pendingDeepLinks_;
};

// The start-up's switch: installs `deliver` as the delegate's handler, takes the queue, and,
// when it held links, logs their number on the delegate's logger and passes each to `deliver`
// in order. Later links go through the handler.
void releaseQueuedDeepLinks(MacAppDelegate& delegate, const MacAppDelegate::DeepLinkHandler& deliver);

}  // namespace vorla::app
