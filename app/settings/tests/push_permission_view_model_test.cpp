// The notification-permission sheet's view model over scripted streams and calls: what it
// shows before any delivery, its two mirrors, the binding while covered, and a user dismissal.
#include "app/settings/push_permission_view_model.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QVariant>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::push_permission_view_model_test {
namespace {

using flowcoordinator::PushPermissionFlowState;
using flowcoordinator::PushPermissionFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::PushPermissionUiState;

// Stands in for the flow and the shared view model: tests push states through the two streams and
// read the answers from the two counters. The callbacks capture `this`, so a Script has to stay in
// place for as long as a view model may call them; the tests declare it first for that reason.
struct Script {
  platform::MutableStateStream<PushPermissionUiState> ui{PushPermissionUiState{}};
  platform::MutableStateStream<PushPermissionFlowState> flow{PushPermissionFlowState{}};
  int enables = 0;
  int skips = 0;

  PushPermissionCalls calls() {
    // The view model gets the streams through asStateStream(), while the test keeps the mutable
    // ends. The callbacks only count, so an answer does not move either stream by itself.
    return {ui.asStateStream(), flow.asStateStream(), [this] { ++enables; }, [this] { ++skips; }};
  }
};

TEST(PushPermissionViewModelTest, ReadsBothValuesAtConstructionAndMirrorsThemWhileObserving) {
  Script script;
  // Both values differ from the defaults and are set before construction, so the first two checks
  // can pass only if the constructor reads the streams.
  script.flow.set({PushPermissionFlowStep::PROMPT});
  script.ui.set({true});
  PushPermissionViewModel vm(script.calls());
  // Before any delivery.
  EXPECT_TRUE(vm.presented());
  EXPECT_TRUE(vm.isRequesting());

  vm.observe();
  script.ui.set({false});
  // While observing, changes arrive through the main loop and have to be awaited.
  ASSERT_TRUE(waitUntil([&] { return !vm.isRequesting(); }));
  script.flow.set({PushPermissionFlowStep::IDLE});
  ASSERT_TRUE(waitUntil([&] { return !vm.presented(); }));
  // Stopped, it keeps its last values.
  vm.stopObserving();
  script.flow.set({PushPermissionFlowStep::PROMPT});
  // Nothing is expected to change, so there is nothing to wait for. Running the main loop's turns
  // gives a wrong delivery the chance to show itself before the check.
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(vm.presented());
  // Mirroring the flow, even to IDLE, must not count as the user's answer.
  EXPECT_EQ(script.enables + script.skips, 0);
}

TEST(PushPermissionViewModelTest, ACoveredBindingReadsFalseAndAUserDismissalSkipsOnce) {
  Script script;
  script.flow.set({PushPermissionFlowStep::PROMPT});
  PushPermissionViewModel vm(script.calls());
  // The flow is at PROMPT, so it is the `true` passed for covered that makes the binding read
  // false. The view model remembers it, as isCovered() shows.
  EXPECT_FALSE(vm.presentationBinding(true).value());
  EXPECT_TRUE(vm.isCovered());
  // A dismissal while covered is no answer.
  vm.presentationBinding(true).set(false);
  EXPECT_TRUE(vm.presented());
  EXPECT_EQ(script.skips, 0);

  auto binding = vm.presentationBinding(false);
  EXPECT_TRUE(binding.value());
  // Only a write of false is an answer; writing true to a presented sheet changes nothing.
  binding.set(true);
  EXPECT_EQ(script.skips, 0);
  binding.set(false);
  // observe() was never called here, so the view model itself has dropped `presented` on the
  // dismissal, without the flow's help. That is also why a second false finds nothing left to
  // skip.
  EXPECT_FALSE(vm.presented());
  EXPECT_EQ(script.skips, 1);
  binding.set(false);  // already not presented
  EXPECT_EQ(script.skips, 1);

  vm.enableNotifications();
  vm.skipNotifications();
  EXPECT_EQ(script.enables, 1);
  // The direct calls do not depend on the sheet being presented: this skip is counted on top of
  // the earlier dismissal.
  EXPECT_EQ(script.skips, 2);
}

TEST(PushPermissionViewModelTest, ABindingOfAViewModelThatWentReadsFalseAndDoesNothing) {
  Script script;
  script.flow.set({PushPermissionFlowStep::PROMPT});
  // Held by pointer so that it can be destroyed while the binding lives on.
  auto vm = std::make_unique<PushPermissionViewModel>(script.calls());
  auto binding = vm->presentationBinding(false);
  vm.reset();
  EXPECT_FALSE(binding.value());
  binding.set(false);
  EXPECT_EQ(script.skips, 0);
}

// The sheet over a view model: its size, texts and the buttons' states while an answer is
// handled; each button is one call.
TEST(PushPermissionViewModelTest, TheSheetShowsTheQuestionAndHoldsItsButtonsWhileRequesting) {
  Script script;
  script.flow.set({PushPermissionFlowStep::PROMPT});
  PushPermissionViewModel vm(script.calls());
  // Needed for the last step, where the buttons have to follow a later change of the `ui` stream.
  // The view is declared after the view model and is therefore destroyed before it.
  vm.observe();
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
Item {
  width: 700; height: 700
  Environment.theme: AppTheme.theme
  required property PushPermissionViewModel permission
  PushPermissionView { anchors.centerIn: parent; viewModel: parent.permission }
}
)",
                            {{"permission", QVariant::fromValue<QObject*>(&vm)}}))
      << view.errors().toStdString();
  auto* content = findItem(view.root(), "pushPermissionContent");
  ASSERT_NE(content, nullptr);
  // The page is 700 by 700 and only centres the sheet, so 520 by 620 is the sheet's own size.
  EXPECT_EQ(content->width(), 520);
  EXPECT_EQ(content->height(), 620);
  auto* hero = findItem(view.root(), "pushPermissionHero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->property("headline").toString(), "Hear from Vorla");
  EXPECT_EQ(hero->property("description").toString(),
            "Get a nudge when Vorla writes you a note. Only your device can read what it says.");
  EXPECT_EQ(hero->property("iconName").toString(), "ic_laptop");
  auto* enable = findItem(view.root(), "pushPermissionEnableButton");
  auto* notNow = findItem(view.root(), "pushPermissionNotNowButton");
  ASSERT_TRUE(enable && notNow);
  EXPECT_EQ(enable->property("title").toString(), "Turn on notifications");
  EXPECT_EQ(notNow->property("title").toString(), "Not now");
  EXPECT_FALSE(enable->property("isLoading").toBool());
  EXPECT_FALSE(notNow->property("isDisabled").toBool());
  // The action is invoked directly, without a mouse click. The callback only counts, so the
  // buttons stay as they are until the stream says that a request is running.
  QMetaObject::invokeMethod(enable, "action");
  QMetaObject::invokeMethod(notNow, "action");
  EXPECT_EQ(script.enables, 1);
  EXPECT_EQ(script.skips, 1);

  script.ui.set({true});
  ASSERT_TRUE(waitUntil([&] { return enable->property("isLoading").toBool(); }));
  EXPECT_TRUE(notNow->property("isDisabled").toBool());
}

}  // namespace
}  // namespace vorla::app::push_permission_view_model_test
