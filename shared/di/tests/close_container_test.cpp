// The process container's end at quit, bounded: a close that ends in time has ended the
// container's work, and one that does not is left to the process.
#include "shared/di/close_container.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/di/container.hpp"

namespace vorla::di::close_container_test {
namespace {

using namespace std::chrono_literals;
using platform::Container;

// Work of the container: a task on the default pool that waits until its scope is cancelled.
struct Worker {
  Worker() : scope(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher())) {
    scope.launch([this] { gate.waitUntil([](bool open) { return open; }); });
  }
  ~Worker() {
    scope.cancel();
    scope.job()->joinNonCancellable();
  }
  platform::MutableStateStream<bool> gate{false};
  platform::Scope scope;
};

class CloseContainerThreads : public testing::Test {
 protected:
  void SetUp() override { Container::resetGlobalForTesting(); }
  void TearDown() override { Container::closeGlobal(); }

  platform::VirtualClock clock;
};

TEST_F(CloseContainerThreads, TheCloseEndsTheContainersWork) {
  auto none = closeContainerWithin(1s, clock);
  EXPECT_TRUE(none->finished()) << "none started";
  auto module = platform::Module::create();
  module->single<Worker>([](Container&) { return std::make_shared<Worker>(); }, {}, true);
  Container::startGlobal({module});
  const std::shared_ptr<platform::Job> work = Container::global().get<Worker>()->scope.job();
  // The virtual clock stands still: the call returns because the close ended.
  auto closing = closeContainerWithin(1s, clock);
  ASSERT_TRUE(closing->finished());
  EXPECT_TRUE(work->isCompleted());
  EXPECT_THROW(Container::global(), platform::IllegalStateError);
}

TEST_F(CloseContainerThreads, ACloseThatDoesNotEndInTimeIsLeftToTheProcess) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto module = platform::Module::create();
  module->single<Worker>([](Container&) { return std::make_shared<Worker>(); }, {}, true,
                         [released](Worker&) { released.wait(); });
  Container::startGlobal({module});
  // The bound passes while the close callback still waits.
  std::thread bound([this] {
    ASSERT_TRUE(clock.awaitPendingTimers(1));
    clock.advanceBy(3s);
  });
  auto closing = closeContainerWithin(3s, clock);
  bound.join();
  EXPECT_FALSE(closing->finished());
  // The close goes on where it was left and ends once its callback returns.
  release.set_value();
  closing->await();
  EXPECT_THROW(Container::global(), platform::IllegalStateError);
}

}  // namespace
}  // namespace vorla::di::close_container_test
