/*
 * Takes an invitation link from receipt through its preview and the join to the moment the account
 * is in the family. receive() parses the link, holds it in the inbox and starts a preview; join()
 * accepts what was previewed, ending the user's own family first if needed; check() then reads how
 * the join stands and tells landing_. Each received link gets a new generation_ number, and work
 * begun for an older number publishes nothing. Repository calls run in tasks of the owned scope,
 * while state_ carries the result to the screens.
 */
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"

#include "platform/async/scope.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/ordinary_failure.hpp"

namespace vorla::sharedviewmodel {

using family::InvitationFailure;
using namespace join_state;

// Held, Waiting and Joined do not count, so close() leaves those states as they are.
bool presentsFlow(const JoinUiState& state) {
  return std::holds_alternative<Checking>(state) || std::holds_alternative<Preview>(state) ||
         std::holds_alternative<Unavailable>(state) || std::holds_alternative<AlreadyMember>(state);
}

JoinInvitationSharedViewModel::JoinInvitationSharedViewModel(Collaborators k)
    : invitations_(std::move(k.invitations)),
      inbox_(std::move(k.inbox)),
      accountReady_(std::move(k.accountReady)),
      landing_(std::move(k.landing)),
      hostConsent_(std::move(k.hostConsent)),
      members_(std::move(k.members)),
      readAccountAgain_(std::move(k.readAccountAgain)),
      tasks_(k.scope) {
  // The fresh-join window is measured on the clock of the scope's job when it has one, so it runs
  // on the same time as the tasks.
  clock_ = tasks_.scope().job()->context().clock;
  if (!clock_) clock_ = platform::systemTimerClock();
}

JoinInvitationSharedViewModel::~JoinInvitationSharedViewModel() { tasks_.close(); }

std::shared_ptr<platform::Job> JoinInvitationSharedViewModel::launchLogged(const char* what, std::function<void()> body,
                                                                           platform::Start start) {
  return tasks_.scope().launch(
      [what, body = std::move(body)] {
        try {
          body();
        } catch (...) {
          // isOrdinary() takes no argument and judges the exception being handled, so it belongs
          // inside a catch block. What it rejects is passed on to the job; the rest ends here with
          // only its type name logged.
          if (!isOrdinary()) throw;
          lumar::logWarning(TAG, std::string(what) + " failed: " + platform::shortTypeName(std::current_exception()));
        }
      },
      start);
}

void JoinInvitationSharedViewModel::receive(const std::string& url) {
  // A link copied from a mail or a message often brings the line break or spaces around it;
  // no link holds whitespace, so none around it makes it another link.
  std::optional<family::InvitationLink> link = family::InvitationLinks::parse(platform::trim(url));
  if (!link) {
    state_.set(Unavailable{JoinUnavailable::INVALID_LINK});
    return;
  }
  // From here on tasks of earlier links are outdated: one started with gen 3 finds generation_ at
  // 4 and stops.
  const std::int32_t gen = ++generation_;
  if (auto old = previewJob_.exchange(nullptr)) old->cancel();
  // The old preview may still be on screen; without its pending join, join() does nothing for it.
  pendingJoin_.store(nullptr);
  launchLogged("receive", [this, gen, link = std::move(*link)] {
    publishLock_.withLock([&] {
      // Tasks of two quick links may get the lock in either order; the older one must not replace
      // the newer link in the inbox.
      if (generation_.load() != gen) return;
      inbox_->hold(link);
      // Records which link the inbox holds; start() compares it with generation_.
      heldGeneration_ = gen;
      // receive() raises generation_ without taking the lock, so a newer link can have arrived
      // during hold().
      if (generation_.load() == gen) launchPreview(gen, link);
    });
  });
}

// Both callers hold publishLock_. The job is lazy so that previewJob_ already names it when it
// begins to run.
void JoinInvitationSharedViewModel::launchPreview(std::int32_t gen, const family::InvitationLink& link) {
  auto job = launchLogged("preview", [this, gen, link] { runPreview(gen, link); }, platform::Start::Lazy);
  if (auto old = previewJob_.exchange(job)) old->cancel();
  job->start();
}

void JoinInvitationSharedViewModel::runPreview(std::int32_t gen, const family::InvitationLink& link) {
  std::optional<std::string> account = accountReady_.value();
  if (!account) {
    publish(gen, [&] { state_.set(Held{}); });
    // The wait for an account happens outside publishLock_, so a new link can be received and held
    // meanwhile.
    account = accountReady_.waitUntil([](const std::optional<std::string>& id) { return id.has_value(); });
  }
  publish(gen, [&] { state_.set(Checking{}); });
  std::optional<Offer> offer;
  std::exception_ptr failure;
  try {
    offer = previewToJoin(*account, link);
  } catch (...) {
    if (!isOrdinary()) throw;
    failure = std::current_exception();
  }
  publish(gen, [&] {
    if (failure) {
      // The link is dropped so that start() does not preview it again.
      inbox_->drop();
      state_.set(Unavailable{reasonFor(failure)});
    } else if (offer) {
      // Stored before the Preview state is set, so a join() that sees the preview also finds what
      // to accept.
      pendingJoin_.store(std::make_shared<const PendingJoin>(PendingJoin{link, offer->preview}));
      state_.set(Preview{offer->preview.inviterName, false, std::nullopt, offer->endsFamily, false});
    } else {
      // No offer and no failure means that the invitation leads to the family the user is already
      // in.
      inbox_->drop();
      state_.set(AlreadyMember{});
    }
  });
}

void JoinInvitationSharedViewModel::publish(std::int32_t gen, const std::function<void()>& block) {
  publishLock_.withLock([&] {
    if (generation_.load() == gen) block();
  });
}

void JoinInvitationSharedViewModel::start() {
  launchLogged("start", [this] {
    publishLock_.withLock([&] {
      // Nothing to do while a preview runs or when one is already shown and can be joined.
      if (auto running = previewJob_.load(); running && running->isActive()) return;
      if (std::holds_alternative<Preview>(state_.value()) && pendingJoin_.load()) return;
      const std::int32_t read = generation_.load();
      // A mismatch means a newer link is received but not yet in the inbox; its own task will
      // start the preview.
      if (read != heldGeneration_) return;
      if (std::optional<family::InvitationLink> link = inbox_->held()) launchPreview(read, *link);
    });
  });
}

std::optional<JoinInvitationSharedViewModel::Offer> JoinInvitationSharedViewModel::previewToJoin(
    const std::string& accountId, const family::InvitationLink& link) {
  const std::optional<std::string> familyId = invitations_->memberFamily(accountId);
  // Without a family there is nothing to compare or end, and a failed preview goes straight to the
  // caller.
  if (!familyId) return Offer{invitations_->preview(accountId, link), false};
  std::optional<family::InvitationPreview> preview;
  std::exception_ptr failure;
  try {
    preview = invitations_->preview(accountId, link);
  } catch (...) {
    if (!isOrdinary()) throw;
    failure = std::current_exception();
  }
  // An invitation to the own family shows as such, even when the service refuses the preview.
  if (leadsTo(accountId, *familyId, link, preview)) return std::nullopt;
  if (failure) std::rethrow_exception(failure);
  // The preview is present here: had the call failed, the stored failure would have been rethrown
  // above.
  return offerToJoinInstead(accountId, *preview);
}

bool JoinInvitationSharedViewModel::leadsTo(const std::string& accountId, const std::string& familyId,
                                            const family::InvitationLink& link,
                                            const std::optional<family::InvitationPreview>& preview) {
  if (preview) return preview->familyId == familyId;
  try {
    // Without a preview the family is asked whether the invitation is its own. An ordinary failure
    // counts as no, so the user sees the reason the preview failed.
    return invitations_->isFamilyInvitation(accountId, familyId, link.invitationId());
  } catch (...) {
    if (!isOrdinary()) throw;
    return false;
  }
}

JoinInvitationSharedViewModel::Offer JoinInvitationSharedViewModel::offerToJoinInstead(
    const std::string& accountId, const family::InvitationPreview& preview) {
  // Three answers: unknown asks for the account to be verified, false refuses because others are
  // in the family, and true offers the join at the price of ending the family.
  const std::optional<bool> only = alone(accountId);
  if (!only) throw family::InvitationException(InvitationFailure::ACCOUNT_UNVERIFIED);
  if (!*only) throw family::InvitationException(InvitationFailure::ALREADY_IN_FAMILY);
  return Offer{preview, true};
}

std::optional<bool> JoinInvitationSharedViewModel::alone(const std::string& accountId) {
  // Without a members repository nobody can end the family, so the answer is the one that refuses
  // the join.
  if (!members_) return false;
  try {
    return members_->members(accountId).alone();
  } catch (...) {
    if (!isOrdinary()) throw;
    return std::nullopt;
  }
}

void JoinInvitationSharedViewModel::setAcknowledged(bool value) {
  state_.update([&](JoinUiState state) {
    // Locked while joining, because join() later compares the whole state with the one it set, and
    // a changed tick would make that comparison fail.
    if (auto* preview = std::get_if<Preview>(&state); preview && preview->endsFamily && !preview->joining) {
      preview->acknowledged = value;
    }
    return state;
  });
}

void JoinInvitationSharedViewModel::join() {
  const JoinUiState current = state_.value();
  const auto* asked = std::get_if<Preview>(&current);
  if (!asked) return;
  const std::shared_ptr<const PendingJoin> pending = pendingJoin_.load();
  if (!pending) return;
  const std::optional<std::string> account = accountReady_.value();
  if (!account) return;
  // Stops a second press while the first join runs, and a join that would end the family without
  // the user's acknowledgement.
  if (asked->joining || (asked->endsFamily && !asked->acknowledged)) return;
  Preview joiningState = *asked;
  joiningState.joining = true;
  joiningState.error.reset();
  state_.set(joiningState);
  // The window opens before the task starts, so a join completed by the first check counts as
  // fresh.
  startFreshJoin();
  launchLogged("join", [this, asked = *asked, accountId = *account, pending, joiningState] {
    const JoinUiState result = attemptJoin(asked, accountId, pending->link, pending->preview);
    // The result shows only if the joining state is still there; after close() has hidden it, a
    // failure stays unseen.
    const bool moved = state_.compareAndSet(JoinUiState{joiningState}, result);
    if (!std::holds_alternative<Waiting>(result)) return;
    // Another check may have set Waiting already, in which case the work goes on; after Hidden or
    // Joined it ends here.
    if (!moved && !std::holds_alternative<Waiting>(state_.value())) return;
    check();
    const JoinUiState now = state_.value();
    // check() may have moved on to Joined and told landing_ so itself; accepted() is for a join
    // that still waits.
    if (const auto* waiting = std::get_if<Waiting>(&now)) landing_->accepted(waiting->inviterName);
  });
}

JoinUiState JoinInvitationSharedViewModel::attemptJoin(const Preview& asked, const std::string& accountId,
                                                       const family::InvitationLink& link,
                                                       const family::InvitationPreview& preview) {
  bool familyEnded = false;
  try {
    if (asked.endsFamily) {
      endFamily(accountId);
      // Set only once endFamily has returned, so the handler below can tell a family that is gone
      // from one that still exists.
      familyEnded = true;
    }
    invitations_->accept(accountId, link, preview);
    inbox_->drop();
    recordHostConsent(accountId, preview.familyId);
    // Counts as hosted until check() reads the actual value.
    return Waiting{preview.inviterName, false, true};
  } catch (...) {
    if (!isOrdinary()) throw;
    return failedJoinState(asked, reasonFor(std::current_exception()), familyEnded);
  }
}

void JoinInvitationSharedViewModel::endFamily(const std::string& accountId) {
  if (!members_) throw FamilyNotEndedException();
  try {
    members_->end(accountId);
  } catch (const family::MemberRemovalRefusedException& refused) {
    // Others still in the family make this the same refusal as in the preview; any other failure
    // becomes FamilyNotEndedException, after which the join can be tried again.
    if (refused.refusal() == family::MemberRemovalRefusal::OTHERS_REMAIN) {
      throw family::InvitationException(InvitationFailure::ALREADY_IN_FAMILY);
    }
    throw FamilyNotEndedException(std::current_exception());
  } catch (...) {
    if (!isOrdinary()) throw;
    throw FamilyNotEndedException(std::current_exception());
  }
  // The family has ended by now. An ordinary failure to read the account again is ignored, since
  // throwing it would report the family as not ended.
  try {
    readAccountAgain_();
  } catch (...) {
    if (!isOrdinary()) throw;
  }
}

void JoinInvitationSharedViewModel::recordHostConsent(const std::string& accountId, const std::string& familyId) {
  if (!hostConsent_) return;
  try {
    hostConsent_->record(accountId, familyId);
  } catch (...) {
    // The invitation is already accepted, so an ordinary failure to record the consent must not
    // turn the join into a failed one.
    if (!isOrdinary()) throw;
  }
}

void JoinInvitationSharedViewModel::check() {
  const std::optional<std::string> account = accountReady_.value();
  if (!account) return;
  std::optional<family::InvitationWait> wait;
  try {
    wait = invitations_->waiting(*account);
  } catch (...) {
    if (!isOrdinary()) throw;
    // A failed read leaves the state as it was; a later check can still find the answer.
    return;
  }
  if (!wait) return;
  const JoinUiState current = state_.value();
  const bool visible = !std::holds_alternative<Hidden>(current) && !std::holds_alternative<Held>(current);
  if (const auto* joined = std::get_if<family::invitation_wait::Joined>(&*wait)) {
    // Of two checks that find the join completed at the same time, only the one that moved the
    // state to Joined tells landing_.
    const JoinUiState previous = state_.getAndUpdate([&](const JoinUiState&) { return Joined{joined->inviterName}; });
    if (std::holds_alternative<Joined>(previous)) return;
    landing_->joined(joined->inviterName, freshJoin());
  } else if (std::holds_alternative<family::invitation_wait::Unavailable>(*wait)) {
    // With nothing on screen the bad news is not brought up, whereas Waiting and Joined are set
    // even from Hidden.
    if (visible) state_.set(Unavailable{JoinUnavailable::NO_LONGER_AVAILABLE});
  } else if (const auto* waiting = std::get_if<family::invitation_wait::Waiting>(&*wait)) {
    state_.set(Waiting{waiting->inviterName, false, waiting->hosted});
  }
}

void JoinInvitationSharedViewModel::checkAgain() {
  const JoinUiState current = state_.value();
  const auto* waiting = std::get_if<Waiting>(&current);
  if (!waiting || waiting->checking) return;
  Waiting next = *waiting;
  next.checking = true;
  // Two presses start one check: the second finds checking set or loses this comparison.
  if (!state_.compareAndSet(current, next)) return;
  launchLogged("check again", [this] {
    // Clears the flag however check() ends, by return or exception, and leaves any state other
    // than Waiting alone.
    struct ClearChecking {
      platform::MutableStateStream<JoinUiState>& state;
      ~ClearChecking() {
        state.update([](JoinUiState s) {
          if (auto* w = std::get_if<Waiting>(&s); w && w->checking) w->checking = false;
          return s;
        });
      }
    } clear{state_};
    check();
  });
}

void JoinInvitationSharedViewModel::onForeground() {
  launchLogged("check", [this] { check(); });
}

void JoinInvitationSharedViewModel::close() {
  // The inbox keeps its link, so start() can bring the invitation up again; notNow() drops it.
  if (presentsFlow(state_.value())) state_.set(Hidden{});
}

void JoinInvitationSharedViewModel::notNow() {
  launchLogged("not now", [this] { inbox_->drop(); });
  state_.set(Hidden{});
}

void JoinInvitationSharedViewModel::startFreshJoin() {
  freshUntil_.store((clock_->now() + FRESH_JOIN).count());
}

bool JoinInvitationSharedViewModel::freshJoin() const {
  const std::int64_t until = freshUntil_.load();
  // Zero means that no join was begun. The end is exclusive: at exactly the stored time the join
  // is no longer fresh.
  return until != 0 && clock_->now().count() < until;
}

JoinUnavailable JoinInvitationSharedViewModel::reasonFor(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FamilyNotEndedException&) {
    return JoinUnavailable::FAMILY_NOT_ENDED;
  } catch (const family::InvitationException& e) {
    switch (e.failure()) {
      case InvitationFailure::INVALID_LINK:
        return JoinUnavailable::INVALID_LINK;
      case InvitationFailure::ALREADY_IN_FAMILY:
        return JoinUnavailable::ALREADY_IN_FAMILY;
      case InvitationFailure::ACCOUNT_UNVERIFIED:
        return JoinUnavailable::ACCOUNT_UNVERIFIED;
      // The remaining invitation failures share one general reason.
      default:
        return JoinUnavailable::UNAVAILABLE;
    }
  } catch (...) {
    return JoinUnavailable::UNAVAILABLE;
  }
}

JoinUiState JoinInvitationSharedViewModel::failedJoinState(const Preview& asked, JoinUnavailable reason,
                                                           bool familyEnded) {
  // endsFamily is false in this preview, so a retry goes straight to accepting, with no
  // acknowledgement and no second attempt to end the family. The pending join is still stored for
  // it.
  if (familyEnded) return Preview{asked.inviterName, false, JoinUnavailable::FAMILY_ENDED_NOT_JOINED, false, false};
  if (reason == JoinUnavailable::ACCOUNT_UNVERIFIED || reason == JoinUnavailable::FAMILY_NOT_ENDED) {
    // The preview stays with its reason and the user's tick, so join() can be pressed again; other
    // reasons close the offer.
    return Preview{asked.inviterName, false, reason, asked.endsFamily, asked.acknowledged};
  }
  return Unavailable{reason};
}

}  // namespace vorla::sharedviewmodel
