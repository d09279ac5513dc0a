// The chat intents against the presenter: pending while loading (the last one wins, consumed at
// the first step after loading), started at once where a chat can start, dropped elsewhere.

#include "app/shell/presenter/app_intents.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::app_intents_test {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::waitUntil;

// Both callbacks append to one list, so the tests check the order of chat and window as well as
// their number.
class AppIntentsTest : public ::testing::Test {
 protected:
  AppIntentsTest() {
    MacWindowPresenterActions actions;
    actions.startNewChat = [this](bool family) { calls.push_back(family ? "family chat" : "chat"); };
    presenter.setActions(std::move(actions));
    // No window is attached here, so showing the main window ends in this callback.
    presenter.setOpenMainWindow([this] { calls.push_back("window"); });
    presenter.follow(root.asStateStream(), navigation.asStateStream());
  }
  // The presenter takes a new step by a later delivery, so the step is waited for. A failed
  // ASSERT_TRUE leaves only this helper, and the calling test runs on.
  void moveTo(RootStep step) {
    root.set(RootState{.currentStep = step});
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step; }));
  }

  // Declared before the presenter, so both streams are destroyed after it.
  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  MacWindowPresenter presenter{nullptr};
  std::vector<std::string> calls;
};

TEST_F(AppIntentsTest, AFamilyChatAskedForWhileLoadingStartsAtMain) {
  ASSERT_EQ(presenter.step(), RootStep::LOADING);
  EXPECT_TRUE(performIntentAction("new-family-chat", presenter));
  EXPECT_TRUE(calls.empty());
  moveTo(RootStep::MAIN);
  // Leaving LOADING releases the stored true: the chat action runs with family true, then the
  // window is shown.
  EXPECT_EQ(calls, (std::vector<std::string>{"family chat", "window"}));
  EXPECT_FALSE(presenter.pendingNewChatFamily());
}

TEST_F(AppIntentsTest, TheLastRequestWhileLoadingWins) {
  NewChatIntent::perform(presenter);
  // Overwrites the false left by the line above, so MAIN starts one chat and not two.
  NewFamilyChatIntent::perform(presenter);
  EXPECT_EQ(presenter.pendingNewChatFamily(), std::optional<bool>(true));
  moveTo(RootStep::MAIN);
  EXPECT_EQ(calls, (std::vector<std::string>{"family chat", "window"})) << "one chat, a family one";
}

TEST_F(AppIntentsTest, OutsideLoadingTheChatStartsAtOnceOrNotAtAll) {
  // Onboarding is past loading, so the intent calls startNewChat directly and the pending value is
  // never set.
  moveTo(RootStep::ONBOARDING_FLOW);
  NewChatIntent::perform(presenter);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(presenter.pendingNewChatFamily()) << "nothing is kept for later";
  moveTo(RootStep::MAIN);
  // A kept request would have run on reaching MAIN, so the empty list shows it was dropped.
  EXPECT_TRUE(calls.empty());

  EXPECT_TRUE(performIntentAction("new-chat", presenter));
  EXPECT_EQ(calls, (std::vector<std::string>{"chat", "window"}));
  OpenVorlaIntent::perform(presenter);
  EXPECT_FALSE(performIntentAction("open-push", presenter)) << "other actions are left to their handler";
  // Neither the open intent nor the unknown action adds an entry to the two from "new-chat".
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace vorla::app::app_intents_test
