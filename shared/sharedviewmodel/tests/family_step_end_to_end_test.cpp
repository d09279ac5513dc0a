// The family step of onboarding on the stand-ins: the new account of the host fixture, its real
// family host, family and invitation repositories, the invitations and join view models over
// them and the onboarding flow over settings in memory. Creating the family goes through
// CREATING to IN_FAMILY with inviting open, and an invitation made through the invitations view
// model shows among the step's invited addresses, in the invitation procedures' stand-in and, as
// an offer to join, in the invited account's join view model.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/core/values.hpp"
#include "platform/time/clock.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"
#include "shared/sharedviewmodel/family/join_landing.hpp"
#include "shared/sharedviewmodel/tests/stand_in_device.hpp"
#include "testing/family/host_client.hpp"
#include "testing/family/host_fixture.hpp"

namespace vorla::sharedviewmodel::family_step_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::OnboardingFlowStep;
using Phase = FamilyStepPhase;

std::int64_t wallMillis() { return platform::systemWallClock().now().time_since_epoch().count(); }

class FamilyStepEndToEndThreads : public localservices::FamilyHostEndToEndFixture {
 protected:
  FamilyStepEndToEndThreads() {
    // The ready account, as the account access shows it.
    const auto readyAccount = [access = access]() -> std::optional<std::string> {
      const account::AccountAccessStatePtr current = access->state().value();
      if (!current) return std::nullopt;
      if (const auto* ready = std::get_if<model::account_access::SpaceReady>(current.get())) return ready->accountId;
      return std::nullopt;
    };
    ready.set(readyAccount());
    invitationsRepo = std::make_shared<family::FamilyInvitationRepo>(family::FamilyInvitationRepo::Collaborators{
        .rpc = client->rpc,
        .lists = client->listRepo,
        .devices = client->owners->identities,
        .storage = client->storage,
        .crypto = client->crypto,
        .records = std::make_shared<family::testing::MemoryInvitationRecords>(),
        .nowMs = wallMillis,
        .familyRepo = familyRepo,
        .openSpace = [access = access]() -> std::optional<model::account_access::SpaceReady> {
          const account::AccountAccessStatePtr current = access->state().value();
          if (!current) return std::nullopt;
          if (const auto* ready = std::get_if<model::account_access::SpaceReady>(current.get())) return *ready;
          return std::nullopt;
        },
        // No `emailSender` nor `hostJoin`: Ada's invitations need neither.
    });
    invitations = std::make_shared<FamilyInvitationsSharedViewModel>(
        invitationsRepo, [auth = auth] { return currentAccountId(*auth); }, scope);
    join = std::make_shared<JoinInvitationSharedViewModel>(JoinInvitationSharedViewModel::Collaborators{
        .invitations = invitationsRepo,
        .inbox = std::make_shared<family::InvitationInbox>(client->storage, wallMillis),
        .accountReady = ready.asStateStream(),
        .scope = scope,
        .landing = NoJoinLanding::shared(),
        .hostConsent = nullptr,
        .members = nullptr,
        .readAccountAgain = [hosts = repo.get()] { hosts->reloadAccount(); }});
    onboarding->moveTo(OnboardingFlowStep::FAMILY);
    // The fixture keeps the host repository; the step borrows it and goes first.
    step = std::make_unique<FamilyStepSharedViewModel>(FamilyStepSharedViewModel::Collaborators{
        .hosts = std::shared_ptr<family::IFamilyHostRepo>(repo.get(), [](family::IFamilyHostRepo*) {}),
        .invitations = invitations,
        .join = join,
        .onboarding = onboarding,
        .analyticsService = std::make_shared<lumar::NoOpAnalyticsService>(),
        .auth = auth,
        .members = nullptr,
        .profile = nullptr,
        .scope = scope});
  }
  ~FamilyStepEndToEndThreads() override {
    step.reset();
    join.reset();
    invitations.reset();
    scope.job()->cancelAndJoin();
    invitationsRepo.reset();
  }

  // Blocks (at most 60 s: the stand-ins' calls are real) until the step's state satisfies `done`.
  bool settles(const std::function<bool(const FamilyStepUiState&)>& done) {
    return platform::withTimeoutOrNull(60s, [&] { return step->uiState().waitUntil(done); }).has_value();
  }
  bool invitationsShow(const std::function<bool(const InvitationsUiState&)>& done) {
    return platform::withTimeoutOrNull(60s, [&] { return invitations->uiState().waitUntil(done); }).has_value();
  }

  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<std::optional<std::string>> ready{std::nullopt};
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboarding =
      std::make_shared<flowcoordinator::OnboardingFlowCoordinator>(
          std::make_shared<flowcoordinator::testing::MemorySettingsRepo>(), [] { return std::int64_t{1}; },
          std::make_shared<flowcoordinator::testing::RecordingAnalytics>(),
          std::make_shared<flowcoordinator::testing::ScriptedLegalRepo>(), [] { return false; }, scope);
  std::shared_ptr<family::FamilyInvitationRepo> invitationsRepo;
  std::shared_ptr<FamilyInvitationsSharedViewModel> invitations;
  std::shared_ptr<JoinInvitationSharedViewModel> join;
  std::unique_ptr<FamilyStepSharedViewModel> step;
};

TEST_F(FamilyStepEndToEndThreads, ACreatedFamilyOpensInvitingAndAnInvitationShowsAmongTheInvited) {
  ASSERT_EQ(ready.value(), accountId);
  // The new account has no family: the step offers the choice.
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::CHOOSE; }))
      << platform::toText(step->uiState().value());
  EXPECT_FALSE(step->uiState().value().canInvite);

  // Every phase the step shows from the creation on, repeats dropped.
  platform::MutableStateStream<std::vector<Phase>> phases{{}};
  scope.launch([&] {
    platform::distinct(platform::map(step->uiState().asFlow(), [](const FamilyStepUiState& s) { return s.phase; }))
        .collect([&](Phase phase) {
          phases.update([&](std::vector<Phase> all) {
            all.push_back(phase);
            return all;
          });
        });
  });
  const auto recorded = [&](Phase phase) {
    return platform::withTimeoutOrNull(10s, [&] {
      return phases.asStateStream().waitUntil(
          [phase](const std::vector<Phase>& all) { return !all.empty() && all.back() == phase; });
    }).has_value();
  };
  ASSERT_TRUE(recorded(Phase::CHOOSE)) << platform::toText(phases.value());
  // The collector reads the latest state only: the creation is held at the service until the
  // collector has recorded it as under way, so that no phase passes unseen.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void release() {
      {
        std::lock_guard lock(mutex);
        open = true;
      }
      changed.notify_all();
    }
  };
  const auto hold = std::make_shared<Hold>();
  standIns.familySetup().script("list_family_create", [hold](const localservices::BackendCall&) {
    std::unique_lock lock(hold->mutex);
    hold->changed.wait_for(lock, 60s, [&] { return hold->open; });
    return std::optional<localservices::Reply>();
  });
  step->createFamily();
  const bool creatingSeen = recorded(Phase::CREATING);
  hold->release();
  ASSERT_TRUE(creatingSeen) << platform::toText(phases.value());
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::IN_FAMILY && s.canInvite; }))
      << platform::toText(step->uiState().value());
  // The collector sees the state after the step has: wait for it to have recorded the family.
  ASSERT_TRUE(recorded(Phase::IN_FAMILY)) << platform::toText(phases.value());
  EXPECT_EQ(phases.value(), (std::vector<Phase>{Phase::CHOOSE, Phase::CREATING, Phase::IN_FAMILY}));
  EXPECT_FALSE(step->uiState().value().createFailed);
  EXPECT_EQ(standIns.familySetup().calls("list_family_create").size(), 1u);
  const auto family = standIns.lists().familyOf(accountId);
  ASSERT_TRUE(family);
  EXPECT_EQ(repo->state().value().snapshot->familyId, family->familyId);

  // An invitation through the invitations view model.
  step->startInvite();
  // The entry step once the host check has answered: without an e-mail sender, link only.
  ASSERT_TRUE(invitationsShow([](const InvitationsUiState& s) {
    const auto* entry = s.flow ? std::get_if<invite_flow::EnterEmail>(&*s.flow) : nullptr;
    return entry && !entry->checkingHost && !entry->emails;
  })) << platform::toText(invitations->uiState().value());
  invitations->setEmail(" Bea@Example.test ");
  invitations->createInvite();
  ASSERT_TRUE(invitationsShow([](const InvitationsUiState& s) {
    return s.flow && std::holds_alternative<invite_flow::Share>(*s.flow);
  })) << platform::toText(invitations->uiState().value());
  const auto share = std::get<invite_flow::Share>(*invitations->uiState().value().flow);
  EXPECT_EQ(share.email, "bea@example.test");
  EXPECT_EQ(share.emailStatus, InviteEmailStatus::LINK_ONLY);
  const auto link = family::InvitationLinks::parse(share.link);
  ASSERT_TRUE(link);
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) {
    return s.inviting && s.invited == std::vector<std::string>{"bea@example.test"};
  })) << platform::toText(step->uiState().value());

  // The stand-in holds the same open invitation for the family.
  const auto held = standIns.invitations().invitation(link->invitationId());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->familyId, family->familyId);
  EXPECT_EQ(held->inviterId, accountId);
  EXPECT_EQ(held->email, "bea@example.test");
  EXPECT_EQ(held->state, "invited");

  // Closing the flow keeps the invitation listed.
  step->closeInvite();
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) {
    return !s.inviting && s.invited == std::vector<std::string>{"bea@example.test"};
  }));

  // The invited account's device opens the link: its join view model offers the family, which
  // ends no family of hers (she has none).
  std::string pattern = (std::filesystem::temp_directory_path() / "vorla-family-step-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  {
    testing_support::StandInDevice bea(standIns.backend(), folder, "bea@example.test");
    platform::Scope beaScope = platform::Scope::create();
    platform::MutableStateStream<std::optional<std::string>> beaReady{bea.accountId};
    auto beaInvitations = std::make_shared<family::FamilyInvitationRepo>(family::FamilyInvitationRepo::Collaborators{
        .rpc = bea.rpc,
        // No `lists` nor `devices`: Bea only joins.
        .storage = bea.storage,
        .crypto = client->crypto,
        .records = std::make_shared<family::testing::MemoryInvitationRecords>(),
        .nowMs = wallMillis,
        .familyRepo = bea.family,
        // No `openSpace`, `emailSender` nor `hostJoin`: Bea only joins.
    });
    auto beaJoin = std::make_unique<JoinInvitationSharedViewModel>(JoinInvitationSharedViewModel::Collaborators{
        .invitations = beaInvitations,
        .inbox = std::make_shared<family::InvitationInbox>(bea.storage, wallMillis),
        .accountReady = beaReady.asStateStream(),
        .scope = beaScope,
        .landing = NoJoinLanding::shared(),
        .hostConsent = nullptr,
        .members = nullptr,
        .readAccountAgain = [] {}});
    beaJoin->receive(share.link);
    const bool offered = platform::withTimeoutOrNull(60s, [&] {
      return beaJoin->uiState().waitUntil([](const JoinUiState& s) { return std::holds_alternative<join_state::Preview>(s); });
    }).has_value();
    EXPECT_TRUE(offered) << platform::toText(beaJoin->uiState().value());
    if (offered) {
      const auto preview = std::get<join_state::Preview>(beaJoin->uiState().value());
      EXPECT_FALSE(preview.endsFamily);
      EXPECT_FALSE(preview.joining);
      EXPECT_EQ(preview.error, std::nullopt);
      EXPECT_TRUE(preview.canJoin());
    }
    beaJoin.reset();
    beaScope.job()->cancelAndJoin();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_step_end_to_end_test
