// The rules of the sheet and flow chrome apart from drawing: the back button's keys, sheet
// sizes, the hero screen's scrolling rule, theme and digit width, the text input's theme and
// content types, the refresh runner's single flight and the delayed focus.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <future>
#include <limits>
#include <optional>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "app/designkit/flow_chrome_rules.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::flow_chrome_rules_test {
namespace {

namespace flags = platform::keyflags;
using lumar::ui::LumarTextInputContentType;

// Checks the decisions behind sheets and flow screens as plain function calls, largely through
// tables whose rows hold the inputs and the expected answer. Theme tests change a copy of an outer
// theme and compare both what must differ and what must stay, with font sizes converted from
// points to logical pixels. The last tests deal with time: one holds a refresh on a latch, another
// moves a virtual clock by hand, so the test itself sets the order of events.
double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// The exclusion is an exact match on Command after Caps Lock, Function and the keypad flag are set
// aside, so adding Shift takes the key out of it and the answer is true. This rule judges a
// trigger it has been given; which keys count as cancel keys is isCancelKey's question.
TEST(BackButtonRule, ACloseButtonAlwaysCallsBackABackButtonIgnoresCommandPeriod) {
  struct Case {
    const char* icon;
    BackTrigger trigger;
    bool callsBack;
  };
  const Case cases[] = {
      {"ic_chevron_left", BackTrigger::click(), true},
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Escape, 0), true},
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Period, flags::command), false},
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Period, flags::command | flags::capsLock), false},
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Period, flags::command | flags::function | flags::numericPad), false},
      // Not exactly Command: the back button answers.
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Period, flags::command | flags::shift), true},
      {"ic_chevron_left", BackTrigger::keyPress(Qt::Key_Period, flags::control), true},
      {"ic_x", BackTrigger::click(), true},
      {"ic_x", BackTrigger::keyPress(Qt::Key_Escape, 0), true},
      {"ic_x", BackTrigger::keyPress(Qt::Key_Period, flags::command), true},
      // Only exactly "ic_x" is a close button.
      {"ic_X", BackTrigger::keyPress(Qt::Key_Period, flags::command), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backButtonCallsBack(c.icon, c.trigger), c.callsBack)
        << c.icon << " key " << c.trigger.key << " flags " << std::hex << c.trigger.flags;
  }

  // Calling back and offering back are separate answers: an ic_x button calls back on a click, yet
  // offers no back even when the second argument is true.
  EXPECT_TRUE(backButtonOffersBack("ic_chevron_left", true));
  EXPECT_FALSE(backButtonOffersBack("ic_chevron_left", false));
  EXPECT_FALSE(backButtonOffersBack("ic_x", true));
}

// Caps Lock and Function are ignored, then the modifiers must match exactly: none for Escape,
// Command alone for Period. Shift with Escape or Option added to Command makes a different
// shortcut.
TEST(BackButtonRule, TheCancelKeysAreEscapeAndCommandPeriodWhateverCapsLockSays) {
  EXPECT_TRUE(isCancelKey(Qt::Key_Escape, 0));
  EXPECT_TRUE(isCancelKey(Qt::Key_Escape, flags::capsLock | flags::function));
  EXPECT_FALSE(isCancelKey(Qt::Key_Escape, flags::shift));
  EXPECT_FALSE(isCancelKey(Qt::Key_Escape, flags::command));
  EXPECT_TRUE(isCancelKey(Qt::Key_Period, flags::command));
  EXPECT_TRUE(isCancelKey(Qt::Key_Period, flags::command | flags::capsLock));
  EXPECT_FALSE(isCancelKey(Qt::Key_Period, 0));
  EXPECT_FALSE(isCancelKey(Qt::Key_Period, flags::command | flags::option));
  EXPECT_FALSE(isCancelKey(Qt::Key_Return, 0));
}

// A 36 by 36 control becomes a circle, and a 120 by 36 one a capsule with ends of radius 18. Half
// the larger side would be 60, more than the height can hold.
TEST(ControlGlass, TheRadiusIsHalfTheSmallerSide) {
  EXPECT_DOUBLE_EQ(controlGlassRadius({36, 36}), 18);
  EXPECT_DOUBLE_EQ(controlGlassRadius({120, 36}), 18);
  EXPECT_DOUBLE_EQ(controlGlassRadius({20, 80}), 10);
}

// The form's height, or 480 when none is reported, is first limited to the window's height less 40
// and then raised to at least 280. In a window 800 high, 900 becomes 760 and 200 becomes 280.
TEST(SheetSizing, AFittedSheetFollowsItsFormBetweenTheFloorAndTheParent) {
  const std::optional<QSizeF> parent800 = QSizeF(1000, 800);
  struct Case {
    std::optional<QSizeF> window;
    std::optional<double> form;
    double height;
  };
  // The order of the two limits shows in a window 300 high: the upper limit is 260, so a form of
  // 300 is cut to 260 and then raised to 280. A std::clamp with these bounds would be undefined,
  // as its low bound exceeds its high one.
  const Case cases[] = {
      {parent800, 300, 300},       {parent800, 900, 760},       {parent800, 200, 280},
      {parent800, std::nullopt, 480},
      // The floor wins over the parent's limit.
      {QSizeF(1000, 300), 300, 280}, {QSizeF(1000, 300), std::nullopt, 280}, {QSizeF(1000, 300), 100, 280},
      // Outside a sheet: no limit.
      {std::nullopt, 460, 460},    {std::nullopt, 5000, 5000},  {std::nullopt, std::nullopt, 480},
      {std::nullopt, 120, 280},
      // Stored as reported, fractions included.
      {parent800, 333.25, 333.25},
  };
  for (const Case& c : cases) {
    // In the failure message, -1 stands for a missing window or form height.
    EXPECT_DOUBLE_EQ(fittedSheetHeight(c.window, c.form), c.height)
        << (c.window ? c.window->height() : -1) << " / " << c.form.value_or(-1);
  }
}

// Width and height each lose 40 to the parent and then meet their own lower bound. A window 500
// wide gives 460, while one 400 wide gives 360, raised to the minimum of 420; the sheet can
// therefore be wider than its parent. A window 250 high gives 210, raised to 280.
TEST(SheetSizing, AFlowSheetKeepsInsideItsParentAboveItsMinimumWidthAndTheFloor) {
  struct Case {
    std::optional<QSizeF> window;
    QSizeF size;
  };
  const Case cases[] = {
      {QSizeF(1180, 800), {560, 640}}, {QSizeF(500, 800), {460, 640}}, {QSizeF(400, 800), {420, 640}},
      {QSizeF(1180, 500), {560, 460}}, {QSizeF(1180, 250), {560, 280}},
      // Without a parent: as asked, the floor on the height only.
      {std::nullopt, {560, 640}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flowSheetSize(560, 640, 420, c.window), c.size) << (c.window ? c.window->width() : -1);
  }
  // With no parent, the width of 300 stands as it is above the minimum of 200, and the height of
  // 100 is raised to 280.
  EXPECT_EQ(flowSheetSize(300, 100, 200, std::nullopt), QSizeF(300, 280));
  // The width has no 280 floor: only minWidth bounds it.
  EXPECT_EQ(flowSheetSize(560, 640, 100, QSizeF(250, 800)), QSizeF(210, 640));
}

// The rule is asked || (entry && !keepsAtFoot). An explicit request wins even in a sheet that
// keeps its actions at the foot, and the kind of entry makes no difference.
TEST(HeroRules, ActionsScrollWhenAskedOrWithAnEntryOutsideAFootKeepingSheet) {
  using E = std::optional<HeroFlowEntry>;
  struct Case {
    bool asked;
    E entry;
    bool keepsAtFoot;
    bool scrolls;
  };
  const Case cases[] = {
      {true, std::nullopt, true, true},           {true, HeroFlowEntry::field, true, true},
      {false, std::nullopt, false, false},        {false, std::nullopt, true, false},
      {false, HeroFlowEntry::field, false, true}, {false, HeroFlowEntry::field, true, false},
      {false, HeroFlowEntry::digits, false, true}, {false, HeroFlowEntry::digits, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heroScrollsActions(c.asked, c.entry, c.keepsAtFoot), c.scrolls)
        << c.asked << " " << (c.entry ? static_cast<int>(*c.entry) : -1) << " " << c.keepsAtFoot;
  }
}

TEST(HeroRules, TheDigitBlockFollowsTheTextSize) {
  EXPECT_DOUBLE_EQ(heroDigitsMaxWidth(1.0), 328);
  EXPECT_NEAR(heroDigitsMaxWidth(0.85), 284.8, 1e-9);
  EXPECT_NEAR(heroDigitsMaxWidth(1.6), 500.8, 1e-9);
}

TEST(HeroRules, TheHeroThemeChangesOnlyWhatTheScreenOwns) {
  lumar::ui::LumarTheme outer = appTheme(1.0);
  // Unusual outer values make the result readable: section must be replaced by 28, while page must
  // come through as 21, which is not the kit's usual 16.
  outer.layout.section = 40;
  outer.layout.page = 21;
  const QColor tint(10, 120, 200);
  const QFont headline = figtreeFont("Figtree-ExtraBold", 30);
  const QFont description = figtreeFont("Figtree-Regular", 15);
  // Not const, because the same inputs are used again with the error tone, so that the tone is the
  // one difference between the two hero themes.
  HeroThemeInputs inputs{.iconBoxSize = 72, .iconSize = 36, .iconTint = tint, .headlineFont = headline,
                         .descriptionFont = description, .descriptionTone = HeroFlowDescriptionTone::secondary,
                         .maxContentWidth = 420};

  const lumar::ui::LumarTheme hero = heroFlowTheme(outer, inputs);
  EXPECT_EQ(hero.layout.heroBox, 72);
  EXPECT_EQ(hero.layout.heroIcon, 36);
  EXPECT_EQ(hero.layout.contentMaxWidth, 420);
  EXPECT_EQ(hero.layout.section, 28);
  EXPECT_EQ(hero.layout.page, 21);
  EXPECT_EQ(hero.typography.title, headline);
  EXPECT_EQ(hero.typography.flowDescription, description);
  EXPECT_EQ(hero.typography.body, outer.typography.body);
  // Both schemes take the same tint, and alpha 0 makes the background fully transparent, so what
  // lies behind the screen shows through.
  for (const auto* palette : {&hero.light, &hero.dark}) {
    EXPECT_EQ(palette->accent, tint);
    EXPECT_EQ(palette->background.alpha(), 0);
  }
  EXPECT_EQ(hero.light.secondaryText, outer.light.secondaryText);
  EXPECT_EQ(hero.dark.secondaryText, outer.dark.secondaryText);
  EXPECT_EQ(hero.light.text, outer.light.text);

  inputs.descriptionTone = HeroFlowDescriptionTone::error;
  const lumar::ui::LumarTheme error = heroFlowTheme(outer, inputs);
  const NamedColor errorColor = DesignColors::asset("errorColor");
  // The tone is carried by secondaryText. The secondary tone leaves the outer colour in place,
  // while the error tone puts in errorColor, with each scheme taking its own side of the pair.
  EXPECT_EQ(error.light.secondaryText, errorColor.light);
  EXPECT_EQ(error.dark.secondaryText, errorColor.dark);
  // Shows that the tone has a visible effect: the checks above would also pass if errorColor
  // equalled the outer secondary colour.
  EXPECT_NE(error.light.secondaryText, outer.light.secondaryText);
}

// Matching is exact and case-sensitive. An unmatched name, such as "EmailAddress" or the empty
// string, gives the same empty result as having no content type.
TEST(TextInputRules, FourPlatformContentTypesHaveKitCounterparts) {
  struct Case {
    std::optional<QString> platform;
    std::optional<LumarTextInputContentType> kit;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"username", LumarTextInputContentType::username},
      {"password", LumarTextInputContentType::password},
      {"newPassword", LumarTextInputContentType::newPassword},
      {"emailAddress", LumarTextInputContentType::emailAddress},
      {"oneTimeCode", std::nullopt},
      {"", std::nullopt},
      {"EmailAddress", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(kitContentType(c.platform), c.kit) << c.platform.value_or("<none>").toStdString();
}

// The outer theme is already built at 1.3 and the factor is passed again, yet title3 is scaled
// once: 17 * 1.3 = 22.1. Applying the factor twice would give 28.73.
TEST(TextInputRules, TheThemeCopyIsCompactAndFollowsTheTextSize) {
  const lumar::ui::LumarTheme outer = appTheme(1.3);
  const lumar::ui::LumarTheme input = textInputTheme(outer, 1.3);
  EXPECT_EQ(input.typography.title3.family(), "Figtree");
  EXPECT_EQ(input.typography.title3.weight(), QFont::Normal);
  EXPECT_NEAR(drawnSize(input.typography.title3), 17 * 1.3, 1e-9);
  EXPECT_EQ(input.layout.medium, 8);
  EXPECT_EQ(input.layout.page, 8);
  EXPECT_EQ(input.layout.cornerRadius, 10);
  EXPECT_EQ(input.layout.controlMinHeight, 34);
  EXPECT_EQ(input.layout.icon, outer.layout.icon);
  EXPECT_EQ(input.typography.headline, outer.typography.headline);
  // The outer theme keeps its page of 16, so the compact spacing stays in the copy.
  EXPECT_EQ(outer.layout.page, 16);
}

// A root step brings its own close title and action. A pushed step takes the passed back title and
// the chevron, and its row is marked as dismissing. An inherited step gives no row, which is why
// the result is optional.
TEST(ModalNavigation, TheHeaderRowOfEachCase) {
  int closed = 0;
  const auto root = modalHeaderRow(ModalRootStep{.title = "Sign in", .closeTitle = "Close", .action = [&] { ++closed; }}, "Back");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->title, "Sign in");
  EXPECT_EQ(root->closeTitle, "Close");
  EXPECT_EQ(root->icon, "ic_x");
  EXPECT_FALSE(root->dismisses);
  // Calling the row's action and seeing the counter move shows that the step's own action was
  // handed on.
  root->action();
  EXPECT_EQ(closed, 1);

  const auto bare = modalHeaderRow(PushedStep{}, "Back");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->title, "");
  EXPECT_EQ(bare->closeTitle, "Back");
  EXPECT_EQ(bare->icon, "ic_chevron_left");
  EXPECT_TRUE(bare->dismisses);
  EXPECT_EQ(modalHeaderRow(PushedStep{.title = "Code"}, "Back")->title, "Code");

  EXPECT_FALSE(modalHeaderRow(InheritedStep{}, "Back"));
}

// A refresh whose action waits on a latch the test opens.
struct LatchedAction {
  // Must stay declared before released: members are initialised in declaration order, and released
  // takes its future from this promise.
  std::promise<void> release;
  // Shared, so that each action can hold its own copy and wait on it; a plain std::future cannot
  // be copied.
  std::shared_future<void> released = release.get_future().share();
  // Atomic because the action raises it on another thread while the test reads it.
  std::atomic<int> runs{0};
  MacRefreshAction action() {
    // The future is copied into the lambda, but runs is reached through this, so the LatchedAction
    // has to outlive any run of its actions.
    return MacRefreshAction([this, released = released] {
      ++runs;
      released.wait();
    });
  }
};

TEST(RefreshRunnerThreads, OneRefreshAtATimeAndTheRunnerOutlivesItsOwner) {
  LatchedAction latch;
  auto runner = MacRefreshRunner::create();
  std::weak_ptr<MacRefreshRunner> weak = runner;
  runner->run(latch.action());
  // Checked without waiting: run must mark the runner as refreshing before it returns, even if the
  // action has not started yet.
  EXPECT_TRUE(runner->isRefreshing());
  // The latch is closed, so the first refresh cannot have ended. This call is dropped rather than
  // queued, which the final count of 1 confirms.
  runner->run(latch.action());
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return latch.runs.load() == 1; }));
  // The owner lets go: the refresh in flight keeps the runner.
  MacRefreshRunner* raw = runner.get();
  runner.reset();
  // raw may be used only while something else owns the runner. The closed latch keeps the refresh
  // from ending between this check and the next line.
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(raw->isRefreshing());
  // Once the latch opens, the refresh can end and release the last reference, so raw must not be
  // touched from here on.
  latch.release.set_value();
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return weak.expired(); }));
  EXPECT_EQ(latch.runs.load(), 1);
}

TEST(RefreshRunnerThreads, ARunStartedAfterTheEndRunsAgain) {
  auto runner = MacRefreshRunner::create();
  std::atomic<int> runs{0};
  const MacRefreshAction quick([&] { ++runs; });
  runner->run(quick);
  // Without this wait the second run could arrive during the first and be dropped, leaving the
  // count at 1.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !runner->isRefreshing(); }));
  runner->run(quick);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !runner->isRefreshing(); }));
  EXPECT_EQ(runs.load(), 2);
  // An offer runs whatever it says of itself: its callers check isDisabled.
  MacFlowRefresh offer{.help = "Reload", .isDisabled = true, .runner = runner, .action = quick};
  offer.run();
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !runner->isRefreshing(); }));
  EXPECT_EQ(runs.load(), 3);
}

// The delay is 500 ms, tested on both sides of its edge: at 300 + 199 = 499 ms nothing has
// happened, and one more millisecond brings the focus.
TEST(FocusAfterDelay, FocusesHalfASecondLaterUnlessCancelledFirst) {
  auto clock = std::make_shared<platform::VirtualClock>();
  auto main = platform::Dispatchers::main();
  for (const bool cancelAtThreeTenths : {true, false}) {
    int focused = 0;
    auto pending = focusAfterDelay([&] { ++focused; }, clock, main);
    clock->advanceBy(std::chrono::milliseconds(300));
    // Advancing the clock fires the timer, but the focus call then waits for a turn of the main
    // dispatcher. Without running those turns, the checks for 0 would pass even if the focus came
    // too early.
    platform::uitest::nextMainTurns();
    EXPECT_EQ(focused, 0);
    if (cancelAtThreeTenths) pending->cancel();
    clock->advanceBy(std::chrono::milliseconds(199));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(focused, 0);
    clock->advanceBy(std::chrono::milliseconds(1));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(focused, cancelAtThreeTenths ? 0 : 1) << cancelAtThreeTenths;
  }
  // Cancelled between the timer and the main turn it posted: still nothing.
  int focused = 0;
  auto pending = focusAfterDelay([&] { ++focused; }, clock, main);
  clock->advanceBy(std::chrono::milliseconds(500));
  pending->cancel();
  // The turn posted by the timer gets its chance to run here, so cancelling must also stop a call
  // that has already left the timer.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(focused, 0);
}

}  // namespace
}  // namespace vorla::app::flow_chrome_rules_test
