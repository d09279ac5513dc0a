#include "app/shell/startup/mac_app_delegate.hpp"

#include <algorithm>
#include <utility>

namespace vorla::app {

void MacAppDelegate::handleDeepLink(const std::string& url) {
  if (deepLinkHandler_) {
    logger_.info("Delivering a deep link event to the coordinator");
    deepLinkHandler_(url);
    return;
  }
  if (std::find(pendingDeepLinks_.begin(), pendingDeepLinks_.end(), url) != pendingDeepLinks_.end()) return;
  logger_.info("Queueing a deep link event until app coordination is ready");
  pendingDeepLinks_.push_back(url);
}

void MacAppDelegate::setDeepLinkHandler(DeepLinkHandler handler) {
  if (!deepLinkHandler_) deepLinkHandler_ = std::move(handler);
}

std::vector<std::string> MacAppDelegate::takePendingDeepLinks() { return std::exchange(pendingDeepLinks_, {}); }

void releaseQueuedDeepLinks(MacAppDelegate& delegate, const MacAppDelegate::DeepLinkHandler& deliver) {
  delegate.setDeepLinkHandler(deliver);
  const auto links = delegate.takePendingDeepLinks();
  if (links.empty()) return;
  delegate.logger().info("Delivering " + std::to_string(links.size()) + " queued deep link event(s)");
  for (const auto& link : links) deliver(link);
}

}  // namespace vorla::app
