// The notification prompt's view model against a scripted push coordinator: one answer at a
// time, resting again when the flow is back at IDLE, and a reset that cancels the answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"

namespace vorla::sharedviewmodel::push_permission_shared_view_model_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::PushPermissionFlowCoordinator;

// Records every answer; each waits until the test releases it (or its task is cancelled).
class ScriptedPushCoordinator final : public flowcoordinator::IPushNotificationCoordinator {
 public:
  platform::StateStream<bool> showPermissionPrompt() const override { return prompt_.asStateStream(); }
  void onFirstNoteWritten() override {}
  void onPermissionPromptResponse(bool enable) override {
    std::shared_ptr<platform::CompletableDeferred<void>> release;
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(enable);
      release = release_;
      changed_.notify_all();
    }
    try {
      release->await();
    } catch (...) {
      if (platform::isCancellation(std::current_exception())) cancelled_ = true;
      std::lock_guard lock(mutex_);
      changed_.notify_all();
      throw;
    }
    if (fail_) throw std::runtime_error("registration refused");
  }

  std::vector<bool> awaitAnswers(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return answers_.size() >= count; });
    return answers_;
  }
  bool awaitCancelled() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return cancelled_.load(); });
  }
  void releaseAll() { release_->complete(); }
  std::atomic<bool> fail_{false};

 private:
  platform::MutableStateStream<bool> prompt_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> answers_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<platform::CompletableDeferred<void>> release_ = std::make_shared<platform::CompletableDeferred<void>>();
};

struct PromptFixture {
  std::shared_ptr<ScriptedPushCoordinator> coordinator = std::make_shared<ScriptedPushCoordinator>();
  // At the prompt before the view model is made: its observer's first state is PROMPT, so no
  // reset of the observer's can meet an answer of the test's.
  std::shared_ptr<PushPermissionFlowCoordinator> flow = [] {
    auto flow = std::make_shared<PushPermissionFlowCoordinator>();
    flow->present();
    return flow;
  }();
  std::unique_ptr<PushPermissionSharedViewModel> vm = std::make_unique<PushPermissionSharedViewModel>(
      coordinator, flow, std::make_shared<lumar::NoOpAnalyticsService>());

  ~PromptFixture() {
    coordinator->releaseAll();
    vm.reset();
  }
  bool requesting() const { return vm->uiState().value().isRequesting; }
  // Waits for the flow observer to bring the view model to rest.
  bool awaitResting() {
    return platform::withTimeout(10s, [&] { return !vm->uiState().waitUntil([](const auto& s) { return !s.isRequesting; }).isRequesting; });
  }
};

TEST(PushPermissionSharedViewModelThreads, TakesOneAnswerUntilTheFlowIsBackAtIdle) {
  PromptFixture f;
  EXPECT_EQ(f.vm->screenName(), "pushPermission");
  EXPECT_FALSE(f.requesting());
  f.vm->enableNotifications();
  EXPECT_TRUE(f.requesting());
  f.vm->enableNotifications();
  f.vm->skipNotifications();
  EXPECT_EQ(f.coordinator->awaitAnswers(1), std::vector<bool>{true});
  // The coordinator closes the flow: the view model rests and takes a later answer.
  f.coordinator->releaseAll();
  f.flow->finish();
  ASSERT_TRUE(f.awaitResting());
  f.flow->moveTo(flowcoordinator::PushPermissionFlowStep::PROMPT);
  f.vm->skipNotifications();
  EXPECT_EQ(f.coordinator->awaitAnswers(2), (std::vector<bool>{true, false}));
}

TEST(PushPermissionSharedViewModelThreads, ResetCancelsTheAnswerAndRestsAtOnce) {
  PromptFixture f;
  f.vm->skipNotifications();
  ASSERT_EQ(f.coordinator->awaitAnswers(1).size(), 1u);
  f.vm->reset();
  EXPECT_FALSE(f.requesting());
  EXPECT_TRUE(f.coordinator->awaitCancelled());
  // The observer still runs: a new answer is taken.
  f.vm->enableNotifications();
  EXPECT_EQ(f.coordinator->awaitAnswers(2).size(), 2u);
}

TEST(PushPermissionSharedViewModelThreads, AFailedAnswerEndsQuietlyAndTheFlowStillResets) {
  PromptFixture f;
  f.coordinator->fail_ = true;
  f.coordinator->releaseAll();
  f.vm->enableNotifications();
  ASSERT_EQ(f.coordinator->awaitAnswers(1).size(), 1u);
  EXPECT_TRUE(f.requesting());  // nothing but the flow clears it
  f.flow->finish();
  EXPECT_TRUE(f.awaitResting());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::push_permission_shared_view_model_test
