#pragma once
// A real family step shared view model over the real invitations, join and members view models,
// on scripted repositories and an onboarding flow over settings in memory, signed in as "me" at
// the onboarding's family step; `useInProcessContainer()` makes it the process container's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "platform/di/container.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::app::testing_support {

struct FamilyStepStandIn {
  // The default member initializers have run by now, so each fake exists. Account, step and both
  // states are set before any view model is built, so what one reads at construction is already
  // the starting situation.
  FamilyStepStandIn() {
    auth->signIn("me", "me@example.test");
    onboarding->moveTo(flowcoordinator::OnboardingFlowStep::FAMILY);
    // Both sources start outside a family and must agree: `hostState(false)` leaves the snapshot's
    // `familyId` unset and `familyState({})` gives no family id.
    hosts->published.set(hostState(false));
    family->published.set(familyState({}));
    // The account comes from a fixed "me", not from `auth`, so signing in as someone else there
    // would not change it here.
    invitations = std::make_shared<sharedviewmodel::FamilyInvitationsSharedViewModel>(
        invitationsRepo, [] { return std::string("me"); }, scope);
    // `ready` feeds this view model and `members` alike, so one change of it reaches both. The
    // inbox's time stands still at 1000.
    join = std::make_shared<sharedviewmodel::JoinInvitationSharedViewModel>(
        sharedviewmodel::JoinInvitationSharedViewModel::Collaborators{
            .invitations = joinRepo,
            .inbox = std::make_shared<family::InvitationInbox>(storage, [] { return std::int64_t{1'000}; }),
            .accountReady = ready.asStateStream(),
            .scope = scope,
            .landing = std::make_shared<sharedviewmodel::testing_support::RecordingLanding>(),
            .hostConsent = nullptr,
            .members = family,
            .readAccountAgain = [] {}});
    // The one `family` fake serves as both the family and the members source, so a single publish
    // updates both.
    members = std::make_shared<sharedviewmodel::FamilyMembersSharedViewModel>(
        sharedviewmodel::FamilyMembersSharedViewModel::Collaborators{
            .family = family,
            .members = family,
            .authRepo = auth,
            .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
            .settings = nullptr,
            .scope = scope,
            .accountReady = ready.asFlow(),
            .membersChanged = [] {},
            .profile = profile->profile()});
    shared = std::make_shared<sharedviewmodel::FamilyStepSharedViewModel>(
        sharedviewmodel::FamilyStepSharedViewModel::Collaborators{.hosts = hosts,
                                                                  .invitations = invitations,
                                                                  .join = join,
                                                                  .onboarding = onboarding,
                                                                  .analyticsService = analytics,
                                                                  .auth = auth,
                                                                  .members = members,
                                                                  .profile = profile,
                                                                  .scope = scope});
  }
  // The container goes first because its factory holds `this`. The view models are then released
  // in the reverse of their building order, while the fakes and the scope still exist; each reset
  // drops just this object's reference.
  ~FamilyStepStandIn() {
    platform::Container::resetGlobalForTesting();
    shared.reset();
    members.reset();
    join.reset();
    invitations.reset();
  }

  void useInProcessContainer() {
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<sharedviewmodel::FamilyStepSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel> { return shared; });
    platform::Container::startGlobal({module});
  }

  // The host state with a read snapshot, in a family or not.
  static family::FamilyHostState hostState(bool inFamily) {
    family::FamilyHostState state;
    state.accountId = "me";
    // The snapshot has to be assigned before the lines below write through it.
    state.snapshot = family::RunnerSettingsSnapshot{};
    state.snapshot->accountId = "me";
    if (inFamily) state.snapshot->familyId = "family-1";
    return state;
  }
  // The family id depends on the list: `{}` gives none, while a list of "me" and "bea" gives
  // "family-1", the id `hostState(true)` uses too.
  static family::FamilyState familyState(std::vector<family::FamilyMember> list) {
    family::FamilyState state;
    state.accountId = "me";
    // Must come before the next line, which moves `list` away; asked afterwards, `empty()` could
    // no longer be relied on.
    state.familyId = list.empty() ? std::nullopt : std::optional<std::string>("family-1");
    state.members = family::FamilyMembers{"family-1", std::move(list), true, true};
    return state;
  }
  // A valid invitation link.
  static std::string linkText() {
    return family::InvitationLinks::format(
        family::InvitationLink("aaaaaaaa-2222-4333-8444-555555555555", platform::Bytes(32, 7)));
  }

  // Fields are initialized in declaration order, and `scope` takes this clock, so it stays above
  // it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<sharedviewmodel::testing_support::ScriptedHostRepo> hosts =
      std::make_shared<sharedviewmodel::testing_support::ScriptedHostRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeInvitationsRepo> invitationsRepo =
      std::make_shared<sharedviewmodel::testing_support::FakeInvitationsRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeJoinRepo> joinRepo =
      std::make_shared<sharedviewmodel::testing_support::FakeJoinRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::MemoryStorage> storage =
      std::make_shared<sharedviewmodel::testing_support::MemoryStorage>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeFamilyRepo> family =
      std::make_shared<sharedviewmodel::testing_support::FakeFamilyRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeAuthRepo> auth =
      std::make_shared<sharedviewmodel::testing_support::FakeAuthRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeProfileRepo> profile =
      std::make_shared<sharedviewmodel::testing_support::FakeProfileRepo>();
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> analytics =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  std::shared_ptr<flowcoordinator::testing::MemorySettingsRepo> settings =
      std::make_shared<flowcoordinator::testing::MemorySettingsRepo>();
  // Separate from `analytics`: the onboarding flow records here and the shared view model there,
  // so a test can check either without the other's events.
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> steps =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  // Has to stay below `settings`, `steps` and `scope`, which its initializer reads.
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboarding =
      std::make_shared<flowcoordinator::OnboardingFlowCoordinator>(
          settings, [] { return std::int64_t{1}; }, steps,
          std::make_shared<flowcoordinator::testing::ScriptedLegalRepo>(), [] { return false; }, scope);
  // Holds the signed-in account's id from the start, so the view models find the account ready.
  platform::MutableStateStream<std::optional<std::string>> ready{std::string("me")};
  // These four are null until the constructor body fills them, since they need the published
  // starting states.
  std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> invitations;
  std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel> join;
  std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel> members;
  std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel> shared;
};

}  // namespace vorla::app::testing_support
