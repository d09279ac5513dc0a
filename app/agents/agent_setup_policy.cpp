/*
 * Sorts the setup page's navigations and hands clicked links that lead elsewhere to the browser.
 * allows compares the target with pageUrl_ and passes a refused click to leave, which checks the
 * address, opens it and emits left. The opener is shared by the whole process under a mutex, so
 * replacing it affects every policy.
 */
#include "app/agents/agent_setup_policy.hpp"

#include <mutex>
#include <utility>

#include "app/links/quick/link_opening.hpp"
#include "app/webview/web_navigation.hpp"

namespace vorla::app {

namespace {

std::mutex openerMutex;
std::shared_ptr<platform::IUrlOpener> installedOpener;  // under openerMutex

// Returns a shared_ptr taken under the lock, so open runs without the mutex and the opener
// outlives a replacement made meanwhile.
std::shared_ptr<platform::IUrlOpener> processOpener() {
  std::lock_guard lock(openerMutex);
  if (!installedOpener) installedOpener = std::make_shared<platform::DesktopUrlOpener>();
  return installedOpener;
}

}  // namespace

bool agentSetupStaysInside(const QUrl& target, const QUrl& page) {
  return target.host() == page.host() && target.path() == page.path();
}

bool agentSetupOpenable(const QUrl& address) {
  const QString scheme = address.scheme();
  return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !address.host().isEmpty();
}

AgentSetupPolicy::AgentSetupPolicy(QObject* parent) : QObject(parent) {}

void AgentSetupPolicy::setUrlOpenerForProcess(std::shared_ptr<platform::IUrlOpener> opener) {
  std::lock_guard lock(openerMutex);
  installedOpener = std::move(opener);
}

bool AgentSetupPolicy::allows(const QString& target, int type, bool mainFrame) {
  (void)mainFrame;
  const QUrl address(target);
  if (agentSetupStaysInside(address, pageUrl_)) return true;
  if (type == web_navigation::LinkClicked && !target.isEmpty()) leave(target);
  return false;
}

// Unlike agentSetupOpenable, this accepts any scheme, so a true result does not mean that leave
// would open the address.
bool AgentSetupPolicy::isValidAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return !address.isEmpty() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

bool AgentSetupPolicy::leave(const QString& address) {
  const QUrl url(address);
  bool opened = false;
  if (agentSetupOpenable(url)) {
    opened = processOpener()->open(url.toString(QUrl::FullyEncoded).toStdString());
    if (!opened) toastUnopenedLink();
  }
  // Emitted whatever happened above. The toast appears only when an open was tried and failed.
  Q_EMIT left(address);
  return opened;
}

}  // namespace vorla::app
