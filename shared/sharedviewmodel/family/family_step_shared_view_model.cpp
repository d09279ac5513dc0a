/*
 * Folds the host, invitation, join, account, profile, member and onboarding states into one state
 * for the family step, and turns the user's presses into calls on those collaborators. The fold is
 * a free function of its arguments; the constructor reruns it when a source changes and adds the
 * slow flag. Long-running followers watch the result and the sources to refresh what went stale
 * and to start the join setup, whose READY outcome finishes onboarding. A press writes no state
 * here: its effect comes back through the sources.
 */
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"

#include <algorithm>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::OnboardingFlowStep;
using namespace join_state;

// Gives the name to show and the signed-in address, both empty when nobody is signed in. The
// profile counts only when its account id is the signed-in user's, so a profile left from another
// account never lends its name. A preferred name of two spaces is blank, so the address then fills
// both places.
std::pair<std::optional<std::string>, std::optional<std::string>> familyStepIdentity(
    const account::AuthState& auth, const std::optional<account::Profile>& profile) {
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  if (!signedIn) return {};
  if (profile && profile->accountId == signedIn->user.id && profile->preferredName &&
      !platform::isBlank(*profile->preferredName)) {
    return {profile->preferredName, signedIn->user.email};
  }
  return {signedIn->user.email, signedIn->user.email};
}

// True while the user can only wait: during the join, and afterwards until the setup's host step
// is done. A failed setup ends the wait, as it needs a retry and not patience.
bool waitsOnFamily(const FamilyStepUiState& s) {
  if (s.phase == FamilyStepPhase::JOINING) return true;
  return s.phase == FamilyStepPhase::IN_FAMILY && s.joinedByInvite && s.setup && !s.setup->failed() &&
         s.setup->host != SetupStepState::DONE;
}

// The order of the phase tests is their priority: a running join comes first, then a missing host
// snapshot, then an existing family, and an invitation or the choice only after those. Reordering
// them changes which screen wins when several hold at once.
FamilyStepUiState familyStepState(const family::FamilyHostState& host, const InvitationsUiState& invitations,
                                  const JoinUiState& join,
                                  const std::pair<std::optional<std::string>, std::optional<std::string>>& identity,
                                  const FamilyMembersUiState& members, const std::optional<JoinSetupProgress>& progress,
                                  OnboardingFlowStep onboardingStep) {
  const bool inFamily = host.snapshot && host.snapshot->familyId;
  const auto* preview = std::get_if<Preview>(&join);
  const auto* waiting = std::get_if<Waiting>(&join);
  const auto* joined = std::get_if<Joined>(&join);

  FamilyStepUiState s;
  // A completed join still counts as joining until the snapshot names the family. Without this,
  // the step would fall back to the choice between the join's end and the next host read.
  if (waiting || (joined && !inFamily)) {
    s.phase = FamilyStepPhase::JOINING;
  } else if (!host.snapshot) {
    s.phase = host.failed ? FamilyStepPhase::UNAVAILABLE : FamilyStepPhase::CHECKING;
  } else if (inFamily) {
    // Inside a family an invitation takes over the step only if accepting it ends that family.
    // With any other preview the phase stays HELD or IN_FAMILY, though the inviter's name is still
    // filled in below.
    if (preview && preview->endsFamily) {
      s.phase = FamilyStepPhase::INVITED;
    } else {
      s.phase = host.snapshot->familyHeld ? FamilyStepPhase::HELD : FamilyStepPhase::IN_FAMILY;
    }
  } else if (host.fixing) {
    s.phase = FamilyStepPhase::CREATING;
  } else if (preview) {
    s.phase = FamilyStepPhase::INVITED;
  } else if (std::holds_alternative<Checking>(join)) {
    s.phase = FamilyStepPhase::CHECKING;
  } else {
    s.phase = FamilyStepPhase::CHOOSE;
  }
  s.createFailed = host.createFailed;
  s.canInvite = invitations.canInvite;
  for (const auto& row : invitations.rows) s.invited.push_back(row.email);
  // Member rows are taken over only while the snapshot names a family, so rows the member list
  // still holds after the family has gone are not shown.
  if (inFamily) {
    for (const auto& row : members.rows) {
      if (!row.isSelf) s.members.push_back(row);
    }
  }
  // The join state holds one alternative at a time, so at most one of these three assignments
  // runs.
  if (preview) s.inviterName = preview->inviterName;
  if (waiting) s.inviterName = waiting->inviterName;
  if (joined) s.inviterName = joined->inviterName;
  s.joiningHosted = waiting ? waiting->hosted : true;
  s.joining = preview && preview->joining;
  s.joinedByInvite = joined != nullptr;
  if (const auto* unavailable = std::get_if<Unavailable>(&join)) s.inviteProblem = unavailable->reason;
  if (preview) s.inviteProblem = preview->error;
  s.checkingJoin = waiting ? waiting->checking : (joined && !inFamily);
  s.inviting = invitations.flow.has_value();
  std::tie(s.ownName, s.signedInEmail) = identity;
  s.endsFamily = preview && preview->endsFamily;
  s.acknowledged = preview && preview->acknowledged;
  if (progress) {
    s.setup = progress;
  } else if (s.phase == FamilyStepPhase::IN_FAMILY && s.joinedByInvite && onboardingStep == OnboardingFlowStep::FAMILY) {
    s.setup = JoinSetupProgress{SetupStepState::DONE, SetupStepState::WAITING};
  }
  return s;
}

FamilyStepSharedViewModel::FamilyStepSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analyticsService),
                          screenClassOf<FamilyStepSharedViewModel>()),
      hosts_(std::move(k.hosts)),
      invitations_(std::move(k.invitations)),
      join_(std::move(k.join)),
      onboarding_(std::move(k.onboarding)),
      auth_(std::move(k.auth)),
      members_(std::move(k.members)),
      profile_(std::move(k.profile)),
      tasks_(k.scope) {
  const platform::Scope& tasks = tasks_.scope();
  // Built before the derivation and the followers, because both read or drive it.
  setup_ = std::make_unique<JoinSetup>(JoinSetup::Collaborators{.hosts = hosts_,
                                                                .scope = tasks,
                                                                .finish =
                                                                    [this](JoinSetupOutcome outcome) {
                                                                      if (outcome != JoinSetupOutcome::READY) return;
                                                                      track("join_setup_ready");
                                                                      finishToChat();
                                                                    },
                                                                .refreshEvery = SETUP_REFRESH_EVERY,
                                                                .longestPause = SETUP_LONGEST_PAUSE,
                                                                .hostWait = SETUP_HOST_WAIT,
                                                                .log = chat::RunnerChatTiming::defaultSink()});
  deriveIn<FamilyStepUiState>(
      tasks, state_,
      [this] {
        FamilyStepUiState s = familyStepState(
            hosts_->state().value(), invitations_->uiState().value(), join_->uiState().value(),
            familyStepIdentity(auth_ ? auth_->state().value() : signedOut_.value(),
                               profile_ ? profile_->profile().value() : std::nullopt),
            members_ ? members_->uiState().value() : noMembers_.value(), setup_->progress().value(),
            onboarding_->state().value().currentStep);
        // The flag is derived from this very state, so it can lag behind it. Testing the wait
        // again drops it in the same pass in which the wait ends.
        s.joiningSlow = slow_.value() && waitsOnFamily(s);
        return s;
      },
      hosts_->state(), invitations_->uiState(), join_->uiState(), auth_ ? auth_->state() : signedOut_.asStateStream(),
      profile_ ? profile_->profile() : noProfile_.asStateStream(),
      members_ ? members_->uiState() : noMembers_.asStateStream(), setup_->progress(), onboarding_->state(),
      slow_.asStateStream());
  // The slow flag: 20 s of one waiting step without a break (the join, then the host).
  tasks.launch([this] {
    // Reduced to a number so that other changes of the state don't restart the clock, while going
    // from the join (1) to the host (2) does: 15 s of each never raises the flag.
    auto waiting = platform::distinct(platform::map(state_.asFlow(), [](const FamilyStepUiState& s) {
      if (!waitsOnFamily(s)) return 0;
      return s.phase == FamilyStepPhase::JOINING ? 1 : 2;
    }));
    platform::collectLatest(waiting, [this](int step) {
      slow_.set(false);
      if (step == 0) return;
      platform::delay(SLOW_JOINING);
      slow_.set(true);
    });
  });
  // While joining, the join and the family are looked at again, more and more seldom: a join the
  // host completed, or a family that changed meanwhile, shows without a press of "Check again".
  tasks.launch([this] {
    auto joining = platform::distinct(platform::map(
        state_.asFlow(), [](const FamilyStepUiState& s) { return s.phase == FamilyStepPhase::JOINING; }));
    platform::collectLatest(joining, [this](bool isJoining) {
      if (!isJoining) return;
      // Declared inside the callback, so each new join starts again at the shortest pause. The
      // pauses run p, 2p, 4p and so on up to the cap. The loop has no exit of its own:
      // collectLatest cancels it when the phase changes.
      std::chrono::nanoseconds pause = SETUP_REFRESH_EVERY;
      for (;;) {
        platform::delay(pause);
        pause = std::min<std::chrono::nanoseconds>(pause * 2, SETUP_LONGEST_PAUSE);
        join_->onForeground();
        // While the join still waits, only the join is asked; the family is read once the join no
        // longer does.
        if (!std::holds_alternative<Waiting>(join_->uiState().value())) hosts_->refreshInBackground(true);
      }
    });
  });
  // A join found complete refreshes the host state.
  tasks.launch([this] {
    auto joined = platform::distinct(
        platform::map(join_->uiState().asFlow(), [](const JoinUiState& s) { return std::holds_alternative<Joined>(s); }));
    joined.collect([this](bool isJoined) {
      if (isJoined) hosts_->refreshInBackground(true);
    });
  });
  // Another family (or none) refreshes the invitations and the members.
  tasks.launch([this] {
    // A missing snapshot and a snapshot without a family both give none, so moving between them
    // refreshes nothing.
    auto families = platform::distinct(platform::map(hosts_->state().asFlow(), [](const family::FamilyHostState& s) {
      return s.snapshot ? s.snapshot->familyId : std::nullopt;
    }));
    families.collect([this](const std::optional<std::string>& familyId) {
      invitations_->refresh();
      if (familyId && members_) members_->refresh();
    });
  });
  // In the family by invitation on the family step: the join setup begins for the account.
  tasks.launch([this] {
    // Reduced to the account id so that the many state changes during a setup don't start it
    // again.
    auto accounts = platform::distinct(platform::combine(
        state_.asFlow(), onboarding_->state().asFlow(),
        [this](const FamilyStepUiState& s, const flowcoordinator::OnboardingFlowState& flow) {
          const bool setUp = s.phase == FamilyStepPhase::IN_FAMILY && s.joinedByInvite &&
                             flow.currentStep == OnboardingFlowStep::FAMILY;
          return setUp ? hosts_->state().value().accountId : std::nullopt;
        }));
    // Lives as long as the task, across the collected values. A none before the first account sets
    // it too, so the first start may also follow a reset.
    bool left = false;
    accounts.collect([this, &left](const std::optional<std::string>& accountId) {
      // Back on the step after leaving it (onboarding finished and begun again, as after starting
      // over): it sets up afresh instead of showing the ended setup's progress.
      if (!accountId) {
        left = true;
        return;
      }
      if (std::exchange(left, false)) setup_->reset();
      setup_->start(*accountId);
    });
  });
}

FamilyStepSharedViewModel::~FamilyStepSharedViewModel() {
  // The tasks use the join setup: they end before it goes.
  tasks_.close();
  tasks_.join();
}

bool FamilyStepSharedViewModel::familyExists() const {
  const auto host = hosts_->state().value();
  return host.snapshot && host.snapshot->familyId;
}

void FamilyStepSharedViewModel::track(const char* action) const {
  analytics()->logEvent(ACTION_EVENT, lumar::AnalyticsProperties{{"action", action}});
}

// Reached from the setup's outcome and from the user's press. An ordinary failure is logged by
// type name only and leaves the user on the step; anything else, such as cancellation, passes on.
void FamilyStepSharedViewModel::finishToChat() {
  tasks_.scope().launch([this] {
    try {
      onboarding_->completeOnboarding();
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      lumar::logWarning("FamilyStep", "finishing onboarding failed: " + platform::shortTypeName(std::current_exception()));
    }
  });
}

void FamilyStepSharedViewModel::checkJoinAgain() {
  if (std::holds_alternative<Waiting>(join_->uiState().value())) {
    join_->checkAgain();
  } else {
    // A completed join, or the family's host: the family is read again.
    hosts_->refreshInBackground(true);
  }
}

void FamilyStepSharedViewModel::closeInvite() { invitations_->closeInvite(); }

// While joining, or with a setup shown, the setup is stopped first, because its READY outcome
// would take the same way to the chat. In the other cases the onboarding flow moves on by its own
// rules.
void FamilyStepSharedViewModel::continueOnboarding() {
  track("continue");
  const FamilyStepUiState s = state_.value();
  if (s.phase == FamilyStepPhase::JOINING || (s.joinedByInvite && s.setup)) {
    setup_->stop();
    finishToChat();
  } else {
    onboarding_->onFamilyCompleted();
  }
}

// An open join flow is put off before the host is asked: a preview left open would bring the step
// back to INVITED if creating ends without a family.
void FamilyStepSharedViewModel::createFamily() {
  track("create_family");
  if (presentsFlow(join_->uiState().value())) join_->notNow();
  hosts_->createFamily();
}

void FamilyStepSharedViewModel::dismissInviteProblem() { join_->close(); }

void FamilyStepSharedViewModel::joinInvite() {
  track("join_invite");
  join_->join();
}

void FamilyStepSharedViewModel::keepFamily() { join_->notNow(); }

void FamilyStepSharedViewModel::pasteInvite(const std::string& url) {
  track("paste_invite");
  join_->receive(url);
}

// Members are read only if the family is already known. One that this host read discovers is
// handled by the follower of the family id.
void FamilyStepSharedViewModel::refresh() {
  hosts_->refreshInBackground(false);
  invitations_->refresh();
  if (familyExists() && members_) members_->refresh();
}

void FamilyStepSharedViewModel::reset() {}

void FamilyStepSharedViewModel::retrySetup() {
  track("retry_setup");
  setup_->retry();
}

void FamilyStepSharedViewModel::setAcknowledged(bool value) { join_->setAcknowledged(value); }

void FamilyStepSharedViewModel::startInvite() { invitations_->startInvite(); }

}  // namespace vorla::sharedviewmodel
