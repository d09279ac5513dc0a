/*
 * Builds a HostApp from steps that write a line into one shared event list, so that the order of
 * its start-up can be compared as plain text. The constructor runs the start-up, so a test sets
 * the early links and failure switches first and reads the events afterwards. Work posted to the
 * main loop is kept in a list until the test runs it. A capturing log sink shows what the start-up
 * logged, and the path handler it installed is kept so that a test can feed it network paths.
 */
#include "app/shell/main/host_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/log/system_log.hpp"

namespace vorla::app::host_app_test {
namespace {

using platform::NetworkPath;
using platform::NetworkPathStatus;

// Records what the start-up asks of its collaborators, in order.
class HostAppTest : public ::testing::Test {
 protected:
  // Writes into the fixture through a reference, so the app that owns it must go first; each
  // test's app is a local of the test body and does.
  class RecordingMonitor final : public ConnectivityMonitor {
   public:
    RecordingMonitor(HostAppTest& test) : test_(test) {}
    void setPathUpdateHandler(platform::NetworkPathMonitor::Handler handler) override {
      test_.record("monitor handler");
      test_.pathHandler = std::move(handler);
    }
    void start(const std::string& threadName) override {
      test_.record("monitor start " + threadName);
      // Thrown after the event is recorded, so a failed start still appears in the list.
      if (test_.monitorFails) throw std::system_error(std::make_error_code(std::errc::permission_denied), "netlink");
    }

   private:
    HostAppTest& test_;
  };

  void record(std::string event) { events.push_back(std::move(event)); }

  // The steps capture the fixture itself: changing a field later, such as previewsFail, still
  // affects a step that has not yet run.
  HostAppSteps steps() {
    HostAppSteps s;
    s.linkSource = [this](MacAppDelegate& delegate) {
      record("delegate");
      delegate_ = &delegate;
      // These links arrive while the delegate is being handed over, before any handler is
      // installed, so they have to wait in its queue.
      for (const auto& link : earlyLinks) delegate.handleDeepLink(link);
    };
    s.openWindowAction = [this] {
      record("open window action");
      // Two events on purpose: the outer one marks the binding at start-up, this one a call of the
      // bound action.
      return std::function<void()>([this] { record("open window"); });
    };
    s.makeConnectivityMonitor = [this] {
      record("monitor created");
      return std::make_unique<RecordingMonitor>(*this);
    };
    s.registerPushTokenBridge = [this] { record("push token bridge"); };
    s.installNotificationDelegate = [this] { record("notification delegate"); };
    s.startSharedModule = [this] {
      record("container");
      containerStarted = true;
    };
    s.startDeliveredCleanup = [this] { record("delivered clean-up"); };
    s.postToMainLoop = [this](std::function<void()> task) {
      record("preview clean-up posted");
      posted.push_back(std::move(task));
    };
    s.removeAttachmentPreviews = [this] {
      record("previews removed");
      if (previewsFail) throw std::runtime_error("no folder");
    };
    s.handleDeepLink = [this](const std::string& url) {
      // Every delivery reads the container: it must have started.
      record(std::string(containerStarted ? "" : "(no container) ") + "link " + url);
    };
    s.networkStatusRepo = [this] {
      record("network status repo");
      return repo;
    };
    s.startWindowPresenter = [this] { record("window presenter"); };
    s.startToasts = [this] { record("toasts"); };
    return s;
  }

  void runPosted() {
    // The list is emptied before the tasks run, so a task that posts another does not disturb this
    // loop; the new one waits for the next call.
    for (auto& task : std::exchange(posted, {})) task();
  }

  // The hand-over's lines ("Delivering N queued deep link event(s)").
  std::vector<std::string> deliveringLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : log->records()) {
      if (entry.message.find("queued deep link") != std::string::npos) lines.push_back(entry.message);
    }
    return lines;
  }

  std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
  // Declared after log because members are initialised in order and this one takes that pointer.
  platform::ScopedLogSink installed{log};
  std::vector<std::string> events;
  std::vector<std::string> earlyLinks;
  std::vector<std::function<void()>> posted;
  platform::NetworkPathMonitor::Handler pathHandler;
  std::shared_ptr<inference::NetworkStatusRepo> repo = std::make_shared<inference::NetworkStatusRepo>(true, false);
  MacAppDelegate* delegate_ = nullptr;
  bool containerStarted = false;
  bool monitorFails = false;
  bool previewsFail = false;
};

TEST_F(HostAppTest, StartsInTheFourteenStepsWithTheContainerBeforeLinksMonitorPresenterAndToasts) {
  // Three links are queued but chat/1 is there twice: it is delivered once, at its first place,
  // and the log line counts 2.
  earlyLinks = {"vorla://chat/1", "vorla://chat/2", "vorla://chat/1"};
  HostApp app(steps());

  const std::vector<std::string> expected = {
      "delegate",                       // 1
      "open window action",             // 2
      "monitor created",                // 3
      "push token bridge",              // 4
      "notification delegate",          // 5
      "container",                      // 6
      "delivered clean-up",             // 7
      "preview clean-up posted",        // 8
      "link vorla://chat/1",            // 10 (9 installs the handler)
      "link vorla://chat/2",            //
      "monitor handler",                // 11
      "monitor start ai.vorla.connectivity",  // 12
      "window presenter",               // 13
      "toasts",                         // 14
  };
  // Compares the whole list, so an extra, missing or swapped step fails.
  EXPECT_EQ(events, expected);
  EXPECT_EQ(deliveringLines(), std::vector<std::string>{"Delivering 2 queued deep link event(s)"});
  EXPECT_TRUE(app.delegate().pendingDeepLinks().empty());
  EXPECT_NE(app.connectivityMonitor(), nullptr);

  // The preview clean-up runs once the loop turns, after the start-up.
  events.clear();
  runPosted();
  EXPECT_EQ(events, std::vector<std::string>{"previews removed"});

  // The window-opening action is the one step 2 bound.
  events.clear();
  // The first call fetches the action, the second runs it.
  app.openWindow()();
  EXPECT_EQ(events, std::vector<std::string>{"open window"});
}

TEST_F(HostAppTest, WithoutQueuedLinksNothingIsDeliveredOrLogged) {
  HostApp app(steps());
  EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("link", 0) == 0; }));
  EXPECT_TRUE(deliveringLines().empty());
}

TEST_F(HostAppTest, ALinkAfterStartGoesStraightToTheCoordinator) {
  earlyLinks = {"vorla://chat/1"};
  HostApp app(steps());
  events.clear();
  log->clear();
  app.delegate().handleDeepLink("vorla://chat/3");
  // chat/1 was already delivered from the queue, yet it goes through again: repeats are dropped
  // among queued links, not among later ones.
  app.delegate().handleDeepLink("vorla://chat/1");
  EXPECT_EQ(events, (std::vector<std::string>{"link vorla://chat/3", "link vorla://chat/1"}));
  EXPECT_TRUE(app.delegate().pendingDeepLinks().empty());
  EXPECT_TRUE(deliveringLines().empty());
}

TEST_F(HostAppTest, EachPathReachesTheNetworkStatusRepository) {
  HostApp app(steps());
  // Stops the test here, since calling an empty std::function would throw.
  ASSERT_TRUE(pathHandler);
  events.clear();
  pathHandler(NetworkPath{NetworkPathStatus::satisfied, {{"wlan0", platform::InterfaceKind::wifi}}});
  // The repository is asked for when a path arrives, which is why the event shows up after the
  // list was cleared.
  EXPECT_EQ(events, std::vector<std::string>{"network status repo"});
  EXPECT_TRUE(repo->isOnline().value());
  EXPECT_EQ(repo->link().value(), inference::NetworkLink::WIFI);
  // A path with nothing filled in counts as offline, which also replaces the earlier WIFI link.
  pathHandler(NetworkPath{});
  EXPECT_FALSE(repo->isOnline().value());
  EXPECT_EQ(repo->link().value(), inference::NetworkLink::OFFLINE);
}

TEST_F(HostAppTest, AMonitorThatCannotStartIsLoggedAndTheStartUpGoesOn) {
  monitorFails = true;
  HostApp app(steps());
  // The monitor was created and given its handler, but is not kept once its start has thrown.
  EXPECT_EQ(app.connectivityMonitor(), nullptr);
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"window presenter", "toasts"}));
  const auto records = log->records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const platform::LogRecord& r) {
    return r.level == platform::LogLevel::error && r.message.find("network path") != std::string::npos;
  }));
}

TEST_F(HostAppTest, AFailedPreviewCleanUpIsDroppedSilently) {
  previewsFail = true;
  HostApp app(steps());
  log->clear();
  // runPosted catches nothing, so the exception has to be swallowed inside the posted task itself.
  EXPECT_NO_THROW(runPosted());
  EXPECT_TRUE(log->records().empty());
}

}  // namespace
}  // namespace vorla::app::host_app_test
