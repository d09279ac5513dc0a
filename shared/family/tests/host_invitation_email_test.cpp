// The host's invitation e-mail (the runner's answer mapped, failures as FAILED, cancellation
// passed) and the kept-owner stream over the signed-in account id.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/async/scope.hpp"
#include "shared/family/invitations/host_invitation_email.hpp"
#include "shared/family/setup/kept_owners.hpp"

namespace vorla::family::host_invitation_email_test {
namespace {

using runner::RunnerInviteEmailStatus;
using model::account_access::SpaceReady;

// Checks how an invitation e-mail sent through the host's runner is reported back, and how the
// kept owner follows the signed-in account. The first test scripts the runner through captured
// locals, so one sender meets an answer, an I/O error and a cancellation in turn. The later tests
// feed account ids into `signedIn` and watch the stream that keptOwners returns. GatedSetup notes
// each lookup in `started` and can hold one at `gate`, so these tests wait on streams for a known
// order instead of sleeping.
TEST(HostInvitationEmailTest, TheHostsAnswerIsMappedAndFailuresAreFailed) {
  std::exception_ptr failure;
  RunnerInviteEmailStatus status = RunnerInviteEmailStatus::RATE_LIMITED;
  int obtained = 0;
  std::vector<std::string> asked;
  HostInvitationEmail sender([](const std::string& accountId) { return accountId == "saved"; }, [&] {
    ++obtained;
    // The factory runs once, but the function it returns captures `failure` and `status` by
    // reference, so later changes to them still reach the kept runner.
    return HostInvitationEmail::InviteEmail(
        [&](const std::string& id, const platform::Bytes& secret, const std::string& email) {
          asked.push_back(id + " " + std::to_string(secret.size()) + " " + email);
          if (failure) std::rethrow_exception(failure);
          return status;
        });
  });
  EXPECT_TRUE(sender.available("saved"));
  EXPECT_FALSE(sender.available("never-connected"));

  const platform::Bytes secret(32, 7);
  // The predicate above answers false for "a", yet the send reaches the runner: availability is a
  // separate question that send does not enforce.
  EXPECT_EQ(sender.send("a", "id", secret, "bob@example.com"), InviteEmailResult::RATE_LIMITED);
  EXPECT_EQ(asked, std::vector<std::string>{"id 32 bob@example.com"});
  failure = std::make_exception_ptr(platform::IoError("connection reset"));
  EXPECT_EQ(sender.send("a", "id", secret, "bob@example.com"), InviteEmailResult::FAILED);
  // Cancellation is the one exception here that must come out unchanged; turned into FAILED, it
  // would report a stopped send as a broken one.
  failure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(sender.send("a", "id", secret, "bob@example.com"), platform::CancellationError);
  EXPECT_EQ(obtained, 1) << "the runner is obtained once and kept";

  const std::vector<std::pair<RunnerInviteEmailStatus, InviteEmailResult>> mapped{
      {RunnerInviteEmailStatus::SENT, InviteEmailResult::SENT},
      {RunnerInviteEmailStatus::ALREADY_SENT, InviteEmailResult::ALREADY_SENT},
      {RunnerInviteEmailStatus::NOT_INVITER, InviteEmailResult::NOT_INVITER},
      {RunnerInviteEmailStatus::CLOSED, InviteEmailResult::CLOSED},
      {RunnerInviteEmailStatus::RATE_LIMITED, InviteEmailResult::RATE_LIMITED},
      {RunnerInviteEmailStatus::MISMATCH, InviteEmailResult::MISMATCH},
      {RunnerInviteEmailStatus::UNAVAILABLE, InviteEmailResult::UNAVAILABLE}};
  for (const auto& [from, to] : mapped) EXPECT_EQ(HostInvitationEmail::resultOf(from), to);
}

// keptOwner answers from `kept`; an account in `gates` waits until its gate opens.
class GatedSetup final : public IAccountSetupRepo {
 public:
  void cancelApproval(const std::string&) override {}
  FamilySetupSnapshot createFamily(const std::string&) override { throw platform::UnsupportedOperationError(); }
  FamilySetupSnapshot load(const std::string&) override { throw platform::UnsupportedOperationError(); }
  std::optional<SpaceReady> keptOwner(const std::string& accountId) override {
    // The id is noted before the lookup can block, throw or return, so a test that sees it in
    // `started` knows the lookup has begun.
    started.update([&](std::vector<std::string> ids) {
      ids.push_back(accountId);
      return ids;
    });
    // Only "slow" waits here. Once opened, the gate stays open for the rest of the test.
    if (accountId == "slow") gate.waitUntil([](bool open) { return open; });
    if (accountId == "failing") throw platform::IoError("keychain locked");
    if (accountId == "none") return std::nullopt;
    return SpaceReady{accountId, "key-" + accountId, "space-" + accountId};
  }
  platform::MutableStateStream<bool> gate{false};
  platform::MutableStateStream<std::vector<std::string>> started{{}};
};

class KeptOwnersThreads : public ::testing::Test {
 protected:
  // A null owner reads as no id. An owner in a state other than SpaceReady makes std::get throw,
  // which fails the test.
  static std::optional<std::string> idOf(const KeptOwnerPtr& owner) {
    if (!owner) return std::nullopt;
    return std::get<SpaceReady>(*owner).accountId;
  }
  void awaitOwner(const platform::StateStream<KeptOwnerPtr>& owners, std::optional<std::string> id) {
    owners.waitUntil([&](const KeptOwnerPtr& owner) { return idOf(owner) == id; });
  }
  std::shared_ptr<GatedSetup> setup = std::make_shared<GatedSetup>();
  platform::MutableStateStream<std::optional<std::string>> signedIn{std::nullopt};
  platform::Scope scope = platform::Scope::create();
  // Runs before the members are destroyed, so the scope is cancelled while `setup` and `signedIn`
  // still exist.
  ~KeptOwnersThreads() override { scope.cancel(); }
};

TEST_F(KeptOwnersThreads, TheKeptOwnerFollowsTheSignedInAccount) {
  const auto owners = keptOwners(setup, signedIn.asStateStream(), scope);
  EXPECT_EQ(owners.value(), nullptr);
  signedIn.set("ada");
  awaitOwner(owners, "ada");
  EXPECT_EQ(*owners.value(), model::AccountAccessState(SpaceReady{"ada", "key-ada", "space-ada"}));
  signedIn.set(std::nullopt);
  awaitOwner(owners, std::nullopt);

  // A failing lookup shows none and the stream goes on.
  signedIn.set("failing");
  // The owner is already null here, so waiting for null would pass at once; waiting on `started`
  // makes sure the failing lookup really ran before the account changes.
  setup->started.waitUntil([](const auto& ids) { return !ids.empty() && ids.back() == "failing"; });
  signedIn.set("bea");
  awaitOwner(owners, "bea");
}

TEST_F(KeptOwnersThreads, ASlowEarlierLookupNeverOverwritesTheCurrentOne) {
  const auto owners = keptOwners(setup, signedIn.asStateStream(), scope);
  signedIn.set("slow");
  setup->started.waitUntil([](const auto& ids) { return !ids.empty() && ids.back() == "slow"; });
  // The account changes while the slow lookup is still held, and only then does the gate open, so
  // the slow answer is out of date when it comes.
  signedIn.set("bea");
  setup->gate.set(true);
  awaitOwner(owners, "bea");
  // Once bea's lookup has run, nothing from the slow one is left to arrive.
  setup->started.waitUntil([](const auto& ids) { return !ids.empty() && ids.back() == "bea"; });
  signedIn.set("none");
  awaitOwner(owners, std::nullopt);
  // The exact list also shows that being signed out starts no lookup and that no account is looked
  // up twice.
  EXPECT_EQ(setup->started.value(), (std::vector<std::string>{"slow", "bea", "none"}));
}

}  // namespace
}  // namespace vorla::family::host_invitation_email_test
