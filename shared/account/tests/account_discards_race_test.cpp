// Registrations racing each other and a running discard: none is lost, and a discard sees a
// whole list, never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "shared/account/access/account_discards.hpp"

namespace vorla::account::account_discards_race_test {
namespace {

TEST(AccountDiscardsThreads, ConcurrentRegistrationsAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  AccountDiscards discards;
  std::atomic<int> calls{0};
  std::atomic<bool> registering{true};

  std::thread reader([&] {
    while (registering.load()) discards.discard("a", AccountDiscard::DEAD);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        discards.registerOwner({AccountDiscard::SIGNED_OUT}, [&](const std::string&) { calls.fetch_add(1); });
      }
    });
  }
  for (auto& w : writers) w.join();
  registering.store(false);
  reader.join();

  EXPECT_EQ(calls.load(), 0) << "no owner was registered for DEAD";
  discards.discard("a", AccountDiscard::SIGNED_OUT);
  EXPECT_EQ(calls.load(), kThreads * kPerThread);
}

}  // namespace
}  // namespace vorla::account::account_discards_race_test
