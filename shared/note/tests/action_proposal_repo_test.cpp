// The action proposal repository over fake records, a fake runner command and settable spaces:
// what a refresh reads and keeps, decisions and their failures, the answer applied when the
// refresh after a decision fails, and the refresh signals of change notices.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/note/action_proposal_repo.hpp"

namespace vorla::note::action_proposal_repo_test {
namespace {

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kOtherAccount = "a2222222-2222-4222-8222-222222222222";
constexpr const char* kPersonal = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kFamily = "c1111111-1111-4111-8111-111111111111";

// The number becomes 12 zero-padded hex digits, so 10 ends in 00000000000a. With a fixed width the
// ids sort as text in the order of their numbers, which the ordering checks rely on.
std::string proposalId(int n) { return fmt::format("d0000000-0000-4000-8000-{:012x}", n); }

// Sets only what the tests compare; the other payload fields keep their defaults, so two calls
// with the same arguments give equal records.
ActionProposalRecord proposal(int n, std::int64_t revision, const std::string& space = kPersonal) {
  ActionProposalRecord record;
  record.spaceId = space;
  record.objectId = proposalId(n);
  record.revision = revision;
  record.payload.summary = "proposal " + std::to_string(n);
  return record;
}

// Proposals held in memory; every listing and read is counted. A listing, once taken, can be
// held at a gate until the test opens it, and the next listing can be made to fail.
class FakeRecords final : public IActionProposalRecords {
 public:
  // The count rises and the revisions are copied before the wait at the gate. A record put while a
  // listing is held is therefore missing from that listing and can only be found by a later one.
  // Waiting releases the mutex, so the test can go on storing records meanwhile.
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override {
    std::unique_lock lock(mutex);
    asked.push_back(accountId + " " + spaceId);
    ++listings;
    changed.notify_all();
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, record] : stored) out[id] = record.revision;
    changed.wait(lock, [&] { return !gateClosed || closing; });
    // One use: the flag is cleared before the throw, so the following listing works again unless
    // the test sets it anew.
    if (failListing) {
      failListing = false;
      throw std::runtime_error("listing failed");
    }
    return out;
  }
  std::vector<ActionProposalRecord> read(const std::string&, const std::string&,
                                         const std::vector<std::string>& objectIds) override {
    std::lock_guard lock(mutex);
    // The whole request is logged, ids that turn out unreadable included, so tests can see what
    // the repository asked for.
    reads.push_back(objectIds);
    std::vector<ActionProposalRecord> out;
    for (const std::string& id : objectIds) {
      // An id that is gone or marked unreadable is left out without an error, and the rest keep
      // the order asked for.
      if (stored.count(id) != 0 && unreadable.count(id) == 0) out.push_back(stored.at(id));
    }
    return out;
  }

  void put(const ActionProposalRecord& record) {
    std::lock_guard lock(mutex);
    stored.insert_or_assign(record.objectId, record);
  }
  // Returns when the listing with that number has begun, not when it has ended; with the gate
  // closed it is then being held. The count runs from the start of the test.
  void awaitListings(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return listings >= count; });
  }
  void setGate(bool closed) {
    std::lock_guard lock(mutex);
    gateClosed = closed;
    changed.notify_all();
  }
  // Opens the gate for good: nothing sets the flag back, and a later setGate(true) no longer holds
  // a listing.
  void close() {
    std::lock_guard lock(mutex);
    closing = true;
    changed.notify_all();
  }

  // Taken by every method here, since signalled refreshes call in while the test thread is waiting
  // or storing.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, ActionProposalRecord> stored;
  std::set<std::string> unreadable;
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> reads;
  int listings = 0;
  bool gateClosed = false;
  bool closing = false;
  bool failListing = false;
};

// One call of the runner command as the repository made it; the defaulted comparison lets a test
// check the whole list at once.
struct Decision {
  std::string proposalId;
  std::int64_t expectedRevision;
  runner::RunnerProposalDecision decision;
  bool operator==(const Decision&) const = default;
};

class ActionProposalRepoThreads : public ::testing::Test {
 protected:
  // The gate opens first, because a listing still held there would never return and whatever waits
  // for its task would hang. The repository goes next, while the fixture members its callbacks use
  // still exist, and the scope is cancelled and joined last.
  ~ActionProposalRepoThreads() override {
    records->close();
    repo.reset();
    scope.cancel();
    scope.join();
  }

  // Locked because the repository may ask for the spaces from its own refresh while the test
  // changes them.
  void setSpaces(std::optional<NoteSpaces> next) {
    std::lock_guard lock(mutex);
    spaces = std::move(next);
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mutex);
    return reported;
  }
  std::vector<ActionProposalRecord> shown() { return repo->state().value().all; }

  std::shared_ptr<FakeRecords> records = std::make_shared<FakeRecords>();
  std::mutex mutex;
  std::optional<NoteSpaces> spaces = NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}};
  std::vector<Decision> decisions;
  // What the runner command answers; when empty, the command throws instead.
  std::optional<runner::RunnerActionProposalOutcome> outcome = runner::RunnerActionProposalOutcome{4, "approved"};
  std::vector<std::string> reported;
  // A clock that stands still, so the decision time stamped on an applied answer can be compared
  // exactly.
  platform::Instant now = platform::parseInstant("2026-12-19T18:00:00Z");
  platform::Scope scope = platform::Scope::create();
  // Declared last because members are initialised in order: the records and the scope it is given,
  // and the members its callbacks reach through `this`, must exist before it.
  std::unique_ptr<ActionProposalRepo> repo = std::make_unique<ActionProposalRepo>(
      records,
      [this](const std::string& id, std::int64_t expected, runner::RunnerProposalDecision decision) {
        // Noted before the outcome is looked at, so a call that then throws is in the list as
        // well.
        decisions.push_back({id, expected, decision});
        if (!outcome) throw platform::IoError("runner unreachable");
        return *outcome;
      },
      [this] {
        std::lock_guard lock(mutex);
        return spaces;
      },
      scope,
      [this](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        reported.push_back(platform::messageOf(error).value_or(""));
      },
      [this] { return now; });
};

// Walks one snapshot through its changes: first read, nothing new, one risen and one vanished,
// then one that cannot be read at first.
TEST_F(ActionProposalRepoThreads, ARefreshReadsOnlyWhatChangedAndKeepsTheRest) {
  EXPECT_EQ(repo->state().value(), ActionProposals{});
  // Stored in the order 3, 1, 2, though the fake's map sorts them by id before the repository sees
  // them.
  records->put(proposal(3, 1));
  records->put(proposal(1, 2));
  records->put(proposal(2, 1));
  repo->refresh();
  EXPECT_EQ(repo->state().value(), (ActionProposals{kAccount, {proposal(1, 2), proposal(2, 1), proposal(3, 1)}}))
      << "ordered by object id";
  EXPECT_EQ(records->asked, (std::vector<std::string>{fmt::format("{} {}", kAccount, kPersonal)}))
      << "only the personal space";
  EXPECT_EQ(records->reads, (std::vector<std::vector<std::string>>{{proposalId(1), proposalId(2), proposalId(3)}}));

  repo->refresh();
  EXPECT_EQ(records->reads.size(), 1u) << "unchanged revisions read nothing";
  EXPECT_EQ(shown(), (std::vector<ActionProposalRecord>{proposal(1, 2), proposal(2, 1), proposal(3, 1)}));

  ActionProposalRecord risen = proposal(2, 5);
  risen.payload.state = ActionProposalState::DONE;
  records->put(risen);
  // After this the listing holds 1 at revision 2, as before, and 2 at revision 5. Only 2 is read
  // again, and 3 drops out without a read.
  records->stored.erase(proposalId(3));
  repo->refresh();
  EXPECT_EQ(records->reads.back(), std::vector<std::string>{proposalId(2)});
  EXPECT_EQ(shown(), (std::vector<ActionProposalRecord>{proposal(1, 2), risen})) << "the vanished one is gone";

  // A listed proposal that cannot be read is left out and tried again next time.
  records->put(proposal(4, 1));
  records->unreadable.insert(proposalId(4));
  repo->refresh();
  EXPECT_EQ(shown().size(), 2u);
  records->unreadable.clear();
  // Number 4 was listed but never held, so it counts as changed though its revision is still 1.
  repo->refresh();
  EXPECT_EQ(records->reads.back(), std::vector<std::string>{proposalId(4)});
  EXPECT_EQ(shown().size(), 3u);
}

// Being without spaces must also forget the held revisions. Otherwise the same record at the same
// revision would not be read again when the account returns.
TEST_F(ActionProposalRepoThreads, WithoutSpacesTheListEmptiesAndTheNextAccountReadsAll) {
  records->put(proposal(1, 1));
  repo->refresh();
  setSpaces(std::nullopt);
  repo->refresh();
  EXPECT_EQ(repo->state().value(), ActionProposals{});
  EXPECT_EQ(records->listings, 1) << "nothing is listed without spaces";

  setSpaces(NoteSpaces{kAccount, kPersonal, std::nullopt, {}});
  repo->refresh();
  EXPECT_EQ(records->reads.size(), 2u) << "the snapshot was cleared";
  // The personal space keeps its id and only the account differs, so this read shows that held
  // records belong to an account and not just to a space.
  setSpaces(NoteSpaces{kOtherAccount, kPersonal, std::nullopt, {}});
  repo->refresh();
  EXPECT_EQ(records->reads.size(), 3u) << "another account starts from nothing";
  EXPECT_EQ(repo->state().value().accountId, kOtherAccount);

  // A failing refresh raises and leaves the state as it was.
  const ActionProposals before = repo->state().value();
  records->put(proposal(2, 1));
  // The stored proposal 2 would show up in a refresh that worked, so an equal state proves that
  // the failed one published nothing.
  records->failListing = true;
  EXPECT_THROW(repo->refresh(), std::runtime_error);
  EXPECT_EQ(repo->state().value(), before);
}

TEST_F(ActionProposalRepoThreads, DecisionsGoToTheRunnerThenTheStateIsReadAgain) {
  records->put(proposal(1, 3));
  repo->refresh();
  ActionProposalRecord decided = proposal(1, 4);
  decided.payload.state = ActionProposalState::DISMISSED;
  decided.payload.decidedAt = "2026-12-19T17:59:00Z";
  // The fake runner writes no record, so the decided one is stored beforehand for the refresh
  // after the decision to find.
  records->put(decided);
  outcome = runner::RunnerActionProposalOutcome{4, "dismissed"};
  // Takes the record as the member saw it, at revision 3, and that is the revision the runner must
  // be told to expect.
  repo->decide(proposal(1, 3), ProposalDecision::DISMISS);
  EXPECT_EQ(decisions, (std::vector<Decision>{{proposalId(1), 3, runner::RunnerProposalDecision::DISMISS}}));
  EXPECT_EQ(shown(), std::vector<ActionProposalRecord>{decided});

  // Not decidable here: no runner call, nothing changes.
  for (const ActionProposalRecord& refused : {proposal(1, 4, kFamily)}) {
    try {
      repo->decide(refused, ProposalDecision::APPROVE);
      ADD_FAILURE() << "decided a family proposal";
    } catch (const ActionProposalException& e) {
      // A refusal made before the runner is called carries no cause; a failed command, further
      // down, does.
      EXPECT_EQ(e.cause(), nullptr);
    }
  }
  setSpaces(std::nullopt);
  EXPECT_THROW(repo->decide(decided, ProposalDecision::APPROVE), ActionProposalException);
  // Still the one call from the dismissal: neither the family proposal nor the decision without
  // spaces reached the runner.
  EXPECT_EQ(decisions.size(), 1u);

  // A refused command raises with its cause and changes nothing.
  setSpaces(NoteSpaces{kAccount, kPersonal, std::string(kFamily), {}});
  const ActionProposals before = repo->state().value();
  const int listings = records->listings;
  outcome.reset();
  try {
    repo->decide(decided, ProposalDecision::APPROVE);
    ADD_FAILURE() << "no failure";
  } catch (const ActionProposalException& e) {
    EXPECT_STREQ(e.what(), "Action proposal decision failed");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(platform::messageOf(e.cause()), "runner unreachable");
  }
  EXPECT_EQ(repo->state().value(), before);
  // No listing was added, so a failed command is not followed by a refresh.
  EXPECT_EQ(records->listings, listings);
  // The caller got the exception, so the failure is not reported a second time through the
  // callback.
  EXPECT_TRUE(failures().empty());
}

// With the listing failing, the runner's answer is all there is to update the held record. The
// five answers cover a failure, an approval, a lower revision, a reopening and an unknown state.
TEST_F(ActionProposalRepoThreads, WhenTheRefreshAfterADecisionFailsTheAnswerIsApplied) {
  ActionProposalRecord earlier = proposal(2, 2);
  earlier.payload.decidedAt = "2026-12-18T08:00:00Z";
  for (const auto& record : {proposal(1, 3), earlier, proposal(3, 7), proposal(4, 1), proposal(5, 1)}) {
    records->put(record);
  }
  repo->refresh();
  const auto answer = [&](const ActionProposalRecord& record, runner::RunnerActionProposalOutcome given) {
    outcome = given;
    // Set again for each decision because the fake clears it after one failure.
    records->failListing = true;
    repo->decide(record, ProposalDecision::APPROVE);
  };

  answer(proposal(1, 3), {4, "failed", "rate_limited"});
  // This proposal already has a decision time, and the expected record keeps that time instead of
  // taking the clock's.
  answer(earlier, {3, "approved"});
  // Revision 6 is behind the held 7, so the answer is stale and the record stays as it was.
  answer(proposal(3, 7), {6, "done"});
  answer(proposal(4, 1), {2, "open"});
  // The state has no known name, so the record leaves the list instead of being shown with a
  // guessed state.
  answer(proposal(5, 1), {2, "withdrawn"});

  ActionProposalRecord failed = proposal(1, 4);
  failed.payload.state = ActionProposalState::FAILED;
  failed.payload.failure = "rate_limited";
  failed.payload.decidedAt = "2026-12-19T18:00:00Z";
  ActionProposalRecord approved = earlier;
  approved.revision = 3;
  approved.payload.state = ActionProposalState::APPROVED;
  // Equal to a plain proposal at revision 2: going back to open stamps no decision time.
  ActionProposalRecord reopened = proposal(4, 2);
  EXPECT_EQ(shown(), (std::vector<ActionProposalRecord>{failed, approved, proposal(3, 7), reopened}))
      << "a lower revision changes nothing, an unknown state removes the record";
  // One report per decision: the failed refresh goes to the callback, and `decide` itself returns
  // normally.
  EXPECT_EQ(failures(), std::vector<std::string>(5, "listing failed"));
}

TEST_F(ActionProposalRepoThreads, ChangeNoticesSignalRefreshesThatCollapseWhileOneRuns) {
  // Blocks until the published list has that many entries, so each step ends only after its
  // refresh has been published.
  const auto shows = [&](std::size_t count) {
    repo->state().waitUntil([&](const ActionProposals& p) { return p.all.size() == count; });
  };
  records->put(proposal(1, 1));
  repo->onCommit(kAccount, kFamily);  // before any refresh
  shows(1);
  records->put(proposal(2, 1));
  // A notice for another account is not filtered out, even for a space that would be ignored under
  // the current account.
  repo->onCommit(kOtherAccount, kFamily);
  shows(2);
  records->put(proposal(3, 1));
  repo->onCommit(kAccount, kPersonal);
  shows(3);

  // Ten notices while a signalled refresh is held: one more refresh.
  records->setGate(true);
  records->put(proposal(4, 1));
  repo->onCommit(kAccount, kPersonal);
  // Makes sure that the fourth listing has taken its copy before more notices come; they then fall
  // within a running refresh.
  records->awaitListings(4);
  for (int i = 0; i < 10; ++i) repo->onCommit(kAccount, kPersonal);
  // Too late for the held listing, so the wait for five entries can only end through the one
  // refresh that the ten notices collapsed into.
  records->put(proposal(5, 1));
  records->setGate(false);
  shows(5);
  // Another space of the same account is not looked at.
  for (int i = 0; i < 3; ++i) repo->onCommit(kAccount, kFamily);
  records->close();
  repo.reset();
  // Three single refreshes, the held one and the collapsed one make 5; the three family notices
  // add none.
  EXPECT_EQ(records->listings, 5);
  EXPECT_TRUE(failures().empty());
}

TEST_F(ActionProposalRepoThreads, SignalledRefreshFailuresAreReported) {
  records->failListing = true;
  repo->onCommit(kAccount, kPersonal);
  // The second notice must come after the first listing has begun. Were both to collapse into one
  // refresh, that one would fail and the wait below would never end.
  records->awaitListings(1);
  records->put(proposal(1, 1));
  repo->onCommit(kAccount, kPersonal);
  repo->state().waitUntil([](const ActionProposals& p) { return p.all.size() == 1; });
  // The one failure was reported and the loop went on to serve the next notice.
  EXPECT_EQ(failures(), std::vector<std::string>{"listing failed"});
}

// Registers one REPOS follower for foreground returns and joined feeds.
class RecordedFollow final : public account::IAccountRefresh {
 public:
  // Keeps the options and the callback instead of running anything, so the test decides when the
  // refresh happens.
  void follow(account::FollowOptions given, Refresh refresh) override {
    options = given;
    run = std::move(refresh);
  }
  account::FollowOptions options;
  Refresh run;
};

TEST_F(ActionProposalRepoThreads, TheAccountRefreshRunsTheRefresh) {
  RecordedFollow follow;
  repo->followRefreshes(follow);
  EXPECT_EQ(follow.options.step, account::RefreshStep::REPOS);
  EXPECT_TRUE(follow.options.onForeground);
  EXPECT_TRUE(follow.options.kinds.empty());
  EXPECT_TRUE(follow.options.joinsFeed());
  records->put(proposal(1, 1));
  // Plays the account refresh by hand; the refresh has finished when the call returns, so no wait
  // is needed.
  follow.run(kAccount, account::refresh_cause::Foreground{});
  EXPECT_EQ(shown().size(), 1u);
  records->failListing = true;
  // On this path the failure is raised to the account refresh, unlike a refresh signalled by a
  // change notice, whose failure goes to the callback.
  EXPECT_THROW(follow.run(kAccount, account::refresh_cause::Foreground{}), std::runtime_error);
}

}  // namespace
}  // namespace vorla::note::action_proposal_repo_test
