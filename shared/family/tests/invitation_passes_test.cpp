// The refresh passes over the stand-ins, with the server's invitation listing held at a gate
// so that requests, cancellations and forgetting can arrive while a pass runs.
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/scope.hpp"
#include "shared/family/tests/invitation_repo_fixture.hpp"

namespace vorla::family::invitation_passes_test {
namespace {

using namespace testing;
using platform::OrderedJson;

// A second account, whose listings can be told apart from the fixture account's in the recorded
// order.
constexpr const char* kOther = "b2000000-0000-4000-8000-0000000000b2";

// Forwards to the backend and holds each "invitations" call at the gate, recording whose it was.
class GatedRpc final : public services::IAccountRpc {
 public:
  explicit GatedRpc(std::shared_ptr<services::IAccountRpc> inner) : inner_(std::move(inner)) {}
  OrderedJson call(const std::string& accountId, const std::string& function, const OrderedJson& parameters) override {
    if (function == "invitations") {
      int number = 0;
      {
        // The lock covers just the recording and is dropped before the wait, so listed() can be
        // called while a pass is held at the gate.
        std::lock_guard lock(mutex_);
        listings.push_back(accountId);
        number = static_cast<int>(listings.size());
      }
      // Announced after the recording, so a test that has waited for this number finds the listing
      // in listed().
      entered.set(number);
      released.asStateStream().waitUntil([&](int open) { return open >= number; });
    }
    return inner_->call(accountId, function, parameters);
  }
  std::vector<std::string> listed() {
    std::lock_guard lock(mutex_);
    return listings;
  }

  platform::MutableStateStream<int> entered{0};
  platform::MutableStateStream<int> released{0};

 private:
  std::shared_ptr<services::IAccountRpc> inner_;
  std::mutex mutex_;
  std::vector<std::string> listings;
};

// Builds a second repository on the base fixture's collaborators, with the gated calls in place of
// the plain ones. The gate is declared before the repository because members are initialised in
// that order and the repository takes it in its constructor.
class InvitationPassThreads : public FamilyInvitationRepoTest {
 protected:
  InvitationPassThreads()
      : gated(std::make_shared<GatedRpc>(rpc)),
        passes(std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
            .rpc = gated,
            .lists = repo,
            .devices = devices,
            .storage = storage,
            .crypto = spy,
            .records = records,
            .nowMs = [this] { return nowMs.load(); },
            .familyRepo = familyRepo,
            // No `openSpace`: not needed by these passes.
            .emailSender = email,
            // No `hostJoin`: not needed by these passes.
        })) {}
  // Opens the gate at the end, so a pass still waiting there can finish.
  ~InvitationPassThreads() override { gated->released.set(1'000); }

  // Runs refresh of the account on its own thread, held at the gate of listing `number`.
  std::thread heldRefresh(const std::string& account, int number) {
    std::thread runner([this, account] { passes->refresh(account); });
    gated->entered.asStateStream().waitUntil([&](int entered) { return entered >= number; });
    return runner;
  }
  std::vector<std::string> accounts(std::initializer_list<std::string> ids) { return ids; }

  std::shared_ptr<GatedRpc> gated;
  std::shared_ptr<FamilyInvitationRepo> passes;
};

TEST_F(InvitationPassThreads, RequestsDuringAPassAreServedByOneFurtherPassInRequestOrder) {
  std::thread runner = heldRefresh(accountId, 1);
  // These calls return although the gate is closed: they leave their request to the running pass's
  // thread. If they ran passes themselves, they would block here.
  for (int i = 0; i < 3; ++i) passes->refresh(accountId);
  passes->refresh(kOther);
  EXPECT_EQ(gated->listed(), accounts({accountId})) << "callers return while a runner holds the passes";
  gated->released.set(1'000);
  // The runner serves what was requested meanwhile before its refresh returns, so the list is
  // complete after the join.
  runner.join();
  EXPECT_EQ(gated->listed(), accounts({accountId, accountId, kOther}))
      << "one more pass for the three requests, then the other account's, never two at once";
}

TEST_F(InvitationPassThreads, ACancelledPassRunsAgainAndForgetHoldsItBackUntilTheNextRefresh) {
  platform::Scope scope = platform::Scope::create();
  scope.launch([this] { passes->refresh(accountId); });
  gated->entered.asStateStream().waitUntil([](int entered) { return entered >= 1; });
  scope.cancel();
  // The gate is still closed at this point, so the pass ended through the cancellation and not by
  // being let through.
  scope.join();
  gated->released.set(1'000);

  // Refreshing the other account picks up the cancelled pass first. The first account appears
  // twice because its cancelled listing was recorded on arrival.
  passes->refresh(kOther);
  EXPECT_EQ(gated->listed(), accounts({accountId, accountId, kOther})) << "the cancelled pass is pending again";

  scope = platform::Scope::create();
  const int before = static_cast<int>(gated->listed().size());
  // Three listings have been made by now, so lowering the value to 3 closes the gate again and
  // holds the fourth.
  gated->released.set(before);
  scope.launch([this] { passes->refresh(accountId); });
  gated->entered.asStateStream().waitUntil([&](int entered) { return entered >= before + 1; });
  scope.cancel();
  scope.join();
  // Must come after the cancelled pass has ended and before the next refresh, which would
  // otherwise run that pass again.
  passes->forget(accountId);
  gated->released.set(1'000);
  passes->refresh(kOther);
  const auto afterForget = gated->listed();
  // Two listings from the first half and the cancelled one make 3; a pending pass that survived
  // forgetting would make it 4.
  EXPECT_EQ(std::count(afterForget.begin(), afterForget.end(), std::string(accountId)), 3)
      << "a forgotten account's pending pass is not run";
  passes->refresh(accountId);
  EXPECT_EQ(gated->listed().back(), accountId);
}

TEST_F(InvitationPassThreads, CompleteWaitsForTheRunningPassThenServesWhatWasRequested) {
  std::thread runner = heldRefresh(accountId, 1);
  // Starts at -1, so the 0 checked below can only come from complete itself.
  std::atomic<std::int32_t> completed{-1};
  std::thread completing([&] { completed = passes->complete(accountId); });
  passes->refresh(kOther);
  gated->released.set(1'000);
  runner.join();
  completing.join();
  EXPECT_EQ(completed.load(), 0);
  const auto listed = gated->listed();
  // Whether complete or the other account's request arrives first depends on the threads, so the
  // exact order is left open. What holds either way is the held listing first, the other account's
  // somewhere, and at least three in all.
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed.front(), accountId);
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::string(kOther)), listed.end());
}

class InvitationPassTest : public FamilyInvitationRepoTest {};

TEST_F(InvitationPassTest, APassShowsTheRowsAndLeavingTheFamilyHidesAndDeletesThem) {
  auto invitationsRepo = make(email);
  invitationsRepo->refresh(accountId);
  const CreatedInvitation first = invitationsRepo->create(accountId, "one@example.com");
  const CreatedInvitation second = invitationsRepo->create(accountId, "two@example.com");
  EXPECT_EQ(invitationsRepo->state().value().rows.at(0).invitationId, second.invitationId) << "the new row first";
  invitationsRepo->refresh(accountId);
  InvitationsState shown = invitationsRepo->state().value();
  EXPECT_TRUE(shown.visible && shown.canInvite && !shown.paused);
  ASSERT_EQ(shown.rows.size(), 2u);
  const std::string key = std::string(InvitationsStateStore::KEY_PREFIX) + accountId;
  EXPECT_TRUE(storage->exists(key));

  // A membership without a family id means the account has left. The state changes at once, with
  // no refresh in between.
  invitationsRepo->familyChanged(FamilyMembership{accountId, std::nullopt, false});
  shown = invitationsRepo->state().value();
  EXPECT_FALSE(shown.visible);
  EXPECT_TRUE(shown.rows.empty());
  EXPECT_FALSE(storage->exists(key)) << "the stored rows are deleted";

  inFamily(true);
  invitationsRepo->refresh(accountId);
  EXPECT_FALSE(invitationsRepo->state().value().visible) << "a held family shows no invitations";
  (void)first;
}

TEST_F(InvitationPassTest, ForgetClearsThePublishedStateTheRecordsMemoryAndTheStoredRows) {
  auto invitationsRepo = make(email);
  invitationsRepo->refresh(accountId);
  invitationsRepo->create(accountId, "one@example.com");
  // Stores an acceptance on the invitee's side too, so that forgetting has something to clear
  // there besides the inviter's rows.
  invitationsRepo->join().writeAccepted(accountId, InviteeJoinOperations::AcceptedInvitation{
                                                       "a1000000-0000-4000-8000-0000000000a1", FAMILY_ID,
                                                       std::string(64, '0'), std::nullopt, std::nullopt, 1, std::nullopt});
  invitationsRepo->forget(accountId);
  EXPECT_EQ(invitationsRepo->state().value(), InvitationsState{});
  EXPECT_FALSE(storage->exists(std::string(InvitationsStateStore::KEY_PREFIX) + accountId));
  EXPECT_FALSE(invitationsRepo->join().readAccepted(accountId));
}

}  // namespace
}  // namespace vorla::family::invitation_passes_test
