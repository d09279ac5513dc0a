#include "platform/async/shared_cell.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::SharedCell;

TEST(SharedCellTest, CompareExchangeStoresOnlyOverTheHeldPointerAndOtherwiseReportsIt) {
  auto first = std::make_shared<int>(1);
  SharedCell<int> cell(first);

  // The same address under another control block (an aliasing pointer) is not the held pointer.
  auto alias = std::shared_ptr<int>(std::make_shared<int>(0), first.get());
  EXPECT_FALSE(cell.compareExchange(alias, std::make_shared<int>(2)));
  EXPECT_EQ(alias, first);
  EXPECT_EQ(cell.load(), first);

  std::shared_ptr<int> stale;
  EXPECT_FALSE(cell.compareExchange(stale, std::make_shared<int>(2)));
  EXPECT_EQ(stale, first);
  ASSERT_TRUE(cell.compareExchange(stale, std::make_shared<int>(3)));
  EXPECT_EQ(*cell.load(), 3);
  EXPECT_EQ(stale, first);

  EXPECT_EQ(*cell.exchange(nullptr), 3);
  EXPECT_EQ(cell.load(), nullptr);
}

// A value the cell gives up is destroyed after its lock: its destructor may use the cell.
TEST(SharedCellTest, AReleasedValueMayUseTheCellWhileItIsDestroyed) {
  struct Reentrant {
    SharedCell<Reentrant>* cell;
    ~Reentrant() { cell->load(); }
  };
  SharedCell<Reentrant> cell;
  cell.store(std::make_shared<Reentrant>(Reentrant{&cell}));
  cell.store(nullptr);
  cell.store(std::make_shared<Reentrant>(Reentrant{&cell}));
  auto expected = cell.load();
  EXPECT_TRUE(cell.compareExchange(expected, nullptr));
  expected.reset();
  EXPECT_EQ(cell.load(), nullptr);
}

// Copy-on-write updates from many threads: none is lost and every reader sees a whole value.
TEST(SharedCellThreads, ConcurrentCopyOnWriteUpdatesAreNeverLost) {
  SharedCell<const std::vector<int>> cell(std::make_shared<const std::vector<int>>());
  constexpr int threads = 4;
  constexpr int updates = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&cell, t] {
      for (int i = 0; i < updates; ++i) {
        auto current = cell.load();
        for (;;) {
          auto next = std::make_shared<std::vector<int>>(*current);
          next->push_back(t);
          if (cell.compareExchange(current, std::move(next))) break;
        }
        EXPECT_LE(cell.load()->size(), static_cast<std::size_t>(threads * updates));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(cell.load()->size(), static_cast<std::size_t>(threads * updates));
}
