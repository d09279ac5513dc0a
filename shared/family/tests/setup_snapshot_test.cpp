// The setup snapshot as a value, and the one-time hand-over of a freshly loaded snapshot.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"

namespace vorla::family::setup_snapshot_test {
namespace {

// The baseline for the comparisons below. Each change in the equality test must set a value
// different from the one here, or it would change nothing. The access status is present but not
// held, so one flag is enough to flip it.
FamilySetupSnapshot ready() {
  FamilySetupSnapshot snapshot;
  snapshot.availability = FamilySetupAvailability::READY;
  snapshot.personalSpaceId = "space";
  snapshot.familyId = "family";
  snapshot.memberCount = 2;
  snapshot.personalReady = true;
  snapshot.familyReady = true;
  snapshot.deviceKeyId = "key";
  snapshot.hasTrustedDevices = false;
  snapshot.familyAccess = FamilyAccessStatus{std::string("family"), false, std::nullopt};
  snapshot.familyNeedsHost = false;
  return snapshot;
}

TEST(FamilySetupSnapshot, FamilyHeldOnlyWithAHeldAccessStatus) {
  FamilySetupSnapshot snapshot = ready();
  EXPECT_FALSE(snapshot.familyHeld());
  // The held flag inside the access status decides. familyReady is true all along and doesn't make
  // the family held.
  snapshot.familyAccess->held = true;
  EXPECT_TRUE(snapshot.familyHeld());
  snapshot.familyAccess.reset();
  EXPECT_FALSE(snapshot.familyHeld());
}

TEST(FamilySetupSnapshot, EqualityAndHashCoverEveryField) {
  const FamilySetupSnapshot base = ready();
  EXPECT_EQ(base, ready());
  EXPECT_EQ(base.hashCode(), ready().hashCode());
  EXPECT_EQ(std::hash<FamilySetupSnapshot>()(base), base.hashCode());

  // One entry per field, ten in all. A new field needs a row here, or leaving it out of equality
  // or the hash would go unnoticed.
  const std::vector<std::pair<const char*, std::function<void(FamilySetupSnapshot&)>>> changes{
      {"availability", [](auto& s) { s.availability = FamilySetupAvailability::REMOVED; }},
      {"personalSpaceId", [](auto& s) { s.personalSpaceId.reset(); }},
      {"familyId", [](auto& s) { s.familyId = "other"; }},
      {"memberCount", [](auto& s) { s.memberCount = 3; }},
      {"personalReady", [](auto& s) { s.personalReady = false; }},
      {"familyReady", [](auto& s) { s.familyReady = false; }},
      {"deviceKeyId", [](auto& s) { s.deviceKeyId = "other"; }},
      {"hasTrustedDevices", [](auto& s) { s.hasTrustedDevices = true; }},
      {"familyAccess", [](auto& s) { s.familyAccess->held = true; }},
      {"familyNeedsHost", [](auto& s) { s.familyNeedsHost = true; }},
  };
  for (const auto& [field, change] : changes) {
    // Starts from a fresh copy each time, so a difference can come only from the field named in
    // the row.
    FamilySetupSnapshot changed = base;
    change(changed);
    EXPECT_NE(changed, base) << field;
    // Stricter than a hash has to be, since unequal values may collide. It holds for these fixed
    // values and catches a field missing from the hash.
    EXPECT_NE(changed.hashCode(), base.hashCode()) << field;
  }
}

TEST(FamilySetupSnapshot, TextFormListsTheTenFieldsInOrder) {
  // The default value: absent optionals print as null and the availability is NEW_ACCOUNT. The
  // order of the fields is part of the expectation.
  EXPECT_EQ(platform::toText(FamilySetupSnapshot{}),
            "FamilySetupSnapshot(availability=NEW_ACCOUNT, personalSpaceId=null, familyId=null, memberCount=0, "
            "personalReady=false, familyReady=false, deviceKeyId=null, hasTrustedDevices=false, familyAccess=null, "
            "familyNeedsHost=false)");
  EXPECT_EQ(platform::toText(ready()),
            "FamilySetupSnapshot(availability=READY, personalSpaceId=space, familyId=family, memberCount=2, "
            "personalReady=true, familyReady=true, deviceKeyId=key, hasTrustedDevices=false, "
            "familyAccess=FamilyAccessStatus(familyId=family, held=false, request=null), familyNeedsHost=false)");
}

class AccountUnlockSnapshotTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kOffered = 1800000000000;
  // Atomic because the threaded test reads the clock from several takers at once. Declared before
  // the hand-over, whose clock lambda reads it.
  std::atomic<std::int64_t> nowMs{kOffered};
  AccountUnlockSnapshot handover{[this] { return nowMs.load(); }};
};

TEST_F(AccountUnlockSnapshotTest, TakenOnceWithinTheMaximumAge) {
  struct Case {
    const char* name;
    std::int64_t takenAt;
    bool handed;
  };
  // The age may be 0 to 10000 ms, both ends included. 10001 is too old, and a clock 1 ms behind
  // the offer gives a negative age, which is refused as well rather than counted as fresh.
  for (const Case& c : {Case{"at once", kOffered, true}, Case{"at the maximum age", kOffered + 10000, true},
                        Case{"one millisecond later", kOffered + 10001, false},
                        Case{"clock behind the offer", kOffered - 1, false}}) {
    nowMs = kOffered;
    handover.offer("a", ready());
    nowMs = c.takenAt;
    EXPECT_EQ(handover.take("a"), c.handed ? std::optional(ready()) : std::nullopt) << c.name;
    // Whatever the answer, the offer is gone.
    nowMs = kOffered;
    EXPECT_EQ(handover.take("a"), std::nullopt) << c.name;
    EXPECT_EQ(handover.held().value(), std::nullopt) << c.name;
  }
}

TEST_F(AccountUnlockSnapshotTest, AnotherAccountsTakeDiscardsTheOffer) {
  handover.offer("a", ready());
  // The wrong account gets nothing and still uses up the offer, so the right one comes too late on
  // the next line.
  EXPECT_EQ(handover.take("b"), std::nullopt);
  EXPECT_EQ(handover.take("a"), std::nullopt);

  // A later offer replaces an earlier one.
  FamilySetupSnapshot removed;
  removed.availability = FamilySetupAvailability::REMOVED;
  handover.offer("a", ready());
  handover.offer("a", removed);
  EXPECT_EQ(handover.take("a"), removed);
}

using AccountUnlockSnapshotThreads = AccountUnlockSnapshotTest;

// Runs on the same fixture through an alias, which gives the threaded test a suite name of its
// own.
TEST_F(AccountUnlockSnapshotThreads, EveryOfferReachesAtMostOneTaker) {
  for (int round = 0; round < 50; ++round) {
    handover.offer("a", ready());
    std::atomic<int> handed{0};
    // Holds the takers back until all six are started. Otherwise the first could finish before the
    // last exists, and they would hardly compete.
    std::atomic<bool> go{false};
    std::vector<std::thread> takers;
    for (int i = 0; i < 6; ++i) {
      takers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (handover.take("a")) ++handed;
      });
    }
    go = true;
    // The threads use `go`, `handed` and the loop's hand-over by reference, so they must end
    // before the round does. After the joins the count is final.
    for (auto& taker : takers) taker.join();
    // Exactly one, not just at most one: the clock stands still, so the offer is fresh and the
    // first taker must get it.
    EXPECT_EQ(handed.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace vorla::family::setup_snapshot_test
