// The toasts' parts that need no window system: the container's view model on a virtual clock
// (display times, replacement, dismissal from elsewhere, the button, feedback), the panel's
// placement over its host and the choice of that host.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/mac_sheet_notices.hpp"
#include "app/shell/window/toast_container_view_model.hpp"
#include "app/shell/window/toast_panel.hpp"
#include "app/shell/window/toast_placement.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_toasts_test {
namespace {

using namespace std::chrono_literals;
using platform::HapticNotification;
using platform::uitest::waitUntil;

// Keeps the notifications in the order they were played, so a test can compare the whole sequence.
// Impacts and selection ticks are dropped, so a test using this recorder can't see them.
class RecordingHaptics final : public platform::IHapticPlayer {
 public:
  void playNotification(HapticNotification kind) override { played.push_back(kind); }
  void playImpact(platform::HapticImpactFlexibility, double) override {}
  void playSelection() override {}
  std::vector<HapticNotification> played;
};

class ToastContainerViewModelTest : public ::testing::Test {
 protected:
  // The view model already exists here, because gtest constructs the fixture's members before it
  // calls SetUp. What matters is that the recorder is installed before a test shows its first
  // toast.
  void SetUp() override { platform::installHapticPlayer(haptics); }
  // The player is installed through a free function, not handed to the view model, so it is taken
  // out again or this test's recorder would stay in place for the next one.
  void TearDown() override { platform::installHapticPlayer(nullptr); }

  // Advances the clock a millisecond at a time, running what wakes at each step.
  void advance(std::chrono::milliseconds by) {
    // Work already queued runs before time moves, so a delay it starts is counted from now and not
    // from the first step.
    main->drain();
    // One big jump would distort chained delays. A toast hides at 3000 ms and only then starts its
    // 300 ms wait. Jumping 3300 ms at once would start that wait at 3300, while small steps start
    // it at 3000 and end it at 3300.
    for (auto step = by.count(); step > 0; --step) {
      clock->advanceBy(1ms);
      main->drain();
    }
  }
  // The view model has received the manager's current state.
  bool follows(const std::string& id) {
    // The virtual clock stands still during this wait, so none of the toast's display time is used
    // up. Visibility is checked as well as the id because the view model still holds a toast while
    // it leaves.
    return waitUntil([&] { return vm->toastId() == QString::fromStdString(id) && vm->isVisible(); });
  }
  // Tells only that the toast is hidden. hasToast() stays true until the exit time has passed as
  // well.
  bool followsNone() {
    return waitUntil([&] { return !vm->isVisible(); });
  }

  // A manager of the test's own, so no toast leaks in from the shared one. It stands before the
  // view model that is built on it, and since members are destroyed in reverse order it also
  // outlives it.
  model::ToastManager toasts;
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
  // Must stay the last member: its initializer uses the manager, the dispatcher and the clock
  // declared above.
  std::unique_ptr<ToastContainerViewModel> vm =
      std::make_unique<ToastContainerViewModel>(toasts, platform::MainTaskContext{main, clock});
};

// Follows a toast through its three stages. For the plain one: hidden at 3000 ms, dismissed in the
// manager at 3300, and cleared from the view model 300 ms after the manager's empty state arrives.
// An action or a failure icon lengthens the first stage to 8000 ms.
TEST_F(ToastContainerViewModelTest, AToastHidesAfterItsDisplayTimeAndIsDismissedThreeTenthsLater) {
  struct Case {
    const char* name;
    bool withAction;
    const char* icon;
    std::chrono::milliseconds display;
  };
  for (const Case c : {Case{"plain", false, "check_circle", 3000ms}, Case{"with an action", true, "trash_2", 8000ms},
                       Case{"a failure, read before it goes", false, "alert_circle", 8000ms}}) {
    SCOPED_TRACE(c.name);
    // The three cases share one view model, so each round starts observing anew and stops at its
    // end.
    vm->observe();
    const std::string id = c.withAction ? toasts.showActionToast("Deleted", c.icon, "Undo", [] {})
                                        : toasts.showToast("Saved", c.icon);
    ASSERT_TRUE(follows(id));
    EXPECT_EQ(vm->icon(), QString::fromLatin1(c.icon));
    // Stops one millisecond short of the limit, so the next step pins the exact moment: still
    // visible at 2999 ms, hidden at 3000.
    advance(c.display - 1ms);
    EXPECT_TRUE(vm->isVisible());
    advance(1ms);
    EXPECT_FALSE(vm->isVisible());
    // Hiding and dismissing are separate steps. The manager keeps the toast current for another
    // 300 ms, which leaves time for the exit.
    EXPECT_TRUE(toasts.isCurrent(id));
    advance(299ms);
    EXPECT_TRUE(toasts.isCurrent(id));
    advance(1ms);
    EXPECT_FALSE(toasts.isCurrent(id));
    // The manager's empty state clears the toast, after its exit.
    ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() > 0; }));
    // The wait above matters because the empty state arrives on its own time. Were the clock moved
    // before the exit timer is pending, those milliseconds would not count towards it and the
    // checks below would fail.
    EXPECT_TRUE(vm->hasToast());
    advance(299ms);
    EXPECT_TRUE(vm->hasToast());
    advance(1ms);
    EXPECT_FALSE(vm->hasToast());
    vm->stopObserving();
  }
}

// The first toast starts at 0 and would hide at 3000 ms. The second starts at 2000 and is due to
// hide at 10000, so any effect of the first one's timer would show up in between.
TEST_F(ToastContainerViewModelTest, ANewerToastReplacesOneAtOnceAndTheFirstsDismissalNeverRuns) {
  vm->observe();
  const std::string first = toasts.showToast("One", "check_circle");
  ASSERT_TRUE(follows(first));
  advance(2000ms);
  const std::string second = toasts.showActionToast("Offline", "wifi_off", "Retry", [] {});
  ASSERT_TRUE(follows(second));
  // Counts toasts presented, not toasts on screen: the second took the first one's place.
  EXPECT_EQ(vm->shownToastCount(), 2);
  // Each toast is felt once, in the order shown: check_circle gives Success, wifi_off gives
  // Warning.
  EXPECT_EQ(haptics->played, (std::vector{HapticNotification::Success, HapticNotification::Warning}));
  // Past the first's time: the second stays its own 8 s.
  advance(5000ms);
  EXPECT_TRUE(vm->isVisible());
  EXPECT_TRUE(toasts.isCurrent(second));
  // The clock goes from 7000 to 10300 ms, which is the second toast's start at 2000 plus 8000 of
  // display and 300 until its dismissal.
  advance(3300ms);
  EXPECT_FALSE(toasts.isCurrent(second));
}

TEST_F(ToastContainerViewModelTest, AToastDismissedElsewhereIsLeftToTheManagersStateByTheTimer) {
  vm->observe();
  const std::string id = toasts.showToast("Saved", "check_circle");
  ASSERT_TRUE(follows(id));
  // Another toast replaced and dismissed this one before the timer could run: the timer finds
  // it no longer current and touches nothing (not the later toast either).
  toasts.dismissToast(id);
  // Carries an action, so it has 8000 ms and is still up when the first toast's 3000 + 300 ms run
  // out.
  const std::string later = toasts.showActionToast("Deleted", "trash_2", "Undo", [] {});
  ASSERT_TRUE(follows(later));
  advance(3300ms);
  EXPECT_TRUE(vm->isVisible());
  EXPECT_TRUE(toasts.isCurrent(later));

  // Dismissing through the manager also ends the visible state early. The view model then goes
  // through the same 300 ms exit as after a timeout.
  toasts.dismissToast(later);
  ASSERT_TRUE(followsNone());
  ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() > 0; }));
  advance(300ms);
  EXPECT_FALSE(vm->hasToast());
  // Takes the clock to 12600 ms, well past the 8300 at which the later toast's own timer would
  // have dismissed it. Nothing may come back on screen.
  advance(9000ms);
  EXPECT_FALSE(vm->isVisible());
}

TEST_F(ToastContainerViewModelTest, TheButtonRunsTheActionOnceAndTheToastLeaves) {
  vm->observe();
  int undone = 0;
  const std::string id = toasts.showActionToast("Deleted", "trash_2", "Undo", [&] { ++undone; });
  ASSERT_TRUE(follows(id));
  EXPECT_EQ(vm->actionLabel().toString(), QStringLiteral("Undo"));
  vm->performAction(QString::fromStdString(id));
  // A second press on the same toast, before the view model has followed the manager's change,
  // must not run the action again.
  vm->performAction(QString::fromStdString(id));
  EXPECT_EQ(undone, 1);
  ASSERT_TRUE(followsNone());
  ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() > 0; }));
  advance(300ms);
  EXPECT_FALSE(vm->hasToast());
  // Goes past the 8000 ms of display and the 300 ms after it, to show that the toast's timer
  // doesn't run the action either.
  advance(8300ms);
  EXPECT_EQ(undone, 1);
}

TEST_F(ToastContainerViewModelTest, AToastAlreadyShownIsShownAtOnceWhenTheContainerComesUp) {
  const std::string id = toasts.showToast("Copied", "check_circle");
  vm->observe();
  // No wait here on purpose: observe() has to take over the manager's current toast before it
  // returns, not when the stream first delivers.
  EXPECT_TRUE(vm->isVisible());
  EXPECT_EQ(vm->toastId(), QString::fromStdString(id));
  // The stream's first value is the same toast: not shown twice.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(vm->shownToastCount(), 1);
  // Gone with its view model, its timer does nothing.
  vm.reset();
  advance(3300ms);
  // Dismissal after the display time is the view model's work. Without one the manager keeps the
  // toast current, even at 3300 ms.
  EXPECT_TRUE(toasts.isCurrent(id));
}

// Feedback is chosen from the icon name alone, here without a view model. The pair wifi and
// wifi_off shows that a shared beginning isn't enough: the first is a Success, the second a
// Warning.
TEST(ToastFeedbackTest, TheIconDecidesWhatIsFelt) {
  struct Case {
    const char* icon;
    HapticNotification felt;
  };
  for (const Case c : {Case{"alert_circle", HapticNotification::Error}, Case{"alert", HapticNotification::Error},
                       Case{"x_mark", HapticNotification::Error}, Case{"wifi_off", HapticNotification::Warning},
                       Case{"wifi", HapticNotification::Success}, Case{"check_circle", HapticNotification::Success},
                       Case{"", HapticNotification::Success}}) {
    SCOPED_TRACE(c.icon);
    EXPECT_EQ(ToastContainerViewModel::feedback(model::ToastState{"m", c.icon, std::nullopt}), c.felt);
  }
}

// A main window at (100, 50), 1000 × 700, its content below a 30-point bar.
ToastPlacementInput mainWindow() {
  ToastPlacementInput input;
  // In screen coordinates, like the sheets below and the resulting frame.
  input.window = QRectF(100, 50, 1000, 700);
  // Relative to the window. On screen the content is (100, 80, 1000, 670), since 50 + 30 = 80, and
  // its bottom edge is at 750.
  input.content = QRectF(0, 30, 1000, 670);
  input.isMain = true;
  return input;
}

TEST(ToastPlacementTest, ThePanelStandsAtTheTopOfTheContentOrOfTheSheets) {
  struct Case {
    const char* name;
    ToastPlacementInput input;
    ToastPlacement placed;
  };
  ToastPlacementInput column = mainWindow();
  // Relative to the content, so the column starts at x = 100 + 301 = 401 on screen and its top is
  // the content's, 80.
  column.mainColumn = QRectF(301, 0, 699, 670);
  ToastPlacementInput columnAndHeight = column;
  // The panel adds 16 points of margin to the toast: 52 + 16 = 68.
  columnAndHeight.toastHeight = 52;
  ToastPlacementInput tallToast = column;
  // 900 + 16 would pass the content's bottom edge, so the height is held at 670.
  tallToast.toastHeight = 900;
  ToastPlacementInput emptyColumn = mainWindow();
  // A column with no width would give a panel no one can see, so the whole content is used
  // instead.
  emptyColumn.mainColumn = QRectF(301, 0, 0, 670);
  ToastPlacementInput otherWindow = column;
  // Keeps its column set, to show that the column is ignored outside the main window.
  otherWindow.isMain = false;
  // A sheet 500 tall leaves 150 under it: room for a 52-point toast and its margin.
  ToastPlacementInput roomBelow = columnAndHeight;
  // The sheet ends at y = 600 and the content at 750, so the 68-point panel fits in the 150
  // between. There it spans the full 1000 points of the content and not just the column.
  roomBelow.sheets = {QRectF(320, 100, 560, 500)};
  // Before the toast's height the panel is as tall as the content: no room under the sheet.
  ToastPlacementInput noHeightYet = column;
  // With no height known the panel wants 670 points and only 150 are free, so it goes to the
  // sheet's top edge and takes the sheet's width.
  noHeightYet.sheets = {QRectF(320, 100, 560, 500)};
  ToastPlacementInput deepest = columnAndHeight;
  // The second sheet ends at 420 and would leave 330 below it, but the first reaches 710 and
  // leaves only 40. The panel therefore goes on a sheet, and it is the second one, with index 1.
  deepest.sheets = {QRectF(320, 70, 560, 640), QRectF(400, 120, 400, 300)};
  // The second value of each expected placement is an index into the input's sheets, or -1 when
  // the panel stands over the window itself.
  const Case cases[] = {
      {"the window's content", mainWindow(), {QRectF(100, 80, 1000, 670), -1}},
      {"the detail column", column, {QRectF(401, 80, 699, 670), -1}},
      {"the toast's height and margin", columnAndHeight, {QRectF(401, 80, 699, 68), -1}},
      {"never taller than the content", tallToast, {QRectF(401, 80, 699, 670), -1}},
      {"a column without width", emptyColumn, {QRectF(100, 80, 1000, 670), -1}},
      {"not the main window", otherWindow, {QRectF(100, 80, 1000, 670), -1}},
      {"right below a sheet", roomBelow, {QRectF(100, 600, 1000, 68), -1}},
      {"a sheet without room", noHeightYet, {QRectF(320, 100, 560, 670), 0}},
      {"the deepest sheet", deepest, {QRectF(400, 120, 400, 68), 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToastPlacement placed = toastPanelPlacement(c.input);
    EXPECT_EQ(placed.frame, c.placed.frame);
    EXPECT_EQ(placed.onSheet, c.placed.onSheet);
  }
}

// The focus window hosts the toast if it is visible, not minimised and not the panel. Otherwise
// the first window in the list that is named exactly "main" and meets the same conditions is
// taken, and with none there is no host.
TEST(ToastHostWindowTest, TheFocusWindowElseTheFirstVisibleMainWindow) {
  MacToastPanel panel;
  QWindow other;
  QWindow hidden;
  QWindow first;
  QWindow second;
  QWindow capitalised;
  QWindow minimised;
  first.setObjectName(QStringLiteral("main"));
  second.setObjectName(QStringLiteral("main"));
  capitalised.setObjectName(QStringLiteral("Main"));
  // Has the right name but is not shown below, so that visibility alone rules it out.
  hidden.setObjectName(QStringLiteral("main"));
  minimised.setObjectName(QStringLiteral("main"));
  panel.resize(10, 10);
  // The cast gives the braced list a single element type. A MacToastPanel* next to QWindow* would
  // leave the loop's list type undeducible.
  for (QWindow* window : {static_cast<QWindow*>(&panel), &other, &first, &second, &capitalised}) {
    window->resize(100, 100);
    window->show();
  }
  minimised.resize(100, 100);
  minimised.showMinimized();
  // Qt still reports a minimised window as visible, so a check of isVisible() alone would accept
  // it as host. This makes sure the two minimised cases test the window state.
  ASSERT_TRUE(minimised.isVisible());
  struct Case {
    const char* name;
    QWindow* focus;
    QList<QWindow*> windows;
    QWindow* host;
  };
  const Case cases[] = {
      {"the panel itself is the focus", &panel, {&panel, &hidden, &first}, &first},
      {"another window has the focus", &other, {&first, &other}, &other},
      {"the focus window is hidden", &hidden, {&hidden, &first}, &first},
      {"no focus window", nullptr, {&other, &first}, &first},
      {"letter case counts", nullptr, {&capitalised}, nullptr},
      {"the first main window listed", nullptr, {&capitalised, &second, &first}, &second},
      {"no visible main window", &panel, {&panel, &hidden, &other}, nullptr},
      {"the main window is minimised", &panel, {&panel, &minimised, &other}, nullptr},
      {"the minimised focus window", &minimised, {&minimised, &first}, &first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the list decides between several main windows: with second listed before first,
    // second is the host.
    EXPECT_EQ(toastHostWindow(c.focus, c.windows), c.host);
  }
}


// The controller over a window of its own named "main", the delayed hide on a virtual clock.
class MacToastsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The 30-point menu bar pushes the content down, so positions in the content and in the window
    // differ by 30. The popup plays the sheet and stays closed until a test opens it.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    objectName: "main"
    width: 900; height: 640
    menuBar: Rectangle { height: 30 }
    Popup { objectName: "sheet"; modal: true; x: 200; y: 60; width: 500; height: 560 }
})",
                      QUrl(QStringLiteral("qrc:/toasts/Host.qml")));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    // Set before start(), so the delayed hide runs on the virtual clock from the beginning.
    MacToasts::shared().setContextForTesting(platform::MainTaskContext{main, clock});
    MacToasts::shared().start();
  }
  void TearDown() override {
    // The manager and the controller are shared by the whole process, so both are emptied here.
    // The window goes last, once the controller has been reset and no longer has it as host.
    model::ToastManager::shared().dismissToast();
    MacToasts::shared().resetForTesting();
    window.reset();
  }
  void advance(std::chrono::milliseconds by) {
    main->drain();
    // Steps of 10 ms suffice for the 400 ms hide delay. Pass multiples of 10, since 25 ms would
    // move the clock by 30.
    for (auto step = by.count(); step > 0; step -= 10) {
      clock->advanceBy(10ms);
      main->drain();
    }
  }
  // Being visible isn't enough: the height is known only once the toast has reported its frame,
  // and tests read it right after this.
  bool panelUp() {
    return waitUntil([] {
      return MacToasts::shared().panel() && MacToasts::shared().panel()->isVisible() &&
             MacToasts::shared().toastHeight().has_value();
    });
  }

  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Declared before the window, so the window is destroyed first and never outlives the engine
  // that made it.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(MacToastsTest, AToastWithinTheHideDelayKeepsThePanelUpAndTheLastOneTakesItDown) {
  auto& toasts = model::ToastManager::shared();
  const std::string first = toasts.showToast("Copied", "check_circle");
  ASSERT_TRUE(panelUp());
  MacToastPanel* panel = MacToasts::shared().panel();
  toasts.dismissToast(first);
  ASSERT_TRUE(waitUntil([] { return !MacToasts::shared().isShowing(); }));
  // Stays inside the 400 ms hide delay, with 100 ms left when the next toast arrives.
  advance(300ms);
  toasts.showToast("Saved", "check_circle");
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().isShowing(); }));
  // Runs well past the moment the first toast's hide was due, so a hide that hadn't been called
  // off would have closed the panel.
  advance(1000ms);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(MacToasts::shared().target(), window.get());

  toasts.dismissToast();
  ASSERT_TRUE(waitUntil([] { return !MacToasts::shared().isShowing(); }));
  // Together with the 10 ms below this brackets the delay: still up at 390 ms, down at 400.
  advance(390ms);
  EXPECT_TRUE(panel->isVisible());
  advance(10ms);
  EXPECT_FALSE(panel->isVisible());
  // Taking the panel down also forgets the host and the measured height, so the next toast starts
  // with neither.
  EXPECT_EQ(MacToasts::shared().target(), nullptr);
  EXPECT_FALSE(MacToasts::shared().toastHeight().has_value());
}

// The container shows the toast already up and reports its frame while the root is made; that
// report places the panel, which makes no second root.
TEST_F(MacToastsTest, ThePanelMakesOneRootForAToastAlreadyUp) {
  for (const bool inWindow : {false, true}) {
    SCOPED_TRACE(inWindow ? "drawn over the host" : "in the panel");
    // SetUp has already started the controller, so each round resets it and repeats the setup with
    // its own way of drawing before start().
    MacToasts::shared().resetForTesting();
    MacToasts::shared().setContextForTesting(platform::MainTaskContext{main, clock});
    MacToasts::shared().setDrawsInWindowForTesting(inWindow);
    MacToasts::shared().start();
    model::ToastManager::shared().showToast("Copied", "check_circle");
    ASSERT_TRUE(waitUntil([] { return MacToasts::shared().root() && MacToasts::shared().toastHeight(); }));
    const QObject* owner = MacToasts::shared().panel();
    ASSERT_NE(owner, nullptr);
    // Only direct children are counted, as a root made twice would appear here as a second child
    // of the panel.
    EXPECT_EQ(owner->findChildren<QQuickItem*>(QStringLiteral("toastRoot"), Qt::FindDirectChildrenOnly).size(), 1);
    // The panel owns the root even when the root is drawn inside the host window: the QObject
    // parent and the visual parent differ there.
    EXPECT_EQ(MacToasts::shared().root()->parent(), owner);
    // The shared manager would otherwise carry this toast into the next round.
    model::ToastManager::shared().dismissToast();
  }
}

TEST_F(MacToastsTest, OnlyANewHeightOrColumnMovesThePanel) {
  model::ToastManager::shared().showToast("Copied", "check_circle");
  ASSERT_TRUE(panelUp());
  const double height = *MacToasts::shared().toastHeight();
  int placed = 0;
  QObject::connect(&MacToasts::shared(), &MacToasts::placed, window.get(), [&] { ++placed; });
  // No height, none at all, or the same one: nothing.
  MacToasts::shared().hostFrameChanged(QRectF(0, 0, 200, 0));
  MacToasts::shared().hostFrameChanged(QVariant());
  // Position is different but height is the same, and only the height bears on the panel's size.
  MacToasts::shared().hostFrameChanged(QRectF(5, 5, 200, height));
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(*MacToasts::shared().toastHeight(), height);
  MacToasts::shared().mainColumnChanged(QRectF(300, 0, 600, 610));
  EXPECT_EQ(placed, 1);
  MacToasts::shared().mainColumnChanged(QRectF(300, 0, 600, 610));
  EXPECT_EQ(placed, 1);
  // The column's x of 300 counts from the content, the 30 is the menu bar, and the 16 is the
  // margin added to the toast's height.
  EXPECT_EQ(MacToasts::shared().panel()->geometry(),
            QRect(window->x() + 300, window->y() + 30, 600, static_cast<int>(height) + 16));
}

TEST_F(MacToastsTest, ASheetTakesThePanelUnderItOrOntoIt) {
  model::ToastManager::shared().showToast("Copied", "check_circle");
  ASSERT_TRUE(panelUp());
  QObject* sheet = window->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  // 560 tall at 60: 20 left under it, too little; the panel sits at the sheet's top.
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  // The popup opens inside the window's own scene, so the test sends the notice that tells the
  // controller to place the panel again.
  MacSheetNotices::shared().willBegin();
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().placement().onSheet == 0; }));
  // The sheet's y of 60 counts from the content, so in the window it is 60 + 30 = 90.
  EXPECT_EQ(MacToasts::shared().panel()->geometry().topLeft(), window->position() + QPoint(200, 90));
  EXPECT_EQ(MacToasts::shared().panel()->geometry().width(), 500);
  // A shorter sheet leaves room: right below it, over the window.
  sheet->setProperty("height", 300);
  // Changing the sheet's height sends no notice here, so the placement is asked for directly.
  MacToasts::shared().positionPanel();
  EXPECT_EQ(MacToasts::shared().placement().onSheet, -1);
  // The sheet now ends at 90 + 300 = 390 in a window 640 tall, which leaves 250 for the toast and
  // its margin.
  EXPECT_EQ(MacToasts::shared().panel()->geometry().top(), window->y() + 90 + 300);
  QMetaObject::invokeMethod(sheet, "close");
  ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  // Sent after the popup is gone from view, so that the new placement no longer finds a sheet and
  // returns to the top of the content.
  MacSheetNotices::shared().didEnd();
  ASSERT_TRUE(waitUntil([&] { return MacToasts::shared().panel()->geometry().top() == window->y() + 30; }));
}

TEST_F(MacToastsTest, WhereWindowsCannotBePlacedTheToastIsDrawnOverTheHostsContent) {
  MacToasts::shared().setDrawsInWindowForTesting(true);
  model::ToastManager::shared().showToast("Copied", "check_circle");
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().root() && MacToasts::shared().toastHeight(); }));
  QQuickItem* root = MacToasts::shared().root();
  EXPECT_EQ(root->window(), window.get());
  EXPECT_TRUE(root->isVisible());
  // The panel may exist, as it owns the root, but it must not be on screen in this mode.
  EXPECT_FALSE(MacToasts::shared().panel() && MacToasts::shared().panel()->isVisible());
  // Right below the menu bar, at the content's origin and not the window's.
  EXPECT_EQ(root->mapToScene(QPointF(0, 0)), QPointF(0, 30));
  EXPECT_EQ(root->height(), *MacToasts::shared().toastHeight() + 16);
  EXPECT_NE(platform::uitest::findItem(root, QStringLiteral("toastMessage")), nullptr);
}

TEST_F(MacToastsTest, WithoutAHostTheToastWaitsForAWindowAndANewHostIsMeasuredAfresh) {
  window->hide();
  model::ToastManager::shared().showToast("Copied", "check_circle");
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().isShowing(); }));
  // The hidden window's activation, delivered after it went, takes nothing.
  MacToasts::shared().windowNotification(window.get());
  // The toast is showing, yet with no host there is neither a target nor a visible panel. It
  // simply waits.
  EXPECT_EQ(MacToasts::shared().target(), nullptr);
  EXPECT_FALSE(MacToasts::shared().panel() && MacToasts::shared().panel()->isVisible());

  // A window becomes the focus window: the panel goes over it.
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { x: 50; y: 50; width: 500; height: 400 }",
                    QUrl(QStringLiteral("qrc:/toasts/Other.qml")));
  std::unique_ptr<QQuickWindow> other(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_NE(other, nullptr) << component.errorString().toStdString();
  other->show();
  // This window isn't named "main". It can host because it is the one reported as active, and the
  // name counts only when a main window has to be looked up.
  MacToasts::shared().windowNotification(other.get());
  EXPECT_EQ(MacToasts::shared().target(), other.get());
  ASSERT_TRUE(panelUp());
  // There is no bar and no main column here, so the panel takes the window's full width from its
  // top edge.
  EXPECT_EQ(MacToasts::shared().placement().frame,
            QRectF(50, 50, 500, *MacToasts::shared().toastHeight() + 16));
  // The panel is made transient for its host, so it has to be tied anew whenever the host changes.
  EXPECT_EQ(MacToasts::shared().panel()->transientParent(), other.get());

  // Back to the main window, at the top of its content, the toast measured there again.
  window->show();
  MacToasts::shared().windowNotification(window.get());
  EXPECT_EQ(MacToasts::shared().target(), window.get());
  EXPECT_EQ(MacToasts::shared().placement().frame.topLeft(), QPointF(window->x(), window->y() + 30));
  EXPECT_EQ(MacToasts::shared().placement().frame.height(), *MacToasts::shared().toastHeight() + 16);
  // The panel itself never hosts.
  MacToasts::shared().windowNotification(MacToasts::shared().panel());
  EXPECT_EQ(MacToasts::shared().target(), window.get());
}
}  // namespace
}  // namespace vorla::app::window_toasts_test
