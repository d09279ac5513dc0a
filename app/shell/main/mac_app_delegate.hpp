#pragma once
// The application delegate: what the desktop tells the whole application reaches the shared
// core and the window presenter.
// - Away and back: the user counts as away at once on sleep, the screens asleep, another login
//   session taking the seat or the screen locked (platform/presence), and 10 s after the
//   application stopped being in view without coming back; back when the application becomes
//   active or, once nothing hides it, it is in view again. In view: the main window exposed, or
//   the quick chat panel on screen, or the reply asked for while that panel was on screen still
//   on its way after it went (its replies come as in the main window). The app
//   phase and the shared lifecycle follow ("Away", "Back in view" under "Lifecycle"); every
//   activation reports onForegrounded. While a reply is in flight and the user is not looking,
//   a "Finish cloud reply" activity is held (HostedReplyActivity).
// - Links: every URL that reaches the application (the command line, a second start) passes
//   through openURLs/handleDeepLink: file URLs go to the opened-files batcher, a link repeated
//   within 2 s is dropped, the application's own "share", "new-chat" and "new-family-chat" are
//   handled here, the rest go to the deep-link handler, or wait in a queue until the start-up
//   installs it (releaseQueuedDeepLinks). Log lines under "DeepLink".
// - The text-size key (Ctrl+"=" exactly), the dock menu's model, the reopen of a second start
//   (the main window comes forward whenever it is not shown, the quick chat panel up or not),
//   the quit's freeze and the support-mail routine.
// Main thread only; every clock and outside collaborator comes in through the environment.

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "platform/log/system_log.hpp"
#include "platform/presence/presence_monitor.hpp"
#include "platform/presence/process_activities.hpp"
#include "shared/model/chat_message.hpp"

class QKeyEvent;

namespace platform {
class IUrlOpener;
class IWorkspace;
}
namespace vorla::account {
class IAppLifecycleRepo;
}

namespace vorla::app {

class MacWindowPresenter;
class MacTextSize;
class MacAppPhase;
class MacOpenedFiles;

using platform::ProcessActivities;

// What the application and its windows say now.
struct MacApplicationState {
  // The application has the focus (Qt's application state is active).
  std::function<bool()> isActive;
  // The main window is exposed and not minimised (the occlusion state's visible flag).
  std::function<bool()> isMainWindowVisible;
  // Any of the application's windows is shown.
  std::function<bool()> hasVisibleWindows;
  // The quick chat panel is on screen.
  std::function<bool()> isQuickChatShown;
  // A reply is on its way in the chat (the one chat of the main window and the quick chat panel).
  std::function<bool()> isChatResponding;
};

// Reads files into pending attachments off the main thread (`existing` already pending), then
// hands what it made to `done` on the main thread, in file order.
using AttachmentReader = std::function<void(std::vector<std::filesystem::path> files, std::int64_t existing,
                                            std::function<void(std::vector<model::PendingAttachment>)> done)>;

// A modal alert: its message, informative text and buttons; the index of the button chosen.
using AlertPresenter =
    std::function<int(const QString& message, const QString& informative, const std::vector<QString>& buttons)>;

struct MacAppDelegateEnvironment {
  MacApplicationState application;
  // Empty: the process's shared lifecycle.
  std::function<std::shared_ptr<account::IAppLifecycleRepo>()> appLifecycle;
  std::shared_ptr<ProcessActivities> activities;
  // The away grace, the gather, the duplicate windows. Empty: the system's.
  std::shared_ptr<platform::TimerClock> clock;
  // Null: the shared presenter, text size and app phase.
  MacWindowPresenter* presenter = nullptr;
  MacTextSize* textSize = nullptr;
  MacAppPhase* appPhase = nullptr;
  std::function<void(std::vector<model::PendingAttachment>)> startNewChatWithAttachments;
  std::function<void(const std::string& message, const std::string& icon)> showToast;
  AttachmentReader readAttachments;
  // The app-group container's root (empty function: the process's; none: no container).
  std::function<std::optional<std::filesystem::path>()> containerRoot;
  // The bundle's URL schemes (empty: read from the main bundle).
  std::function<std::vector<std::string>()> bundleURLSchemes;
  // Starts following the presence events (empty: platform::PresenceMonitor over the buses).
  std::function<std::shared_ptr<void>(platform::PresenceMonitor::Handler)> followPresence;
  // Calls `changed` on the main thread whenever the quick chat panel comes on screen or leaves
  // it and whenever a reply in the chat begins or ends, while the result is held (empty: the
  // process's panel and chat).
  std::function<std::shared_ptr<void>(std::function<void()> changed)> followQuickChat;
  std::shared_ptr<platform::IWorkspace> workspace;
  // What opens the links a person clicks in the windows (a reply's, a note's, a legal page's):
  // installed as the windows' open-URL action at the launch. Null: none is installed.
  std::shared_ptr<platform::IUrlOpener> urlOpener;
  std::function<std::string()> supportEmailUri;
  std::function<std::string()> supportEmailAddress;
  AlertPresenter showAlert;
  std::function<void(const QString& text)> copyToClipboard;
  std::function<void()> refreshConversationsIfIdle;
  std::function<void()> freezeHomeRestoration;
  std::function<void()> startUpdater;
  // The push registration's answers (empty: MacPush's).
  std::function<void(const std::string& deviceToken)> pushDidRegister;
  std::function<void()> pushDidFailToRegister;

  // Fills every empty entry with the process's own (the shared objects stay null: they are
  // looked up at their first use, after the shared core has started).
  static MacAppDelegateEnvironment process(MacAppDelegateEnvironment given);

  MacWindowPresenter& windowPresenter() const;
  MacTextSize& textSizeModel() const;
  MacAppPhase& appPhaseModel() const;
};

// One item of the dock menu's model (launchers show the desktop entry's fixed actions).
struct MacDockMenuItem {
  QString title;
  bool enabled = false;
  std::function<void()> action;
};

class HostedReplyActivity {
 public:
  HostedReplyActivity(std::function<std::shared_ptr<account::IAppLifecycleRepo>()> lifecycle,
                      std::shared_ptr<ProcessActivities> activities);
  ~HostedReplyActivity();
  HostedReplyActivity(const HostedReplyActivity&) = delete;
  HostedReplyActivity& operator=(const HostedReplyActivity&) = delete;

  // Begins the activity when none is held and a reply is in flight; it ends when the
  // lifecycle's background replies are over (waited for off the main thread, by one waiter
  // however often the activity begins again meanwhile) or at `end`.
  void update();
  void end();
  bool isHeld() const { return activity_.has_value(); }

 private:
  std::function<std::shared_ptr<account::IAppLifecycleRepo>()> lifecycle_;
  std::shared_ptr<ProcessActivities> activities_;
  std::optional<std::uint64_t> activity_;
  // While the replies' one waiter runs: the holder's life, as that waiter sees it.
  std::shared_ptr<std::uint64_t> waiter_;
};

class MacAppDelegate {
 public:
  using DeepLinkHandler = std::function<void(const std::string& url)>;
  static constexpr double kDuplicateDeepLinkWindow = 2.0;
  static constexpr std::chrono::seconds kAwayGrace{10};

  // The process's collaborators.
  MacAppDelegate();
  explicit MacAppDelegate(MacAppDelegateEnvironment environment);
  ~MacAppDelegate();
  MacAppDelegate(const MacAppDelegate&) = delete;
  MacAppDelegate& operator=(const MacAppDelegate&) = delete;

  // Subsystem "ai.vorlaapp.vorla.macos", category "DeepLink".
  const platform::SystemLogger& logger() const { return logger_; }
  // Same subsystem, category "Lifecycle".
  const platform::SystemLogger& lifecycleLogger() const { return lifecycleLogger_; }

  // ---- launch, reopen and quit
  // The observers (the application's state, the main window's exposure, presence), the
  // text-size key, then the updater's first use.
  void applicationDidFinishLaunching();
  // The home screen's reading place is kept for the next launch.
  void applicationWillTerminate();
  // A second start without links: a main window in view is only raised, else the main window is
  // shown (the quick chat panel, which may be all there is on screen, gives way to it). True
  // when the system was left to act (the main window was in view).
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // The dock menu's model, built on each request: "New Chat", "New Family Chat".
  std::vector<MacDockMenuItem> buildDockMenu();
  void newChatFromDock();
  void newFamilyChatFromDock();
  void refreshConversations();

  // ---- away and back (the observers' handlers)
  void applicationDidBecomeActive() { markBackInView(); }
  void applicationDidResignActive() { resignedActive(); }
  void occlusionChanged();
  // The quick chat panel came or went, or the chat's reply began or ended.
  void quickChatChanged();
  void presenceChanged(platform::PresenceEvent event);
  bool isInView() const;
  bool isAway() const { return isAway_; }
  bool areScreensAsleep() const { return areScreensAsleep_; }
  bool isSessionInactive() const { return isSessionInactive_; }
  bool isScreenLocked() const { return isScreenLocked_; }
  bool hasAwayTask() const { return awayTask_ != 0; }
  const HostedReplyActivity& replyActivity() const { return *replyActivity_; }

  // The text-size key: Ctrl with "=" and no other modifier steps the text size up (as
  // MacTextSize's bigger) and is consumed, also at the largest size; true when consumed.
  bool textSizeKey(const QKeyEvent& event);

  // ---- links
  // File URLs first, as one list, to the opened files; then every other URL in order.
  void openURLs(const std::vector<std::string>& urls);
  void handleDeepLink(const std::string& url);
  bool receiveSharedItems(const std::string& url);
  const std::set<std::string>& appURLSchemes();

  bool hasDeepLinkHandler() const { return static_cast<bool>(deepLinkHandler_); }
  // Installed once; later calls are ignored.
  void setDeepLinkHandler(DeepLinkHandler handler);
  const std::vector<std::string>& pendingDeepLinks() const { return pendingDeepLinks_; }
  // The queue, leaving it empty.
  std::vector<std::string> takePendingDeepLinks();

  // ---- the push registration's answers, passed to the push area
  void didRegisterForRemoteNotifications(const std::string& deviceToken) { environment_.pushDidRegister(deviceToken); }
  void didFailToRegisterForRemoteNotifications() { environment_.pushDidFailToRegister(); }

  // ---- the Help menu's support mail: the mail link, else "No email app is set up".
  void showSupportEmailAlert();

  MacOpenedFiles& openedFiles() { return *openedFiles_; }
  const MacAppDelegateEnvironment& environment() const { return environment_; }

 private:
  void installLifecycleObservers();
  void markAway();
  void markBackInView();
  void markBackIfInView();
  void resignedActive();
  void setPhase(int phase);
  void cancelAwayTask();
  MacWindowPresenter& presenter() const;

  MacAppDelegateEnvironment environment_;
  // In the order of the delegate's fields.
  platform::SystemLogger logger_{"ai.vorlaapp.vorla.macos", "DeepLink"};
  platform::SystemLogger lifecycleLogger_{"ai.vorlaapp.vorla.macos", "Lifecycle"};
  DeepLinkHandler deepLinkHandler_;
  std::vector<std::string> pendingDeepLinks_;
  struct AcceptedLink {
    std::string url;
    std::chrono::nanoseconds receivedAt;
  };
  std::optional<AcceptedLink> lastAcceptedDeepLink_;
  std::uint64_t awayTask_ = 0;
  bool isAway_ = false;
  bool areScreensAsleep_ = false;
  bool isSessionInactive_ = false;
  bool isScreenLocked_ = false;
  // The reply on its way was asked for while the quick chat panel was on screen.
  bool isQuickChatReply_ = false;
  std::unique_ptr<HostedReplyActivity> replyActivity_;
  std::vector<std::shared_ptr<void>> lifecycleObservers_;
  bool textSizeKeyMonitorInstalled_ = false;
  std::unique_ptr<MacOpenedFiles> openedFiles_;
  std::optional<std::set<std::string>> appURLSchemes_;
  // Held weakly by the timers and posted work: gone with the delegate.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The start-up's switch: installs `deliver` as the delegate's handler, takes the queue, and,
// when it held links, logs their number on the delegate's logger and passes each to `deliver`
// in order. Later links go through the handler.
void releaseQueuedDeepLinks(MacAppDelegate& delegate, const MacAppDelegate::DeepLinkHandler& deliver);

// A command-line argument as a URL: an absolute URL (a scheme of two or more characters, then
// ":") as it is, unless a file of that name exists; anything else as a path made absolute against
// `base`, normalised, and given as a file URL.
std::string linkFromArgument(const std::string& argument, const std::filesystem::path& base);

}  // namespace vorla::app
