/*
 * Checks that a ToastManager shows one toast at a time and that ids decide who may act on it.
 * Showing a toast replaces the current one and returns a new id; dismissToast and performAction
 * with an older id return false and change nothing. A null toastState value means that no toast is
 * shown. Each test has its own manager, so none leaves a toast behind in the shared one.
 */
#include "shared/model/presentation/toasts.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorla::model::toasts_test {
namespace {

TEST(ToastManagerTest, ANewToastReplacesTheCurrentOne) {
  ToastManager toasts;
  EXPECT_EQ(toasts.toastState().value(), nullptr);
  int firstActionRuns = 0;
  std::string first = toasts.showActionToast("Conversation deleted", "trash_2", "Undo", [&] { ++firstActionRuns; });
  ToastNotice shown = toasts.toastState().value();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->id(), first);
  EXPECT_EQ(shown->content(), (ToastState{"Conversation deleted", "trash_2", "Undo"}));
  EXPECT_EQ(shown->actionLabel(), "Undo");

  std::string second = toasts.showToast("Offline", "wifi_off");
  EXPECT_NE(first, second);
  EXPECT_FALSE(toasts.isCurrent(first));
  EXPECT_TRUE(toasts.isCurrent(second));
  // A late call with the replaced id must not touch its successor; the content check below shows
  // that "Offline" is still up.
  EXPECT_FALSE(toasts.dismissToast(first));
  EXPECT_FALSE(toasts.performAction(first));
  EXPECT_EQ(firstActionRuns, 0);  // a replaced toast's action never runs
  EXPECT_EQ(toasts.toastState().value()->content(), (ToastState{"Offline", "wifi_off", std::nullopt}));
  EXPECT_TRUE(toasts.dismissToast(second));
  EXPECT_EQ(toasts.toastState().value(), nullptr);
  EXPECT_FALSE(toasts.isCurrent(second));
}

TEST(ToastManagerTest, AnActionRunsOnceAfterTheToastIsCleared) {
  ToastManager toasts;
  std::string plain = toasts.showToast("Saved", "check_circle");
  // A toast without an action refuses the call and stays on screen.
  EXPECT_FALSE(toasts.performAction(plain));
  EXPECT_TRUE(toasts.isCurrent(plain));

  int runs = 0;
  bool clearedBeforeAction = false;
  // The action looks at the manager while it runs, which shows that the toast is cleared first and
  // not after the action returns.
  std::string id = toasts.showActionToast("Chat deleted", "trash_2", "Undo", [&] {
    ++runs;
    clearedBeforeAction = toasts.toastState().value() == nullptr;
  });
  EXPECT_TRUE(toasts.performAction(id));
  // The first call cleared the toast, so its id is no longer current and a double tap runs the
  // action once.
  EXPECT_FALSE(toasts.performAction(id));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(clearedBeforeAction);
}

TEST(ToastManagerTest, AFailingActionReachesTheCallerWithTheToastCleared) {
  ToastManager toasts;
  std::string id = toasts.showActionToast("Couldn\u2019t move", "alert", "Retry", [] { throw std::runtime_error("boom"); });
  // Since clearing comes before the action, the exception passes through to the caller and no
  // stale toast remains.
  EXPECT_THROW(toasts.performAction(id), std::runtime_error);
  EXPECT_EQ(toasts.toastState().value(), nullptr);
}

TEST(ToastManagerTest, DismissWithoutIdClearsWhateverIsShown) {
  ToastManager toasts;
  // With nothing shown the call simply leaves the state null.
  toasts.dismissToast();
  EXPECT_EQ(toasts.toastState().value(), nullptr);
  toasts.showToast("Signed out", "log-out");
  toasts.dismissToast();
  EXPECT_EQ(toasts.toastState().value(), nullptr);
  EXPECT_EQ(&ToastManager::shared(), &ToastManager::shared());
}

}  // namespace
}  // namespace vorla::model::toasts_test
