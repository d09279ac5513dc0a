#pragma once
// The application-update framework as its host sees it: a controller that starts the updater,
// says whether a user-initiated check can run now and runs one, and a delegate that the
// framework asks for the allowed channels and tells of what it found and did.
//
// `FeedUpdater` (feed_updater.hpp) is this framework over the signed feed. It never downloads
// or replaces files (packages are installed by the system's package manager), so it never says
// that an update will be installed on quit; a scripted controller in tests does.

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "app/shell/updates/update_feed.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app::updates {

// What the framework hands to the delegate; every call comes on the main thread.
class UpdaterDelegate {
 public:
  virtual ~UpdaterDelegate() = default;
  // Read at each check: the channels offered besides the default one.
  virtual std::set<std::string> allowedChannels() = 0;
  // An update is downloaded and will be installed when the application quits; `installNow`
  // installs it at once and relaunches. The answer: whether the framework may wait for the quit.
  virtual bool willInstallUpdateOnQuit(std::function<void()> installNow) = 0;
  // A check (scheduled or the user's) has ended, with or without an update.
  virtual void didFinishUpdateCycle() = 0;
  virtual bool supportsGentleScheduledUpdateReminders() = 0;
  // Whether the framework's own window should show an update a scheduled check found.
  virtual bool shouldHandleShowingScheduledUpdate(bool inImmediateFocus) = 0;
  // The framework will (true) or will not (false) show `release` in its own window.
  virtual void willHandleShowingUpdate(bool handleShowing, const Release& release) = 0;
  // The framework's window for an update is closing.
  virtual void willFinishUpdateSession() = 0;
};

// Starting the updater failed.
class UpdaterStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UpdateController {
 public:
  virtual ~UpdateController() = default;
  // Throws UpdaterStartError. Called once, on the main thread.
  virtual void startUpdater() = 0;
  // Whether a user-initiated check can run now (false before the start and while a check runs).
  virtual platform::StateStream<bool> canCheckForUpdates() const = 0;
  // A user-initiated check, shown in the framework's own window; nothing while one cannot run.
  virtual void checkForUpdates() = 0;
};

}  // namespace vorla::app::updates
