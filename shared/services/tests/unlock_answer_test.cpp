// The unlock answer waits only while the access is not evaluated and an unlock is under way.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/services/unlock_answer.hpp"

namespace vorla::services::unlock_answer_test {
namespace {

using namespace std::chrono_literals;
using model::AccountAccessState;
using model::AccountAccessUnavailableReason;

UnlockAnswer::AccessState unavailable(AccountAccessUnavailableReason reason) {
  return std::make_shared<const AccountAccessState>(model::account_access::Unavailable{reason});
}

class UnlockAnswerTest : public ::testing::Test {
 protected:
  // The body runs before any member is destroyed, so a task still waiting on the streams ends
  // here; without the cancel first, join could wait for an await() that nothing would end.
  ~UnlockAnswerTest() override {
    scope.cancel();
    scope.join();
  }
  UnlockAnswer answer() const { return UnlockAnswer(access.asStateStream().asFlow(), unlocking.asStateStream().asFlow()); }

  // Together with unlocking being true this is the one pair that waits, so a test that sets
  // nothing starts blocked.
  platform::MutableStateStream<UnlockAnswer::AccessState> access{unavailable(AccountAccessUnavailableReason::NOT_EVALUATED)};
  platform::MutableStateStream<bool> unlocking{true};
  platform::Scope scope = platform::Scope::create();
};

TEST_F(UnlockAnswerTest, ReturnsAtOnceUnlessAnUnlockWaitsForTheAccess) {
  // Each row breaks the waiting condition in one place: the first three have an access other than
  // NOT_EVALUATED, the last has no unlock under way.
  const struct {
    UnlockAnswer::AccessState access;
    bool unlocking;
  } ready[] = {
      {std::make_shared<const AccountAccessState>(model::account_access::SpaceReady{"a", "k", "p"}), true},
      {unavailable(AccountAccessUnavailableReason::MISSING_KEY_MATERIAL), true},
      {std::make_shared<const AccountAccessState>(model::account_access::Revoked{}), true},
      {unavailable(AccountAccessUnavailableReason::NOT_EVALUATED), false},
  };
  for (const auto& c : ready) {
    access.set(c.access);
    unlocking.set(c.unlocking);
    // The limit turns a wait that never ends into a failure instead of a hung run.
    scope.async([this] { platform::withTimeout(10s, [this] { answer().await(); }); }).await();
  }
}

TEST_F(UnlockAnswerTest, WaitsWhileNotEvaluatedAndUnlockingThenEndsWithTheAccess) {
  auto waiting = scope.async([this] { answer().await(); });
  // An empty result means the 50 ms ran out with the task still blocked.
  ASSERT_FALSE(platform::Scope::create().async([&] { return platform::withTimeoutOrNull(50ms, [&] { waiting.await(); }).has_value(); }).await());
  // unlocking stays true, so the access alone ends the wait.
  access.set(std::make_shared<const AccountAccessState>(model::account_access::SpaceReady{"a", "k", "p"}));
  scope.async([&] { platform::withTimeout(10s, [&] { waiting.await(); }); }).await();
}

TEST_F(UnlockAnswerTest, EndsByCancellation) {
  auto waiting = scope.async([this] { answer().await(); });
  // Neither stream changes here, so the wait can end just by the cancel.
  waiting.cancel();
  EXPECT_THROW(waiting.await(), platform::CancellationError);
}

}  // namespace
}  // namespace vorla::services::unlock_answer_test
