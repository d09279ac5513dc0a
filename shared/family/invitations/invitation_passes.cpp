// The refresh passes: requests folded into few passes, one runner at a time, each pass showing
// the account's rows under the state mutex and completing accepted invitations outside it.
#include "platform/async/operators.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"

namespace vorla::family {

namespace {

using Counts = platform::OrderedMap<std::string, std::int64_t>;

// Replaces the cell's value by change(value) with a compare-and-set loop.
template <class T, class F>
void updateCell(platform::SharedCell<const T>& cell, F&& change) {
  // change may run several times when other threads write in between, so it must work only from
  // the value it is given. The loop does not load again: it relies on a failed compareExchange
  // putting the current value into seen.
  std::shared_ptr<const T> seen = cell.load();
  while (true) {
    auto next = std::make_shared<const T>(change(*seen));
    if (cell.compareExchange(seen, std::move(next))) return;
  }
}

// The same map with the key set to the value (its place kept), or without the key.
Counts withCount(const Counts& counts, const std::string& key, std::optional<std::int64_t> value) {
  Counts next;
  for (const auto& [k, v] : counts) {
    if (k != key) {
      next.put(k, v);
    } else if (value) {
      next.put(k, *value);
    }
  }
  // A new key is added after the others: {a: 1} with b set to 1 gives {a: 1, b: 1}. With no value
  // the loop above has already left the key out, which is how coveredPass takes back a first mark.
  if (value && !counts.contains(key)) next.put(key, *value);
  return next;
}

}  // namespace

InvitationsState FamilyInvitationRepo::clearedState(const std::optional<std::string>& accountId) const {
  InvitationsState state;
  state.accountId = accountId;
  return state;
}

void FamilyInvitationRepo::followRefreshes(account::IAccountRefresh& refresh) {
  using space::AuthorityEventKind;
  account::FollowOptions options;
  options.kinds = {AuthorityEventKind::INVITATIONS, AuthorityEventKind::MEMBERSHIP};
  refresh.follow(options, [this](const std::string& accountId, const account::RefreshCause&) { this->refresh(accountId); });
}

std::shared_ptr<platform::Job> FamilyInvitationRepo::followFamily(const platform::Scope& scope) {
  auto memberships = membership(familyRepo_->state().asFlow());
  return scope.launch([this, memberships = std::move(memberships)] {
    // The first membership seen for an account is only a baseline. Values a, a, b, b lead to
    // familyChanged for the second a and the second b, not at the switch from a to b.
    std::optional<FamilyMembership> previous;
    platform::collect(memberships, [this, &previous](const FamilyMembership& value) {
      if (previous && previous->accountId == value.accountId) {
        try {
          familyChanged(value);
        } catch (...) {
          // An ordinary failure is dropped so that collecting goes on and previous still advances;
          // anything else ends the job.
          if (!platform::isOrdinaryFailure(std::current_exception())) throw;
        }
      }
      previous = value;
    });
  });
}

void FamilyInvitationRepo::familyChanged(const FamilyMembership& membership) {
  // Someone in a family that is not held gets a full refresh. In the other cases there are no rows
  // to show, so the state is cleared here without a pass.
  if (membership.familyId && !membership.held) {
    refresh(membership.accountId);
    return;
  }
  withStateLock([&](std::optional<Seen>& seen) {
    const InvitationsState current = state_.value();
    // Checked under the lock, because a pass may have switched the account meanwhile. Another
    // account's state is left alone, and a state that is not visible needs no clearing.
    if (current.accountId != std::optional<std::string>(membership.accountId) || !current.visible) return;
    seen.reset();
    publish(clearedState(membership.accountId));
  });
}

void FamilyInvitationRepo::refresh(const std::string& accountId) {
  // The account leaves the forgotten set before its count is raised; nextRequested would otherwise
  // skip the new request.
  updateCell(forgotten_, [&](const std::set<std::string>& set) {
    std::set<std::string> next = set;
    next.erase(accountId);
    return next;
  });
  // The count must be raised before the try for the pass lock. A caller that finds the lock taken
  // returns at once and relies on the holder seeing the new count, in its loop or in its check
  // after unlocking.
  updateCell(requested_, [&](const Counts& counts) {
    const std::int64_t* count = counts.find(accountId);
    return withCount(counts, accountId, count ? *count + 1 : 1);
  });
  runRequestedPasses();
}

void FamilyInvitationRepo::runRequestedPasses() {
  if (!passMutex_.tryLock()) return;
  while (true) {
    try {
      while (std::optional<std::pair<std::string, std::int64_t>> next = nextRequested()) {
        coveredPass(next->first, next->second);
      }
    } catch (...) {
      passMutex_.unlock();
      throw;
    }
    passMutex_.unlock();
    // A request may have come while the lock was held and its caller returned at once.
    if (!nextRequested() || !passMutex_.tryLock()) return;
  }
}

// Finds the first account whose requested count differs from its covered count. Several requests
// fold into one pass: requested 5 against covered 2 gives one pass with count 5, not three. A
// forgotten account is skipped, but its counts stay, so a later refresh still makes them differ.
std::optional<std::pair<std::string, std::int64_t>> FamilyInvitationRepo::nextRequested() const {
  const std::shared_ptr<const Counts> requested = requested_.load();
  const std::shared_ptr<const Counts> covered = covered_.load();
  const std::shared_ptr<const std::set<std::string>> forgotten = forgotten_.load();
  for (const auto& [accountId, count] : *requested) {
    if (forgotten->count(accountId) != 0) continue;
    const std::int64_t* done = covered->find(accountId);
    if (done == nullptr || *done != count) return std::pair{accountId, count};
  }
  return std::nullopt;
}

// The count is marked as covered before the pass starts, so a refresh that arrives during it is
// not lost: with 4 covered, a new request makes 5, the two differ and another pass follows.
// Marking afterwards with the newest count would hide that request.
void FamilyInvitationRepo::coveredPass(const std::string& accountId, std::int64_t count) {
  std::optional<std::int64_t> before;
  updateCell(covered_, [&](const Counts& counts) {
    const std::int64_t* was = counts.find(accountId);
    before = was ? std::optional(*was) : std::nullopt;
    return withCount(counts, accountId, count);
  });
  try {
    pass(accountId);
  } catch (const platform::CancellationError&) {
    // A cancelled pass did not serve its request, so the earlier mark returns, or the key goes
    // when there was none, and the request is open again. After other failures the mark stays.
    updateCell(covered_, [&](const Counts& counts) { return withCount(counts, accountId, before); });
    throw;
  }
}

void FamilyInvitationRepo::pass(const std::string& accountId) {
  try {
    std::optional<Completion> completion;
    stateMutex_.withLock([&] { completion = show(accountId); });
    if (!completion) return;
    const Completed completed =
        completion_.completeListed(accountId, *completion->personal, completion->listed, completion->accepted);
    applyCompletion(accountId, completion->familyId, completed);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    // The pass ends; what was published stays, and the next refresh tries again.
  }
}

// Must run with stateMutex_ held, as it changes seen_ and publishes. It returns a Completion only
// when there is work left for pass to do after the lock is released.
std::optional<FamilyInvitationRepo::Completion> FamilyInvitationRepo::show(const std::string& accountId) {
  // On a change of account the stored state is put up first, so the former account's rows do not
  // stay on show during the reads below.
  if (state_.value().accountId != std::optional<std::string>(accountId)) restore(accountId);
  const InviteAvailability available = availability(accountId);
  if (available == InviteAvailability::NOT_IN_FAMILY || available == InviteAvailability::HELD) {
    seen_.reset();
    publish(clearedState(accountId));
    return std::nullopt;
  }
  const bool canInvite = available == InviteAvailability::AVAILABLE;
  const bool paused = available == InviteAvailability::PAUSED;
  const std::optional<std::string> family = familyId(accountId);
  // Without a family id nothing can be listed, so a visible state without rows is published,
  // carrying just the two availability flags.
  if (!family) {
    seen_.reset();
    InvitationsState state = clearedState(accountId);
    state.visible = true;
    state.canInvite = canInvite;
    state.paused = paused;
    publish(state);
    return std::nullopt;
  }
  // Shared because it outlives this call: withRecords uses it here, and the returned Completion
  // carries it to completeListed. The lambda copies accountId for the same reason.
  auto personal = std::make_shared<PersonalSpaceOnce>([this, accountId] {
    return std::optional<std::string>(personalSpace(accountId));
  });
  std::vector<ListedInvitation> listings = listed(accountId, *family);
  RowsRead read = withRecords(accountId, *family, listings, *personal, canInvite);
  seen_ = Seen{accountId, *family, canInvite, paused, read.rows};
  publishSeen();
  // Completing is for an account that may invite now, and only when at least one listing is
  // "accepted"; a paused account gets its rows but no completion.
  if (!canInvite) return std::nullopt;
  const bool anyAccepted = std::any_of(listings.begin(), listings.end(),
                                       [](const ListedInvitation& listing) { return listing.state == "accepted"; });
  if (!anyAccepted) return std::nullopt;
  return Completion{*family, std::move(listings), std::move(read.accepted), std::move(personal)};
}

// Fills the state for a newly shown account. The stored state is used only when the account has a
// shown family and a state was saved for that pair; otherwise, and after an ordinary failure, the
// state is the cleared one. seen_ is emptied first, since its rows belong to the previous account.
void FamilyInvitationRepo::restore(const std::string& accountId) {
  seen_.reset();
  try {
    if (std::optional<std::string> family = familyRepo_->shownFamily(accountId)) {
      if (std::optional<InvitationsState> stored = stateStore_.read(accountId, *family)) {
        state_.set(*stored);
        return;
      }
    }
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
  state_.set(clearedState(accountId));
}

// Completes accepted invitations at once and returns how many, 0 without a family. Unlike refresh
// it waits for the pass lock, and unlike pass it hands failures to the caller.
std::int32_t FamilyInvitationRepo::complete(const std::string& accountId) {
  std::int32_t count = 0;
  passMutex_.lock();
  try {
    if (const std::optional<std::string> family = familyId(accountId)) {
      PersonalSpaceOnce personal([this, accountId] { return std::optional<std::string>(personalSpace(accountId)); });
      const std::vector<ListedInvitation> listings = listed(accountId, *family);
      const Completed completed = completion_.completeListed(accountId, personal, listings, {});
      applyCompletion(accountId, *family, completed);
      count = completed.count;
    }
  } catch (...) {
    passMutex_.unlock();
    throw;
  }
  passMutex_.unlock();
  // Refreshes that came while this call held the pass lock returned without running, so they are
  // served now. This must follow the unlock, because the runner only tries the lock.
  runRequestedPasses();
  return count;
}

void FamilyInvitationRepo::applyCompletion(const std::string& accountId, const std::string& familyId,
                                           const Completed& completed) {
  if (completed.summaries.empty()) return;
  // Works on the rows edit supplies, not on those the pass read before completing. Only the
  // summary of a row already there is replaced; a summary whose id has no row adds none.
  edit(accountId, familyId, [&](const SeenRows& rows) {
    SeenRows next;
    for (const auto& [id, row] : rows) {
      auto refreshed = completed.summaries.find(id);
      next.put(id, refreshed == completed.summaries.end() ? row : SeenRow{row.listed, refreshed->second});
    }
    return next;
  });
}

void FamilyInvitationRepo::forget(const std::string& accountId) {
  // Marked before waiting for the state lock, so that requests still queued for this account are
  // already skipped by nextRequested.
  updateCell(forgotten_, [&](const std::set<std::string>& set) {
    std::set<std::string> next = set;
    next.insert(accountId);
    return next;
  });
  stateMutex_.withLock([&] {
    // Both checks compare the account, so forgetting one account leaves another that is on show
    // untouched. The stored data below is removed in either case.
    if (seen_ && seen_->accountId == accountId) seen_.reset();
    if (state_.value().accountId == std::optional<std::string>(accountId)) state_.set(clearedState(std::nullopt));
    recordStore_->forget(accountId);
    join_.forgetAccepted(accountId);
    storage_->deleteItem(std::string(InvitationsStateStore::KEY_PREFIX) + accountId);
  });
}

}  // namespace vorla::family
