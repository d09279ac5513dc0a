/*
 * Turns desktop events into the application's lifecycle and routes incoming links. Window,
 * presence, activation and quick chat signals all end in markAway or markBackInView, which share
 * isAway_ and the grace timer in awayTask_ and tell the lifecycle repository and the reply
 * activity. Links pass a duplicate test and then go to the file intake, the share intake, the
 * presenter or the deep-link handler, or wait in a queue until that handler is set. What it needs
 * from outside comes through the environment, whose empty fields are filled with the process's own
 * collaborators. Callbacks that may outlive the delegate hold a weak reference to alive_ and test
 * it first.
 */
#include "app/shell/main/mac_app_delegate.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/chat/chat_view_model.hpp"
#include "app/composer/dropped_file_intake.hpp"
#include "app/composer/pending_attachment_builder.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/shell/mac_app_phase.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/mac_updater.hpp"
#include "app/shell/main/mac_opened_files.hpp"
#include "app/shell/main/main_thread.hpp"
#include "app/shell/push/mac_push.hpp"
#include "app/shell/main/support_alert.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/url_opener.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/di/inject.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"

namespace vorla::app {

namespace {

using Nanos = std::chrono::nanoseconds;

// Any top-level window counts, whether or not it is the main one, but a minimized one does not,
// even though Qt may still call it visible.
bool anyWindowVisible() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible() && window->visibility() != QWindow::Minimized) return true;
  }
  return false;
}

// One off-main job per read; its attachments come back on the main thread behind the reader's
// own deliveries.
void readOffMain(std::vector<std::filesystem::path> files, std::int64_t existing,
                 std::function<void(std::vector<model::PendingAttachment>)> done) {
  // One scope serves the whole process and is made on the first read. The job owns its file list
  // and its callback, so a read does not depend on its caller staying alive.
  static const platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  scope.launch([files = std::move(files), existing, done = std::move(done)] {
    // Shared between the adder that fills it and the posted task that reads it, so the batch
    // outlives this job.
    auto collected = std::make_shared<MacCollectedAttachments>();
    PendingAttachmentBuilder::readAttachments(files, existing, MacCollectedAttachments::adder(collected));
    postToMain([collected, done] { done(collected->attachments()); });
  });
}

// "CFBundleURLTypes" (a list of dictionaries) → their "CFBundleURLSchemes" texts, in order.
std::vector<std::string> mainBundleURLSchemes() {
  std::vector<std::string> schemes;
  std::shared_ptr<const platform::BundleInfo> bundle;
  try {
    bundle = platform::mainBundle();
  } catch (const std::exception&) {
    // Without a bundle the list is empty; appURLSchemes still adds "vorla" to it.
    return schemes;
  }
  const auto types = bundle->value("CFBundleURLTypes");
  if (!types || !types->is_array()) return schemes;
  // One entry that is not a dictionary discards the whole list, so this loop runs before anything
  // is collected. The next loop is milder and skips just the entry that has no usable scheme list.
  for (const auto& type : *types) {
    if (!type.is_object()) return {};
  }
  for (const auto& type : *types) {
    const auto found = type.find("CFBundleURLSchemes");
    if (found == type.end() || !found->is_array()) continue;
    // A type's schemes are taken all together or not at all: a list holding one text and one
    // number adds nothing.
    bool allTexts = true;
    for (const auto& scheme : *found) allTexts = allTexts && scheme.is_string();
    if (!allTexts) continue;
    for (const auto& scheme : *found) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

// The URL's scheme (text before the first ":", when it is a scheme) and host (after "//").
struct LinkParts {
  std::optional<std::string> scheme;
  std::optional<std::string> host;
};

LinkParts partsOf(const std::string& url) {
  LinkParts parts;
  const QUrl parsed(QString::fromStdString(url));
  if (!parsed.isValid()) return parts;
  if (!parsed.scheme().isEmpty()) parts.scheme = parsed.scheme().toStdString();
  if (parsed.host().isEmpty() && url.find("//") == std::string::npos) return parts;
  // Hosts are compared exactly: the text as written, not lower-cased.
  const auto afterScheme = url.find("://");
  if (afterScheme == std::string::npos) return parts;
  const auto start = afterScheme + 3;
  auto end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (auto colon = authority.find(':'); colon != std::string::npos) authority = authority.substr(0, colon);
  if (!authority.empty()) parts.host = authority;
  return parts;
}

bool isFileURL(const std::string& url) { return url.rfind("file:", 0) == 0; }

// Ctrl+"=" exactly, on the application's windows: watched before each window's own handling.
class TextSizeKeyFilter final : public QObject {
 public:
  // The application object is the parent, so the filter can outlive the delegate it refers to;
  // hence the weak reference.
  explicit TextSizeKeyFilter(MacAppDelegate& delegate, std::shared_ptr<bool> alive)
      : QObject(QCoreApplication::instance()), delegate_(delegate), alive_(std::move(alive)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application-wide filter is offered the events of every object, so those not addressed to
    // a window are passed on. The expiry test has to stand before the use of delegate_, and the
    // type test before the cast below.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || alive_.expired()) return false;
    return delegate_.textSizeKey(*static_cast<QKeyEvent*>(event));
  }

 private:
  MacAppDelegate& delegate_;
  std::weak_ptr<bool> alive_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The process's collaborators.

MacAppDelegateEnvironment MacAppDelegateEnvironment::process(MacAppDelegateEnvironment given) {
  auto& e = given;
  // The lambdas below copy this pointer and not a reference to the environment, which is a
  // parameter and is gone once this function returns. Fields that already hold something are left
  // as they are, so a caller can replace some collaborators and get the defaults for the rest.
  MacWindowPresenter* givenPresenter = e.presenter;
  if (!e.application.isActive) {
    e.application.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  }
  if (!e.application.isMainWindowVisible) {
    e.application.isMainWindowVisible = [givenPresenter] {
      QWindow* window = (givenPresenter ? *givenPresenter : MacWindowPresenter::shared()).mainWindow();
      // Being visible is not enough: the window must also be exposed, which is Qt's word for
      // having something to show on the screen.
      return window != nullptr && window->isExposed() && window->visibility() != QWindow::Minimized &&
             window->visibility() != QWindow::Hidden;
    };
  }
  if (!e.application.hasVisibleWindows) e.application.hasVisibleWindows = anyWindowVisible;
  const auto presenterOf = [givenPresenter]() -> MacWindowPresenter& {
    return givenPresenter ? *givenPresenter : MacWindowPresenter::shared();
  };
  if (!e.application.isQuickChatShown) {
    e.application.isQuickChatShown = [presenterOf] {
      // The cast gives null both when there is no quick chat and when it is of another type;
      // either way the panel counts as not shown.
      const auto* quick = dynamic_cast<const MacQuickChat*>(presenterOf().quickChat());
      return quick != nullptr && quick->isUp();
    };
  }
  if (!e.application.isChatResponding) {
    e.application.isChatResponding = [presenterOf] {
      const chat::ChatViewModel* chat = presenterOf().chat();
      return chat != nullptr && chat->uiState().rest().isResponding;
    };
  }
  if (!e.followQuickChat) {
    e.followQuickChat = [presenterOf](std::function<void()> changed) -> std::shared_ptr<void> {
      MacWindowPresenter& presenter = presenterOf();
      // The receiver of every connection made below. Deleting it, when the returned handle is
      // dropped, disconnects them all and frees what their lambdas hold.
      auto* context = new QObject();
      auto notify = std::make_shared<std::function<void()>>(std::move(changed));
      if (auto* quick = dynamic_cast<MacQuickChat*>(presenter.quickChat())) {
        QObject::connect(quick, &MacQuickChat::isUpChanged, context, [notify] { (*notify)(); });
      }
      // Of the chat's states only a reply's beginning and end, whichever chat view model is the
      // presenter's now.
      auto responding = std::make_shared<bool>(false);
      // The handle is shared so that the next run of watchChat can disconnect the chat view model
      // watched before. The first run disconnects an empty handle, which does nothing.
      auto connection = std::make_shared<QMetaObject::Connection>();
      auto watchChat = [&presenter, context, notify, responding, connection] {
        QObject::disconnect(*connection);
        chat::ChatViewModel* chat = presenter.chat();
        *responding = chat != nullptr && chat->uiState().rest().isResponding;
        if (chat == nullptr) return;
        *connection = QObject::connect(chat, &chat::ChatViewModel::uiStateChanged, context, [chat, notify, responding] {
          const bool now = chat->uiState().rest().isResponding;
          // The state changes for many reasons, so it is compared with the last known value; a
          // change that leaves isResponding as it was is not passed on.
          if (now == *responding) return;
          *responding = now;
          (*notify)();
        });
      };
      // Run once now for the chat that is already there, then again whenever the presenter changes
      // its chat. A change of chat always notifies, even when both chats are idle.
      watchChat();
      QObject::connect(&presenter, &MacWindowPresenter::chatChanged, context, [watchChat, notify] {
        watchChat();
        (*notify)();
      });
      return std::shared_ptr<void>(context, [](QObject* object) { delete object; });
    };
  }
  if (!e.appLifecycle) {
    // Resolved on every call, not when the environment is filled: the delegate is built before the
    // container has been started.
    e.appLifecycle = []() -> std::shared_ptr<account::IAppLifecycleRepo> { return di::Inject().appLifecycle(); };
  }
  if (!e.activities) e.activities = std::make_shared<ProcessActivities>();
  if (!e.clock) e.clock = platform::systemTimerClock();
  if (!e.startNewChatWithAttachments) {
    e.startNewChatWithAttachments = [](std::vector<model::PendingAttachment> attachments) {
      di::Inject().chatSharedViewModel()->startNewChatWithAttachments(std::move(attachments));
    };
  }
  if (!e.showToast) {
    e.showToast = [](const std::string& message, const std::string& icon) {
      model::ToastManager::shared().showToast(message, icon);
    };
  }
  if (!e.readAttachments) e.readAttachments = readOffMain;
  if (!e.containerRoot) {
    // No root and a failed look-up give the same answer, nullopt, so a caller has one case to
    // handle.
    e.containerRoot = []() -> std::optional<std::filesystem::path> {
      try {
        if (auto root = desktop::macAppContainerRootPathOrNull()) return std::filesystem::path(*root);
      } catch (const std::exception&) {
      }
      return std::nullopt;
    };
  }
  if (!e.bundleURLSchemes) e.bundleURLSchemes = mainBundleURLSchemes;
  if (!e.followPresence) {
    e.followPresence = [](platform::PresenceMonitor::Handler handler) -> std::shared_ptr<void> {
      return std::make_shared<platform::PresenceMonitor>(std::move(handler));
    };
  }
  if (!e.workspace) e.workspace = std::make_shared<platform::GioWorkspace>();
  if (!e.urlOpener) e.urlOpener = std::make_shared<platform::DesktopUrlOpener>();
  if (!e.supportEmailUri) {
    e.supportEmailUri = [] {
      return di::Inject().settingsMainSharedViewModel()->supportEmailUri(sharedviewmodel::settings_main::SupportTopic::GENERAL);
    };
  }
  if (!e.supportEmailAddress) e.supportEmailAddress = [] { return std::string(model::SUPPORT_EMAIL_ADDRESS); };
  if (!e.showAlert) e.showAlert = showModalAlert;
  if (!e.copyToClipboard) {
    e.copyToClipboard = [](const QString& text) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(text);
    };
  }
  if (!e.refreshConversationsIfIdle) {
    e.refreshConversationsIfIdle = [] {
      const auto chatList = di::Inject().chatListSharedViewModel();
      // A refresh that is already running is left to finish and no second one is started.
      if (!chatList->uiState().value().isRefreshing) chatList->refresh();
    };
  }
  if (!e.freezeHomeRestoration) e.freezeHomeRestoration = [] { desktop::MacHomeRestoration::shared().freeze(); };
  if (!e.startUpdater) e.startUpdater = [] { MacUpdater::startShared(); };
  if (!e.pushDidRegister) e.pushDidRegister = MacPush::didRegister;
  if (!e.pushDidFailToRegister) e.pushDidFailToRegister = MacPush::didFailToRegister;
  return given;
}

MacWindowPresenter& MacAppDelegateEnvironment::windowPresenter() const {
  return presenter ? *presenter : MacWindowPresenter::shared();
}
MacTextSize& MacAppDelegateEnvironment::textSizeModel() const { return textSize ? *textSize : MacTextSize::shared(); }
MacAppPhase& MacAppDelegateEnvironment::appPhaseModel() const { return appPhase ? *appPhase : MacAppPhase::shared(); }

// ---------------------------------------------------------------------------------------------
// The reply activity.

HostedReplyActivity::HostedReplyActivity(std::function<std::shared_ptr<account::IAppLifecycleRepo>()> lifecycle,
                                         std::shared_ptr<ProcessActivities> activities)
    : lifecycle_(std::move(lifecycle)), activities_(std::move(activities)) {}

// Dropping the waiter makes the weak reference held by the waiting job expire, so its end leaves
// this object alone. That test runs on the main thread, so the object must be destroyed there too.
HostedReplyActivity::~HostedReplyActivity() { waiter_.reset(); }

// May be called any number of times: nothing happens while an activity is already held, without a
// lifecycle repository, or with no reply in flight. The delegate calls it when the application
// loses activation, when the grace before away begins and when away is reached.
void HostedReplyActivity::update() {
  const auto lifecycle = lifecycle_ ? lifecycle_() : nullptr;
  if (activity_ || !lifecycle || !lifecycle->hasReplyInFlight()) return;
  activity_ = activities_->begin(ProcessActivities::kUserInitiatedAllowingIdleSystemSleep, "Finish cloud reply");
  // One waiter for the replies: an activity begun again while it still waits (away and back
  // during one long reply) is ended by that same waiter.
  if (waiter_) return;
  // The wait blocks, so it runs off the main thread; its end comes back to the main thread.
  waiter_ = std::make_shared<std::uint64_t>(*activity_);
  std::weak_ptr<std::uint64_t> waiter = waiter_;
  static const platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  // The job keeps its own strong reference to the repository, so the repository stays alive for as
  // long as the wait blocks. A wait that throws counts as ended, and the activity is still given
  // back.
  scope.launch([this, lifecycle, waiter] {
    try {
      lifecycle->awaitBackgroundReplies();
    } catch (...) {
    }
    onMain([this, waiter] {
      // The holder is gone: nothing to do.
      if (waiter.expired()) return;
      // Clearing the waiter lets a later update start a new one. Example: away with a reply
      // running begins an activity and a waiter; coming back ends the activity but not the waiter;
      // going away again begins a second activity, and the first waiter ends that one here.
      waiter_.reset();
      end();
    });
  });
}

// Both the return into view and the waiter call this, in either order; the second call finds no
// activity and does nothing.
void HostedReplyActivity::end() {
  if (activity_) {
    activities_->end(*activity_);
    activity_.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// The delegate.

MacAppDelegate::MacAppDelegate() : MacAppDelegate(MacAppDelegateEnvironment{}) {}

MacAppDelegate::MacAppDelegate(MacAppDelegateEnvironment environment) : environment_(std::move(environment)) {
  // The process's collaborators are looked up only when first used: the delegate exists
  // before the shared core is started.
  if (!environment_.activities) environment_.activities = std::make_shared<ProcessActivities>();
  if (!environment_.clock) environment_.clock = platform::systemTimerClock();
  // Has to come before the two objects below, which take their collaborators from the filled
  // environment.
  environment_ = MacAppDelegateEnvironment::process(std::move(environment_));
  replyActivity_ = std::make_unique<HostedReplyActivity>(environment_.appLifecycle, environment_.activities);
  openedFiles_ = std::make_unique<MacOpenedFiles>(environment_);
}

MacAppDelegate::~MacAppDelegate() {
  *alive_ = false;
  // The timer and the observers are given up while the members their callbacks use still exist.
  // Callbacks already on their way find alive_ expired once the members are gone.
  cancelAwayTask();
  lifecycleObservers_.clear();
}

MacWindowPresenter& MacAppDelegate::presenter() const { return environment_.windowPresenter(); }

// A second call adds nothing twice: the observer list guards itself, the flag guards the key
// filter, and the updater starts once. Without an application object no key filter is installed
// and the flag stays false, so a later call can still do it.
void MacAppDelegate::applicationDidFinishLaunching() {
  installLifecycleObservers();
  // The links clicked in every window open with the desktop (only the safe kinds of address).
  if (environment_.urlOpener) installLinkOpening(environment_.urlOpener);
  if (!textSizeKeyMonitorInstalled_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(new TextSizeKeyFilter(*this, alive_));
    textSizeKeyMonitorInstalled_ = true;
  }
  environment_.startUpdater();
}

void MacAppDelegate::installLifecycleObservers() {
  if (!lifecycleObservers_.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The receiver of the window and activation connections below. The handle stored in
    // lifecycleObservers_ deletes it, which disconnects them together.
    auto* context = new QObject(application);
    QObject::connect(application, &QGuiApplication::applicationStateChanged, context,
                     [this, alive](Qt::ApplicationState state) {
                       if (alive.expired()) return;
                       if (state == Qt::ApplicationActive) {
                         markBackInView();
                       } else {
                         resignedActive();
                       }
                     });
    // The main window's exposure and minimising, whichever window is the main one now.
    QObject::connect(application, &QGuiApplication::focusWindowChanged, context, [this, alive](QWindow*) {
      if (!alive.expired()) occlusionChanged();
    });
    // Kept in a shared function because it runs once now and again for each new main window. It
    // first drops the connections to the previous window. It captures the connection list but not
    // itself, so the two form no ownership cycle.
    auto watchMainWindow = std::make_shared<std::function<void()>>();
    auto windowConnections = std::make_shared<std::vector<QMetaObject::Connection>>();
    *watchMainWindow = [this, alive, context, windowConnections] {
      for (const auto& connection : *windowConnections) QObject::disconnect(connection);
      windowConnections->clear();
      QWindow* window = presenter().mainWindow();
      if (window == nullptr) return;
      windowConnections->push_back(QObject::connect(window, &QWindow::visibilityChanged, context, [this, alive] {
        if (!alive.expired()) occlusionChanged();
      }));
      windowConnections->push_back(QObject::connect(window, &QWindow::visibleChanged, context, [this, alive] {
        if (!alive.expired()) occlusionChanged();
      }));
    };
    QObject::connect(&presenter(), &MacWindowPresenter::mainWindowChanged, context, [watchMainWindow, alive, this] {
      if (alive.expired()) return;
      (*watchMainWindow)();
      // The new main window may be shown or hidden, or there may be none, so the view is judged
      // again at once.
      occlusionChanged();
    });
    (*watchMainWindow)();
    lifecycleObservers_.push_back(std::shared_ptr<void>(context, [](QObject* object) { delete object; }));
  }
  auto presence = environment_.followPresence([this, alive](platform::PresenceEvent event) {
    if (!alive.expired()) presenceChanged(event);
  });
  if (presence) lifecycleObservers_.push_back(std::move(presence));
  if (environment_.followQuickChat) {
    auto quickChat = environment_.followQuickChat([this, alive] {
      if (!alive.expired()) quickChatChanged();
    });
    if (quickChat) lifecycleObservers_.push_back(std::move(quickChat));
  }
}

// The three presence flags come first and outweigh any window: a window that still counts as
// visible on a locked screen is not in view. After them one reason is enough: the main window, the
// quick chat panel, or a reply the panel is still waiting for.
bool MacAppDelegate::isInView() const {
  if (areScreensAsleep_ || isSessionInactive_ || isScreenLocked_) return false;
  const auto& application = environment_.application;
  if (application.isMainWindowVisible()) return true;
  // The quick chat panel is a window of the application like the main one: its chat's replies
  // are followed while it shows, and the one it asked for until it has come.
  if (application.isQuickChatShown && application.isQuickChatShown()) return true;
  return isQuickChatReply_ && application.isChatResponding && application.isChatResponding();
}

// Remembers that a running reply belongs to the panel. With the panel up and a reply running the
// flag becomes true; if the panel closes in the middle, neither branch applies and the flag stays,
// so the application still counts as in view. When the reply ends the flag is cleared and the
// grace can begin. The flag must be settled before occlusionChanged, which reads it through
// isInView.
void MacAppDelegate::quickChatChanged() {
  const auto& application = environment_.application;
  const bool responding = application.isChatResponding && application.isChatResponding();
  if (!responding) {
    isQuickChatReply_ = false;
  } else if (application.isQuickChatShown && application.isQuickChatShown()) {
    isQuickChatReply_ = true;
  }
  occlusionChanged();
}

// Sleeping screens, an inactive session and a locked screen each have their own flag, because they
// overlap: unlocking while the screens are still asleep must not count as a return. Each flag is
// changed before the mark call, since markBackIfInView reads them all.
void MacAppDelegate::presenceChanged(platform::PresenceEvent event) {
  using platform::PresenceEvent;
  switch (event) {
    // System sleep sets no flag; on waking, the other flags and the windows decide.
    case PresenceEvent::willSleep: markAway(); break;
    case PresenceEvent::didWake: markBackIfInView(); break;
    case PresenceEvent::screensDidSleep:
      areScreensAsleep_ = true;
      markAway();
      break;
    case PresenceEvent::screensDidWake:
      areScreensAsleep_ = false;
      markBackIfInView();
      break;
    case PresenceEvent::sessionResignedActive:
      isSessionInactive_ = true;
      markAway();
      break;
    case PresenceEvent::sessionBecameActive:
      isSessionInactive_ = false;
      markBackIfInView();
      break;
    case PresenceEvent::screenLocked:
      isScreenLocked_ = true;
      markAway();
      break;
    case PresenceEvent::screenUnlocked:
      isScreenLocked_ = false;
      markBackIfInView();
      break;
  }
}

void MacAppDelegate::setPhase(int phase) {
  // Assigned only when it differs (MacAppPhase notifies only on a change).
  environment_.appPhaseModel().setPhase(static_cast<platform::ScenePhase>(phase));
}

// Zero stands for no timer, here and in occlusionChanged.
void MacAppDelegate::cancelAwayTask() {
  if (awayTask_ != 0) environment_.clock->cancelTimer(awayTask_);
  awayTask_ = 0;
}

// A running grace timer is dropped even when the application is already away. After that isAway_
// lets one absence be reported once: a lock followed by sleeping screens reaches this twice but
// calls onBackgrounded a single time.
void MacAppDelegate::markAway() {
  cancelAwayTask();
  if (isAway_) return;
  isAway_ = true;
  setPhase(static_cast<int>(platform::ScenePhase::Background));
  lifecycleLogger_.notice("Away");
  if (auto lifecycle = environment_.appLifecycle()) lifecycle->onBackgrounded();
  replyActivity_->update();
}

// Activation calls this directly, without asking isInView and also when the application was not
// away, so onForegrounded may come several times in a row. The log line is written just for a real
// return.
void MacAppDelegate::markBackInView() {
  cancelAwayTask();
  if (isAway_) lifecycleLogger_.notice("Back in view");
  isAway_ = false;
  // In view does not mean in use: a window that shows while another application has the focus gets
  // Inactive.
  setPhase(static_cast<int>(environment_.application.isActive() ? platform::ScenePhase::Active
                                                                 : platform::ScenePhase::Inactive));
  replyActivity_->end();
  if (auto lifecycle = environment_.appLifecycle()) lifecycle->onForegrounded();
}

// A window uncovered during the grace while another application is active stops the timer and
// changes nothing else, since the application was never away. If it was away, or is active now,
// the full return follows.
void MacAppDelegate::markBackIfInView() {
  if (!isInView()) return;
  cancelAwayTask();
  if (isAway_ || environment_.application.isActive()) markBackInView();
}

// The reply activity is asked for before away is reached. Losing the focus makes the phase
// Inactive at most; an application already away keeps Background.
void MacAppDelegate::resignedActive() {
  replyActivity_->update();
  if (isAway_) return;
  setPhase(static_cast<int>(platform::ScenePhase::Inactive));
}

// Going out of view takes effect only after the grace, so that a short cover or a switch of
// windows is not reported; coming back takes effect at once.
void MacAppDelegate::occlusionChanged() {
  if (isInView()) {
    markBackIfInView();
    return;
  }
  // A timer already running is not started again, so a series of changes cannot push the deadline
  // further away.
  if (isAway_ || awayTask_ != 0) return;
  // Begun at the start of the grace, not at its end, so a running reply is covered in between.
  replyActivity_->update();
  std::weak_ptr<bool> alive = alive_;
  const auto deadline = environment_.clock->now() + std::chrono::duration_cast<Nanos>(kAwayGrace);
  auto id = std::make_shared<std::uint64_t>(0);
  // The timer fires on the clock's thread; the grace's end runs on the main thread.
  *id = environment_.clock->schedule(deadline, [this, alive, id] {
    const auto fired = *id;
    onMain([this, alive, fired] {
      if (alive.expired() || awayTask_ != fired) return;
      awayTask_ = 0;
      // The view is judged afresh at the end of the grace, not by how it was when the timer was
      // set.
      if (!isInView()) markAway();
    });
  });
  awayTask_ = *id;
}

// True means the key is consumed, including at the largest size, where nothing changes. The
// modifiers must be exactly the command flag, so the same key with another modifier as well goes
// on to the window.
bool MacAppDelegate::textSizeKey(const QKeyEvent& event) {
  if (platform::keyFlags(event.modifiers()) != platform::keyflags::command) return false;
  if (event.key() != Qt::Key_Equal) return false;
  static constexpr double steps[] = {0.85, 1.0, 1.15, 1.3, 1.45, 1.6};
  auto& size = environment_.textSizeModel();
  // Takes the first step above the present scale: 1.0 goes to 1.15, a value between steps such as
  // 1.2 goes to 1.3, and 1.6 finds none. The steps must stay in ascending order for this.
  for (double step : steps) {
    if (step > size.scale()) {
      size.setScale(step);
      break;
    }
  }
  return true;
}

void MacAppDelegate::applicationWillTerminate() { environment_.freezeHomeRestoration(); }

bool MacAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  // A start asks for the main window: other windows on screen (the quick chat panel) do not
  // stand for it.
  if (hasVisibleWindows && environment_.application.isMainWindowVisible()) {
    // What the system does there: the window is raised, nothing else.
    if (QWindow* window = presenter().mainWindow(); window != nullptr && window->isVisible()) {
      window->raise();
      window->requestActivate();
    }
    return true;
  }
  presenter().showMainWindow();
  return false;
}

std::vector<MacDockMenuItem> MacAppDelegate::buildDockMenu() {
  // Read once, when the menu is built: items made earlier do not follow a later change. Their
  // actions refer to this delegate, so they must not be run after it is gone.
  const bool enabled = presenter().canStartNewChat();
  return {MacDockMenuItem{QStringLiteral("New Chat"), enabled, [this] { newChatFromDock(); }},
          MacDockMenuItem{QStringLiteral("New Family Chat"), enabled, [this] { newFamilyChatFromDock(); }}};
}

void MacAppDelegate::newChatFromDock() { presenter().startNewChat(false); }
void MacAppDelegate::newFamilyChatFromDock() { presenter().startNewChat(true); }
void MacAppDelegate::refreshConversations() { environment_.refreshConversationsIfIdle(); }

// ---------------------------------------------------------------------------------------------
// Links.

void MacAppDelegate::openURLs(const std::vector<std::string>& urls) {
  logger_.info("Received " + std::to_string(urls.size()) + " URL open event(s)");
  std::vector<std::string> files;
  for (const auto& url : urls) {
    if (isFileURL(url)) files.push_back(url);
  }
  // Files that were opened together are handed over as one batch, ahead of the links, which are
  // handled one by one.
  if (!files.empty()) openedFiles_->receive(files);
  for (const auto& url : urls) {
    if (!isFileURL(url)) handleDeepLink(url);
  }
}

void MacAppDelegate::handleDeepLink(const std::string& url) {
  if (isFileURL(url)) {
    openedFiles_->receive({url});
    return;
  }
  const Nanos now = environment_.clock->now();
  // The time is counted from the last accepted link, and an ignored repeat does not renew it, so
  // the same link gets through again once the window has passed. A single link is remembered: A,
  // B, A in quick succession are all accepted here.
  if (lastAcceptedDeepLink_ && lastAcceptedDeepLink_->url == url &&
      std::chrono::duration<double>(now - lastAcceptedDeepLink_->receivedAt).count() < kDuplicateDeepLinkWindow) {
    logger_.debug("Ignoring a duplicate deep link event");
    return;
  }
  // Recorded before the link is routed, so the duplicate test also covers share links, new-chat
  // links and queued ones.
  lastAcceptedDeepLink_ = AcceptedLink{url, now};
  if (receiveSharedItems(url)) return;
  const auto parts = partsOf(url);
  // Only the application's own schemes can start a chat here; the same host under another scheme
  // goes on to the coordinator like any other link.
  if (parts.scheme && appURLSchemes().contains(*parts.scheme) && parts.host &&
      (*parts.host == "new-chat" || *parts.host == "new-family-chat")) {
    logger_.info("Starting a new chat from a link");
    const bool family = *parts.host == "new-family-chat";
    // While the root is still loading the wish is left with the presenter. It holds one value, so
    // a later link replaces the family choice of an earlier one.
    if (presenter().step() != flowcoordinator::RootStep::LOADING) {
      presenter().startNewChat(family);
    } else {
      presenter().setPendingNewChatFamily(std::optional<bool>(family));
    }
    return;
  }
  if (deepLinkHandler_) {
    logger_.info("Delivering a deep link event to the coordinator");
    deepLinkHandler_(url);
    // The link acts in the main window: one that is not shown comes forward (the quick chat
    // panel gives way to it).
    if (!environment_.application.isMainWindowVisible()) presenter().showMainWindow();
    return;
  }
  // Unlike the duplicate test above, this one has no time limit: a link waits in the queue once,
  // however often it arrives before the handler is set.
  if (std::find(pendingDeepLinks_.begin(), pendingDeepLinks_.end(), url) != pendingDeepLinks_.end()) return;
  logger_.info("Queueing a deep link event until app coordination is ready");
  pendingDeepLinks_.push_back(url);
}

// True means the link has been dealt with and the caller stops. Both the host "share" and one of
// the application's schemes are needed; otherwise the link goes on through the other cases.
bool MacAppDelegate::receiveSharedItems(const std::string& url) {
  const auto parts = partsOf(url);
  if (!parts.host || *parts.host != "share") return false;
  if (!parts.scheme || !appURLSchemes().contains(*parts.scheme)) return false;
  logger_.info("Receiving shared items");
  // The callback holds the presenter and not this delegate, so the presenter is what must still
  // exist when the intake is ready.
  MacWindowPresenter* shown = &presenter();
  MacShareIntake::shared().openWhenReady(environment_, [shown] { shown->showMainWindow(); });
  return true;
}

// Read from the bundle on first use and then kept for the delegate's lifetime. "vorla" is always
// added, so links work without a bundle, and the set drops a repeated scheme.
const std::set<std::string>& MacAppDelegate::appURLSchemes() {
  if (!appURLSchemes_) {
    auto schemes = environment_.bundleURLSchemes();
    schemes.push_back("vorla");
    appURLSchemes_ = std::set<std::string>(schemes.begin(), schemes.end());
  }
  return *appURLSchemes_;
}

// The first handler stays and later ones are ignored. HostApp relies on this: it sets the handler
// itself, and releaseQueuedDeepLinks then sets it again without effect.
void MacAppDelegate::setDeepLinkHandler(DeepLinkHandler handler) {
  if (!deepLinkHandler_) deepLinkHandler_ = std::move(handler);
}

std::vector<std::string> MacAppDelegate::takePendingDeepLinks() { return std::exchange(pendingDeepLinks_, {}); }

// The handler is set before the queue is taken, so a link that arrives during delivery goes to the
// handler and is not left behind in the queue. Queued links go straight to `deliver`, because
// handleDeepLink has already tested and routed them and would queue or ignore them by its own
// rules.
void releaseQueuedDeepLinks(MacAppDelegate& delegate, const MacAppDelegate::DeepLinkHandler& deliver) {
  delegate.setDeepLinkHandler(deliver);
  // The queue is moved into a local list, so whatever a delivery sets off cannot disturb the loop.
  const auto links = delegate.takePendingDeepLinks();
  if (links.empty()) return;
  delegate.logger().info("Delivering " + std::to_string(links.size()) + " queued deep link event(s)");
  for (const auto& link : links) deliver(link);
}

// ---------------------------------------------------------------------------------------------
// The support mail.

void MacAppDelegate::showSupportEmailAlert() {
  // Stays empty when the look-up throws, which leads to the alert just as an address that cannot
  // be parsed or opened does.
  std::string uri;
  try {
    uri = environment_.supportEmailUri();
  } catch (const std::exception&) {
  }
  const QUrl parsed(QString::fromStdString(uri), QUrl::StrictMode);
  if (!uri.empty() && parsed.isValid() && !parsed.scheme().isEmpty() && environment_.workspace->openUrl(uri)) return;
  const QString address = QString::fromStdString(environment_.supportEmailAddress());
  const int chosen = environment_.showAlert(QStringLiteral("No email app is set up"),
                                            QStringLiteral("Write to ") + address + QStringLiteral("."),
                                            {QStringLiteral("OK"), QStringLiteral("Copy address")});
  // The answer is treated as the position in the button list: 0 is "OK", 1 is "Copy address". Any
  // other value copies nothing.
  if (chosen == 1) environment_.copyToClipboard(address);
}

std::string linkFromArgument(const std::string& argument, const std::filesystem::path& base) {
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":" (and more than one
  // character, so that "C:" style names stay paths).
  const auto colon = argument.find(':');
  // Passing an error code keeps the look-up from throwing on a name the file system refuses; such
  // a name counts as no file.
  std::error_code missing;
  // A file of that name where the program started is the file, whatever its name looks like.
  const bool isFile = std::filesystem::exists(std::filesystem::path(argument).is_relative() ? base / argument
                                                                                           : std::filesystem::path(argument),
                                              missing);
  if (!isFile && colon != std::string::npos && colon > 1) {
    const auto isScheme = std::isalpha(static_cast<unsigned char>(argument[0])) &&
                          std::all_of(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          });
    if (isScheme) return argument;
  }
  std::filesystem::path path(argument);
  if (path.is_relative()) path = base / path;
  // Works on the text alone: "." and ".." are folded without following symbolic links, and the
  // file need not exist.
  path = path.lexically_normal();
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace vorla::app
