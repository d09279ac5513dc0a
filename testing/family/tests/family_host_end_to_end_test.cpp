// The first conversation's wait end to end: a new account's family host repaired by one `fix`
// on the stand-ins, from no family to an approved personal grant; and the dead end of a host
// that never proposes its grant.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shared/family/host/runner_settings_phase.hpp"
#include "testing/family/host_fixture.hpp"

namespace vorla::localservices::family_host_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using family::FamilyHostState;
using family::HostSetupStage;
using family::RunnerSettingsPhase;
using family::RunnerSettingsSnapshot;

// Forwards to the real operations, noting the stage the repository shows at each action.
class StageWitness final : public family::IFamilyHostOperations {
 public:
  StageWitness(std::shared_ptr<family::IFamilyHostOperations> inner,
               std::function<std::optional<HostSetupStage>()> shown)
      : inner_(std::move(inner)), shown_(std::move(shown)) {}

  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& s) override {
    note();
    return inner_->approvePersonal(s);
  }
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& s) override {
    note();
    return inner_->connect(s);
  }
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& s) override {
    note();
    return inner_->createFamily(s);
  }
  void forgetSetup() override { inner_->forgetSetup(); }
  std::optional<family::FamilyRunnerPersonalAccess> personalProposal(const RunnerSettingsSnapshot& s,
                                                                     bool askHost) override {
    note();
    return inner_->personalProposal(s, askHost);
  }
  RunnerSettingsSnapshot read(const std::string& accountId, family::HostSetupSource source) override {
    return inner_->read(accountId, source);
  }
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& s) override {
    note();
    return inner_->replace(s);
  }
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& s) override { return inner_->revokePersonal(s); }

  // The stages shown at the actions, repeats of the one before dropped.
  std::vector<HostSetupStage> stages() const {
    std::lock_guard lock(mutex_);
    return stages_;
  }

 private:
  void note() {
    const auto stage = shown_();
    std::lock_guard lock(mutex_);
    if (stage && (stages_.empty() || stages_.back() != *stage)) stages_.push_back(*stage);
  }

  std::shared_ptr<family::IFamilyHostOperations> inner_;
  std::function<std::optional<HostSetupStage>()> shown_;
  mutable std::mutex mutex_;
  std::vector<HostSetupStage> stages_;
};

class FamilyHostEndToEndThreads : public FamilyHostEndToEndFixture {
 protected:
  // The repository rebuilt over the witness; the first read done.
  void witnessed() {
    repo.reset();
    witness = std::make_shared<StageWitness>(operations, [this]() -> std::optional<HostSetupStage> {
      const family::FamilyHostRepo* shown = shownRepo.load();
      return shown == nullptr ? std::nullopt : shown->state().value().stage;
    });
    family::FamilyHostRepo::Collaborators k;
    k.operations = witness;
    k.access = access;
    k.scope = platform::Scope::create();
    k.nowMs = [] { return platform::systemWallClock().now().time_since_epoch().count(); };
    k.onHostAnswering = [this] { hostAnswering.update([](int n) { return n + 1; }); };
    k.family = familyRepo->state().asFlow();
    k.connections = runnerRepo->connections();
    k.analytics = analytics;
    repo = std::make_unique<family::FamilyHostRepo>(std::move(k));
    shownRepo = repo.get();
    await([](const FamilyHostState& s) { return s.snapshot && !s.refreshing; });
  }
  ~FamilyHostEndToEndThreads() override {
    shownRepo = nullptr;
    repo.reset();
  }
  std::size_t calls(const char* procedure) { return standIns.familySetup().calls(procedure).size(); }

  std::shared_ptr<StageWitness> witness;
  std::atomic<const family::FamilyHostRepo*> shownRepo{nullptr};
};

TEST_F(FamilyHostEndToEndThreads, OneFixTakesANewAccountFromNoFamilyToAnApprovedGrant) {
  witnessed();
  const FamilyHostState before = repo->state().value();
  ASSERT_TRUE(before.snapshot);
  EXPECT_EQ(family::phase(*before.snapshot), RunnerSettingsPhase::FAMILY_REQUIRED);

  repo->fix();
  const FamilyHostState done = afterRuns(1);
  EXPECT_EQ(witness->stages(), (std::vector<HostSetupStage>{HostSetupStage::CREATING_FAMILY,
                                                            HostSetupStage::STARTING_HOST,
                                                            HostSetupStage::SHARING_KEYS}));
  EXPECT_EQ(calls("list_family_create"), 1u);
  EXPECT_EQ(calls("runner_enrollment_begin"), 1u);
  EXPECT_EQ(calls("list_runner_personal_grant_set"), 1u);
  // The runner proposed from its own recipient and the client approved.
  EXPECT_GE(standIns.runner().personalRecipientRequests(accountId), 1);
  ASSERT_TRUE(done.snapshot);
  EXPECT_TRUE(family::approvedGrantKey(*done.snapshot)) << platform::toText(done);
  EXPECT_EQ(family::composerPhase(done), std::nullopt);
  EXPECT_EQ(done.fixesStarted, 1);
  EXPECT_FALSE(done.fixFailed || done.failed);
  // The account's family state has the new family as soon as it is founded: what follows that
  // state (an agent link's Family choice, the family's settings) does not wait for an event.
  EXPECT_EQ(familyRepo->state().value().familyId, done.snapshot->familyId);
  for (const auto& [name, properties] : analytics->events()) ADD_FAILURE() << name << " " << properties.dump();
  platform::withTimeout(30s, [&] { hostAnswering.waitUntil([](int n) { return n >= 1; }); });
  EXPECT_EQ(hostAnswering.value(), 1);
}

TEST_F(FamilyHostEndToEndThreads, AHostThatNeverProposesLeavesTheAccountAtTheFamilyCard) {
  witnessed();
  standIns.runner().setProposesPersonal(false);
  repo->fix();
  FamilyHostState state = afterRuns(1);
  EXPECT_TRUE(state.fixFailed);
  ASSERT_EQ(analytics->events().size(), 1u);
  EXPECT_EQ(analytics->events()[0].first, "host_setup_failed");
  EXPECT_EQ(analytics->events()[0].second.value("stage", ""), "starting_host");
  // Connected without a grant, the read asks the host once and finds none: "Required value was null.".
  EXPECT_EQ(analytics->events()[0].second.value("reason", ""), "IllegalArgumentError");
  EXPECT_GE(standIns.runner().personalRecipientRequests(accountId), 1);
  // The stand-ins have the family and the host connected; the state still shows no family.
  EXPECT_EQ(calls("list_family_create"), 1u);
  EXPECT_EQ(calls("runner_enrollment_begin"), 1u);
  EXPECT_EQ(runnerRepo->savedGeneration(accountId), 1);
  ASSERT_TRUE(state.snapshot);
  EXPECT_EQ(family::composerPhase(state), RunnerSettingsPhase::FAMILY_REQUIRED);
  // Every later read fails alike.
  repo->refresh(true);
  EXPECT_TRUE(repo->state().value().failed);

  standIns.runner().setProposesPersonal(true);
  repo->fix();
  state = afterRuns(2);
  ASSERT_TRUE(state.snapshot);
  EXPECT_EQ(family::phase(*state.snapshot), RunnerSettingsPhase::READY) << platform::toText(state);
  EXPECT_FALSE(state.fixFailed);
}

TEST_F(FamilyHostEndToEndThreads, AnEndedFamilyIsFoundedAgainUnderANewId) {
  witnessed();
  repo->fix();
  const FamilyHostState founded = afterRuns(1);
  ASSERT_TRUE(founded.snapshot && founded.snapshot->familyId);
  const std::string first = *founded.snapshot->familyId;
  ASSERT_TRUE(family::approvedGrantKey(*founded.snapshot)) << platform::toText(founded);

  familyRepo->end(accountId);
  repo->refresh(true);
  const FamilyHostState ended = await([](const FamilyHostState& s) { return s.snapshot && !s.refreshing; });
  ASSERT_TRUE(ended.snapshot);
  EXPECT_EQ(ended.snapshot->familyId, std::nullopt);
  EXPECT_EQ(family::phase(*ended.snapshot), RunnerSettingsPhase::FAMILY_REQUIRED);

  repo->fix();
  const FamilyHostState again = afterRuns(2);
  EXPECT_FALSE(again.fixFailed || again.failed) << platform::toText(again);
  ASSERT_TRUE(again.snapshot && again.snapshot->familyId) << platform::toText(again);
  const std::string second = *again.snapshot->familyId;
  EXPECT_NE(second, first);
  EXPECT_EQ(calls("list_family_create"), 2u);
  // The account is in the new family alone; the first one stays ended.
  const std::optional<ListStandIn::Family> now = standIns.lists().familyOf(accountId);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->familyId, second);
  EXPECT_EQ(now->members, std::vector<std::string>{accountId});
  EXPECT_EQ(familyRepo->state().value().familyId, second);
  for (const auto& [name, properties] : analytics->events()) ADD_FAILURE() << name << " " << properties.dump();
}

}  // namespace
}  // namespace vorla::localservices::family_host_end_to_end_test
