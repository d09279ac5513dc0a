// When records fetched at a mark make the account's lists worth refreshing.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/async/scope.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/record_read_refreshes.hpp"

namespace vorla::family::record_read_refreshes_test {
namespace {

// The refresh callback is replaced by one that counts its runs, notes the view cache it ran under
// and can fail on demand. The tests can so tell a skipped refresh from one that ran.
class RecordReadRefreshesTest : public ::testing::Test {
 protected:
  RecordReadRefreshesTest()
      : refreshes([this](const std::string& account) {
          ++computed;
          seen = SharedListViews::current();
          // The exchange clears the failure before throwing it, so it strikes one computation and
          // the next succeeds.
          if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
          return ListViews{OwnAccountView{}, FamilyView{}};
        }) {}

  RecordReadRefreshes refreshes;
  std::atomic<int> computed{0};
  std::shared_ptr<SharedListViews> seen;
  std::exception_ptr failure;
};

// Marks start at 0 and a refresh moves the mark up by one. The first call covers records fetched
// at 0, so the second is skipped; records fetched at 1 came after that refresh began and need
// another, which makes the mark 2.
TEST_F(RecordReadRefreshesTest, ARefreshCoversEverythingFetchedBeforeItBegan) {
  refreshes.refreshForRecords("a", 0);
  EXPECT_EQ(refreshes.fetchMark(), 1);
  EXPECT_EQ(computed, 1);
  refreshes.refreshForRecords("a", 0);
  EXPECT_EQ(computed, 1);
  refreshes.refreshForRecords("a", 1);
  EXPECT_EQ(refreshes.fetchMark(), 2);
  EXPECT_EQ(computed, 2);
  // Another account has its own marks.
  refreshes.refreshForRecords("b", 0);
  EXPECT_EQ(computed, 3);
}

TEST_F(RecordReadRefreshesTest, TwoTasksForOneFetchRefreshOnce) {
  // Whichever task comes second must find its mark covered by the first, even when both start
  // together.
  platform::withChildScope([&](platform::Scope& scope) {
    scope.launch([&] { refreshes.refreshForRecords("a", 0); });
    scope.launch([&] { refreshes.refreshForRecords("a", 0); });
  });
  EXPECT_EQ(computed, 1);
}

TEST_F(RecordReadRefreshesTest, TheRefreshComputesUnderAFreshCache) {
  // An outer cache is in place on purpose: reusing it could answer the refresh with views computed
  // before the records were fetched.
  withSharedListViews([&] {
    const auto outer = SharedListViews::current();
    refreshes.refreshForRecords("a", 0);
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(seen, outer);
  });
}

// A list conflict is swallowed and a runtime error is passed on, but both count as a refresh, so
// the repeated call computes nothing. Cancellation is passed on and leaves the records uncovered,
// so the repeat computes again: 1 + 1 + 2 = 4.
TEST_F(RecordReadRefreshesTest, FailuresAreMarkedAbsorbedOrPassedAndCancellationLeavesNoTrace) {
  failure = std::make_exception_ptr(ListConflictException(ListSpace::FAMILY));
  EXPECT_NO_THROW(refreshes.refreshForRecords("a", 0));
  refreshes.refreshForRecords("a", 0);
  EXPECT_EQ(computed, 1);

  failure = std::make_exception_ptr(std::runtime_error("disk full"));
  EXPECT_THROW(refreshes.refreshForRecords("a", 1), std::runtime_error);
  refreshes.refreshForRecords("a", 1);
  EXPECT_EQ(computed, 2);

  failure = std::make_exception_ptr(platform::CancellationError("stopped"));
  EXPECT_THROW(refreshes.refreshForRecords("a", 2), platform::CancellationError);
  refreshes.refreshForRecords("a", 2);
  EXPECT_EQ(computed, 4);
}

}  // namespace
}  // namespace vorla::family::record_read_refreshes_test
