/*
 * Checks two parts of account access: the repository that publishes the current access state, and
 * the registry that calls the owners of an account's material when that account is discarded. The
 * state tests drain a dispatcher by hand after each change, then compare published objects by
 * pointer and by content. The discard tests let owners write to a log, whose order and length show
 * who was called and where a discard ended.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/tests/access_test_support.hpp"

namespace vorla::account::account_access_test {
namespace {

using model::AccountAccessState;
using model::AccountAccessUnavailableReason;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using model::account_access::Unavailable;
using testing_support::CallLog;

TEST(AccountAccessRepoTest, StartsNotEvaluated) {
  AccountAccessRepo repo;
  EXPECT_EQ(*repo.state().value(), AccountAccessState(Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}));
}

TEST(AccountAccessRepoTest, AnEqualValueKeepsThePublishedObject) {
  AccountAccessRepo repo;
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<AccountAccessStatePtr> delivered;
  auto subscription =
      repo.state().subscribe(main, [&](const AccountAccessStatePtr& s) { delivered.push_back(s); });
  // Delivers the initial value now, so it takes index 0 of `delivered` and the changes below take
  // 1 to 3.
  main->drain();

  const SpaceReady ready{"account-1", "device-key", "personal"};
  repo.transition(ready);
  main->drain();
  const auto first = repo.state().value();
  repo.transition(ready);
  main->drain();
  // Without a `*` this compares pointers, so it holds only if the repository kept the very same
  // object. The checks with `*` compare content.
  EXPECT_EQ(repo.state().value(), first) << "an equal value is no new object";

  repo.revoke();
  main->drain();
  const auto revoked = repo.state().value();
  EXPECT_EQ(*revoked, AccountAccessState(Revoked{}));
  repo.revoke();
  main->drain();
  EXPECT_EQ(repo.state().value(), revoked);

  repo.transition(ready);
  main->drain();
  // Equality is judged against the current value only, not against earlier ones: ready after
  // revoked is published anew although it equals `first`.
  EXPECT_NE(repo.state().value(), first) << "the same value after another one is a new object";
  EXPECT_EQ(*repo.state().value(), *first);

  // The initial value, ready, revoked, ready again: each object delivered once.
  ASSERT_EQ(delivered.size(), 4u);
  // One initial value and five calls would make six deliveries. The two repeated calls add none,
  // which leaves four.
  EXPECT_EQ(delivered[1], first);
  EXPECT_EQ(delivered[2], revoked);
  EXPECT_EQ(delivered[3], repo.state().value());
}

// Owners that write their name and the account into one log, optionally failing.
struct DiscardsFixture : ::testing::Test {
  // The entry is logged before `then` runs, so an owner that throws still appears in the log.
  AccountDiscards::Forget owner(const std::string& name, std::function<void()> then = {}) {
    return [this, name, then](const std::string& accountId) {
      log.add(name + ":" + accountId);
      if (then) then();
    };
  }
  AccountDiscards discards;
  CallLog log;
};

TEST_F(DiscardsFixture, CallsTheOwnersOfTheReasonInRegistrationOrder) {
  discards.registerOwner({AccountDiscard::SIGNED_OUT}, owner("signedOutOnly"));
  discards.registerOwner({AccountDiscard::SIGNED_OUT, AccountDiscard::DEAD}, owner("both"));
  discards.registerOwner({AccountDiscard::DEAD}, owner("deadOnly"));

  // DEAD skips `signedOutOnly` and calls the other two in the order they were registered. An owner
  // listed under both reasons keeps its single place in that order.
  discards.discard("a", AccountDiscard::DEAD);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"both:a", "deadOnly:a"}));
  log.clear();
  discards.discard("b", AccountDiscard::SIGNED_OUT);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"signedOutOnly:b", "both:b"}));
}

TEST_F(DiscardsFixture, AnOrdinaryFailureDoesNotStopTheOthersAndTheFirstIsThrown) {
  discards.registerOwner({AccountDiscard::SIGNED_OUT}, owner("first", [] { throw platform::IoError("first failed"); }));
  discards.registerOwner({AccountDiscard::SIGNED_OUT}, owner("second"));
  discards.registerOwner({AccountDiscard::SIGNED_OUT},
                         owner("third", [] { throw platform::IllegalStateError("third failed"); }));
  try {
    discards.discard("a", AccountDiscard::SIGNED_OUT);
    // Records the missing exception without leaving the test, so the log is still checked below.
    ADD_FAILURE() << "no failure";
  } catch (const platform::IoError& e) {
    EXPECT_STREQ(e.what(), "first failed");
  }
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"first:a", "second:a", "third:a"}));
}

TEST_F(DiscardsFixture, ACancellationOrAFatalFailureEndsTheDiscardAtOnce) {
  struct Case {
    std::function<void()> fail;
    // EXPECT_THROW needs its exception type at compile time, so each case brings its own check as
    // a function.
    std::function<void(AccountDiscards&)> expectThrow;
  };
  const std::vector<Case> cases{
      {[] { throw platform::CancellationError("stop"); },
       [](AccountDiscards& d) { EXPECT_THROW(d.discard("a", AccountDiscard::DEAD), platform::CancellationError); }},
      {[] { throw 7; }, [](AccountDiscards& d) { EXPECT_THROW(d.discard("a", AccountDiscard::DEAD), int); }},
      {[] { throw std::bad_alloc(); },
       [](AccountDiscards& d) { EXPECT_THROW(d.discard("a", AccountDiscard::DEAD), std::bad_alloc); }},
  };
  for (const auto& c : cases) {
    // A new registry for each case, because the owners refer to locals of this loop pass and must
    // not be called in a later one.
    AccountDiscards fresh;
    CallLog calls;
    fresh.registerOwner({AccountDiscard::DEAD}, [&](const std::string&) {
      calls.add("first");
      c.fail();
    });
    fresh.registerOwner({AccountDiscard::DEAD}, [&](const std::string&) { calls.add("second"); });
    c.expectThrow(fresh);
    EXPECT_EQ(calls.calls(), std::vector<std::string>{"first"});
  }
}

TEST_F(DiscardsFixture, AnOwnerRegisteredDuringADiscardWaitsForTheNextOne) {
  discards.registerOwner({AccountDiscard::SIGNED_OUT}, owner("early", [this] {
                           // The entry is already logged here, so the size is 1 during the first
                           // discard and 2 during the second. `late` is therefore registered once,
                           // not again on each discard.
                           if (log.calls().size() == 1) {
                             discards.registerOwner({AccountDiscard::SIGNED_OUT}, owner("late"));
                           }
                         }));
  discards.discard("a", AccountDiscard::SIGNED_OUT);
  EXPECT_EQ(log.calls(), std::vector<std::string>{"early:a"});
  discards.discard("b", AccountDiscard::SIGNED_OUT);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"early:a", "early:b", "late:b"}));
}

}  // namespace
}  // namespace vorla::account::account_access_test
