/*
 * Builds the environment a MacAppDelegate runs in, binding most of its callbacks to plain members
 * of one fixture object. A test sets inputs such as windowVisible or the root step, drives the
 * delegate, then reads what the callbacks recorded. Attachment reads are answered on a later main
 * turn and delays run on the virtual clock, so setStep, settle or advance must run before such
 * results are checked. The callbacks capture the fixture's address, so a delegate must not outlive
 * it.
 */
#pragma once
// The delegate's stand-ins: a lifecycle that counts its reports, a presenter over hand-fed root
// states, a quick chat panel and a chat's reply set by hand, a virtual clock, a reader that makes one document per file (at most as many as the
// attachment limit leaves room for) and records of everything the delegate asks for.

#include <QKeyEvent>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/mac_app_phase.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/main/mac_app_delegate.hpp"
#include "app/shell/main/mac_opened_files.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/runner/attachments.hpp"

namespace vorla::app::delegatetest {

using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::waitUntil;

// The reply state is guarded by a mutex because awaitBackgroundReplies blocks its thread until
// another one calls finishReplies.
class FakeLifecycle final : public account::IAppLifecycleRepo {
 public:
  ~FakeLifecycle() override { finishReplies(); }
  platform::StateStream<bool> foreground() const override { return foreground_.asStateStream(); }
  void awaitBackgroundReplies() override {
    std::unique_lock lock(mutex_);
    // Counted before blocking, so waits() can already show a call that is still waiting.
    ++waits_;
    // Returns at once if the replies are already over. The lock is released while waiting, and the
    // 10 s cap keeps a test that never finishes the replies from hanging.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return repliesOver_; });
  }
  bool hasReplyInFlight() override {
    std::lock_guard lock(mutex_);
    return replyInFlight_;
  }
  void onBackgrounded() override { ++backgrounded; }
  void onForegrounded() override { ++foregrounded; }

  // Sets both flags under one lock, so they end up opposite. Waking a blocked waiter is the job of
  // finishReplies.
  void setReplyInFlight(bool inFlight) {
    std::lock_guard lock(mutex_);
    replyInFlight_ = inFlight;
    repliesOver_ = !inFlight;
  }
  void finishReplies() {
    {
      std::lock_guard lock(mutex_);
      replyInFlight_ = false;
      repliesOver_ = true;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex straight away.
    changed_.notify_all();
  }

  // The calls of awaitBackgroundReplies so far.
  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

  int backgrounded = 0;
  int foregrounded = 0;

 private:
  platform::MutableStateStream<bool> foreground_{true};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool replyInFlight_ = false;
  // Starts false although no reply is in flight, so a wait blocks until finishReplies, or
  // setReplyInFlight(false) beforehand, has marked the replies over.
  bool repliesOver_ = false;
  int waits_ = 0;
};

// The first field joins name and path, as in "a.pdf#/x/a.pdf", so files of the same name in two
// folders stay distinct.
inline model::PendingAttachment document(const std::filesystem::path& file) {
  return model::pending_attachment::Document{file.filename().string() + "#" + file.string(), file.filename().string(), {}};
}

// Works for the documents made above; std::get throws for any other kind of attachment.
inline std::string nameOf(const model::PendingAttachment& attachment) {
  return std::get<model::pending_attachment::Document>(attachment).fileName;
}

class DelegateFixture {
 public:
  DelegateFixture() {
    MacWindowPresenterActions actions;
    actions.startNewChat = [this](bool family) { calls.push_back(family ? "newFamilyChat" : "newChat"); };
    actions.openFlow = [](MacWindowDestination) {};
    // The actions and the window callback are set before follow, so they are in place when the
    // presenter begins to receive states.
    presenter.setActions(std::move(actions));
    presenter.setOpenMainWindow([this] { calls.push_back("showWindow"); });
    presenter.follow(root.asStateStream(), navigation.asStateStream());
  }
  virtual ~DelegateFixture() {
    // Wakes a thread still blocked in awaitBackgroundReplies instead of leaving it to run out its
    // 10 s.
    lifecycle->finishReplies();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
  }

  // The process id separates test processes running at the same time and the counter separates
  // fixtures within one, so the second folder of process 70 ends in "-70-2". A folder left by an
  // earlier process with the same id is cleared first.
  static std::filesystem::path makeFolder() {
    static int made = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("vorla-delegate-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }

  MacAppDelegateEnvironment environment() {
    MacAppDelegateEnvironment e;
    // The lambdas read the members when called, so a test can change active or windowVisible after
    // the delegate is built.
    e.application.isActive = [this] { return active; };
    e.application.isMainWindowVisible = [this] { return windowVisible; };
    // The panel counts as a visible window here but not as the main window: with windowVisible
    // false and panelShown true, this is true and isMainWindowVisible is false.
    e.application.hasVisibleWindows = [this] { return windowVisible || panelShown; };
    e.application.isQuickChatShown = [this] { return panelShown; };
    e.application.isChatResponding = [this] { return responding; };
    e.followQuickChat = [this](std::function<void()> changed) -> std::shared_ptr<void> {
      // Kept so that a test can report a change itself after setting panelShown or responding. The
      // returned int is just a non-null token.
      quickChatChanged = std::move(changed);
      return std::make_shared<int>(0);
    };
    e.appLifecycle = [this]() -> std::shared_ptr<account::IAppLifecycleRepo> { return lifecycle; };
    e.activities = activities;
    e.clock = clock;
    e.presenter = &presenter;
    e.textSize = &textSize;
    e.appPhase = &phase;
    e.startNewChatWithAttachments = [this](std::vector<model::PendingAttachment> attachments) {
      std::vector<std::string> names;
      for (const auto& attachment : attachments) names.push_back(nameOf(attachment));
      chats.push_back(names);
      calls.push_back("chat");
    };
    e.showToast = [this](const std::string& message, const std::string& icon) { toasts.push_back(message + "|" + icon); };
    e.readAttachments = [this](std::vector<std::filesystem::path> files, std::int64_t existing,
                               std::function<void(std::vector<model::PendingAttachment>)> done) {
      // Records the full request, including files that the limit then leaves out.
      reads.push_back(files);
      // Clamped at 0 when existing is over the limit. With room for 2 and 3 files, the first two
      // become documents; with no room, done still gets an empty list.
      const auto room = std::max<std::int64_t>(runner::RunnerAttachmentLimits::MAX_ATTACHMENTS - existing, 0);
      std::vector<model::PendingAttachment> made;
      for (std::size_t i = 0; i < files.size() && static_cast<std::int64_t>(i) < room; ++i) made.push_back(document(files[i]));
      // Off the main thread in the program; here the answer comes on a later main turn.
      platform::Dispatchers::main()->dispatch([done, made] { done(made); });
    };
    e.containerRoot = [this] { return containerRoot; };
    e.bundleURLSchemes = [this] { return bundleSchemes; };
    e.followPresence = [this](platform::PresenceMonitor::Handler handler) -> std::shared_ptr<void> {
      presence = handler;
      return std::make_shared<int>(0);
    };
    e.workspace = workspace;
    e.supportEmailUri = [] { return std::string("mailto:help@vorla.example?subject=Help"); };
    e.supportEmailAddress = [] { return std::string("help@vorla.example"); };
    e.showAlert = [this](const QString& message, const QString& informative, const std::vector<QString>& buttons) {
      // at() throws if the alert has fewer than two buttons.
      alerts.push_back(message + "|" + informative + "|" + buttons.at(0) + "|" + buttons.at(1));
      return alertChoice;
    };
    e.copyToClipboard = [this](const QString& text) { copied.push_back(text); };
    e.refreshConversationsIfIdle = [this] { calls.push_back("refresh"); };
    e.freezeHomeRestoration = [this] { calls.push_back("freeze"); };
    e.startUpdater = [this] { calls.push_back("updater"); };
    e.pushDidRegister = [this](const std::string& token) { calls.push_back("registered " + token); };
    e.pushDidFailToRegister = [this] { calls.push_back("registrationFailed"); };
    return e;
  }

  void setStep(RootStep step) {
    root.set(RootState{.currentStep = step});
    // Setting the stream is not enough, since the presenter may take the state on a later main
    // turn. A failed ASSERT leaves only this function, and the calling test carries on.
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step; }));
  }
  // Lets the main turns queued so far (and those they queue) run.
  static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(30)); }
  void advance(std::chrono::milliseconds by) {
    // Moves the virtual time first, then runs the main turns that the timers due by then have
    // queued.
    clock->advanceBy(by);
    settle();
  }
  std::vector<std::string> messages(const std::string& category) const {
    std::vector<std::string> lines;
    for (const auto& record : log->records()) {
      if (record.category == category) lines.push_back(record.message);
    }
    return lines;
  }
  // Matches the whole entry, so a registration is counted only when its token is given too.
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

  // Declared before textSize, whose settings file is opened inside this folder.
  std::filesystem::path folder = makeFolder();
  std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
  // Declared after log, so the sink is uninstalled before the fixture lets go of it.
  platform::ScopedLogSink installed{log};
  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<flowcoordinator::FlowNavigationState> navigation{flowcoordinator::FlowNavigationState{}};
  // Declared after root and navigation, so the presenter is destroyed before the streams it
  // follows.
  MacWindowPresenter presenter{nullptr};
  std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>();
  std::shared_ptr<ProcessActivities> activities = std::make_shared<ProcessActivities>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
  MacTextSize textSize{platform::SettingsStore::openFile(folder / "defaults.json")};
  MacAppPhase phase{platform::ScenePhase::Active};
  bool active = true;
  bool windowVisible = true;
  // The quick chat panel is on screen; the chat's reply is on its way; what the delegate is told
  // when either changes.
  bool panelShown = false;
  bool responding = false;
  std::function<void()> quickChatChanged;
  std::optional<std::filesystem::path> containerRoot;
  std::vector<std::string> bundleSchemes;
  platform::PresenceMonitor::Handler presence;
  int alertChoice = 0;

  // Several callbacks append to this one list, so a test can check order across them, such as
  // "chat" before "showWindow".
  std::vector<std::string> calls;
  std::vector<std::vector<std::string>> chats;
  std::vector<std::string> toasts;
  std::vector<std::vector<std::filesystem::path>> reads;
  std::vector<QString> alerts;
  std::vector<QString> copied;
};

}  // namespace vorla::app::delegatetest
