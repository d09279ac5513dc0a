// One computation of the views per operation while the store is unwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/async/scope.hpp"
#include "shared/family/lists/recipient_list_store.hpp"
#include "shared/family/lists/shared_list_views.hpp"
#include "shared/family/tests/storage_fixture.hpp"

namespace vorla::family::shared_list_views_test {
namespace {

class SharedListViewsTest : public testing::StorageFixture {
 protected:
  SharedListViewsTest() : store(std::make_shared<RecipientListStore>(storage)) {}

  // The repository's way of reading through the element of the current context.
  ListViews read(const std::string& account) {
    // Outside a withSharedListViews block there is no current element, so the views are computed
    // on each call. Inside one, the write count goes in twice: as the number before the
    // computation, and as a function that gives the number at a later moment.
    const auto shared = SharedListViews::current();
    if (!shared) return compute(account);
    return shared->views(account, store->writeCount(), [this] { return store->writeCount(); },
                         [&] { return compute(account); });
  }
  ListViews compute(const std::string& account) {
    ++computed;
    // The flag is cleared as it is read, so one computation fails and the next succeeds. The
    // counter has already moved by then.
    if (failNext.exchange(false)) throw std::runtime_error("refresh failed");
    OwnAccountView own;
    // The length of the account id marks the result: "a" gives 1 and "bb" gives 2, which tells
    // whose views came back.
    own.incarnation = static_cast<std::uint32_t>(account.size());
    return {own, FamilyView{}};
  }
  void write() {
    store->putPending("10000000-0000-4000-8000-000000000001",
                      PendingListOperation{"member_add", encryption::ListKind::FAMILY,
                                           encryption::ListBytes(platform::Bytes(16, 1)), 1, {},
                                           platform::OrderedJson::object()});
  }

  std::shared_ptr<RecipientListStore> store;
  std::atomic<int> computed{0};
  std::atomic<bool> failNext{false};
};

TEST_F(SharedListViewsTest, ReadsInOneBlockComputeOnceWhileTheStoreIsUnwritten) {
  withSharedListViews([&] {
    read("a");
    read("a");
    EXPECT_EQ(computed, 1);
    write();
    read("a");
    read("a");
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(read("bb").first.incarnation, 2u);
    // "bb" cost the third computation, and the entry of "a" is still held beside it, so the count
    // stays at 3.
    EXPECT_EQ(read("a").first.incarnation, 1u);
    EXPECT_EQ(computed, 3);
  });
  read("a");
  read("a");
  // Without a block nothing is kept: two reads take the count from 3 to 5.
  EXPECT_EQ(computed, 5);
}

TEST_F(SharedListViewsTest, AFailedComputationLeavesNoEntry) {
  withSharedListViews([&] {
    failNext = true;
    EXPECT_THROW(read("a"), std::runtime_error);
    read("a");
    read("a");
    // The throwing read counts as one and the retry as two; the third read is served from the
    // entry the retry left.
    EXPECT_EQ(computed, 2);
  });
}

TEST_F(SharedListViewsTest, ANestedBlockHasItsOwnCacheAndChildTasksShare) {
  withSharedListViews([&] {
    read("a");
    withSharedListViews([&] { read("a"); });
    EXPECT_EQ(computed, 2);
    platform::withChildScope([&](platform::Scope& scope) {
      scope.async([&] { return read("a"); }).await();
      scope.async([&] { return read("a"); }).await();
    });
    // Still 2 after both tasks: a child scope finds the outer block's element, whereas the nested
    // block above had to compute again.
    EXPECT_EQ(computed, 2);
  });
}

}  // namespace
}  // namespace vorla::family::shared_list_views_test
