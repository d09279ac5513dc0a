/*
 * Keeps the published family state in step with the access status the server gives. A read runs
 * under statusLock_: readStatus calls the server, switches to the account, merges the reply by
 * compare-and-set, drops the cached names of a former family and persists. current reuses the
 * result until invalidate, another account or a new access-state object makes it stale, while
 * status and refresh read each time. Refresh followers and the access-state feed drive the same
 * paths from outside.
 */
#include "shared/family/family_repo.hpp"

#include <type_traits>
#include <variant>

#include "platform/core/errors.hpp"
#include "shared/family/lists/list_flows.hpp"

namespace vorla::family {

namespace {

// The list flows need both the lists and the box; with either one absent the operations are still
// built, with an empty optional in their place.
std::shared_ptr<FamilyAccessOperations> accessOperations(const std::shared_ptr<IFamilySetupBackend>& backend,
                                                         const std::shared_ptr<RecipientListRepo>& lists,
                                                         const std::shared_ptr<IFamilyDeviceAccess>& devices,
                                                         const std::shared_ptr<encryption::ICryptoBox>& crypto) {
  std::optional<ListFlows> flows;
  if (lists && crypto) flows.emplace(lists, crypto);
  return std::make_shared<FamilyAccessOperations>(backend, devices, std::move(flows), lists);
}

std::shared_ptr<FamilyMemberOperations> makeMemberOperations(const std::shared_ptr<IFamilySetupBackend>& backend,
                                                         const std::shared_ptr<RecipientListRepo>& lists,
                                                         const std::shared_ptr<IFamilyDeviceAccess>& devices,
                                                         const std::shared_ptr<encryption::ICryptoBox>& crypto) {
  // Null is a valid result: memberOperations() throws once a member operation is asked for.
  if (!devices) return nullptr;
  // The member operations sign list changes: they cannot work without the lists and the box.
  if (!crypto || !lists) throw platform::IllegalStateError("Required value was null.");
  return std::make_shared<FamilyMemberOperations>(backend, devices, ListFlows(lists, crypto), lists,
                                                  MembershipClears::over(backend));
}

// The read status merged into the state C it is applied to.
FamilyState merged(const FamilyState& c, const FamilyAccessStatus& s) {
  FamilyState next = c;
  next.familyId = s.familyId;
  next.held = s.held;
  next.request = s.request;
  next.statusRead = true;
  if (c.members.familyId != s.familyId) next.members = FamilyMembers::NONE;
  // With family A shown, a read naming B clears names and requests; a read naming A with held set
  // keeps the names and clears the requests. A read without a family never counts as the same one.
  const bool sameFamily = s.familyId.has_value() && s.familyId == c.shownFamily();
  if (!sameFamily) next.names.clear();
  if (!sameFamily || s.held) next.pendingRequests.clear();
  return next;
}

}  // namespace

void readAfterChange(IFamilyRepo& repo, const std::string& accountId) {
  try {
    repo.refresh(accountId);
  } catch (...) {
    // Cancellation goes on to the caller; another failure ends here, since the change itself is
    // already made.
    platform::rethrowIfCancelled();
    repo.invalidate(accountId);
  }
}

// Both sets of operations are built before the delegated constructor runs, so devices without
// crypto or lists throws before any task is launched.
FamilyRepo::FamilyRepo(Collaborators k)
    : FamilyRepo(k, accessOperations(k.backend, k.lists, k.devices, k.crypto),
                 makeMemberOperations(k.backend, k.lists, k.devices, k.crypto)) {}

FamilyRepo::FamilyRepo(const Collaborators& k, std::shared_ptr<FamilyAccessOperations> access,
                       std::shared_ptr<FamilyMemberOperations> members)
    : backend_(k.backend),
      lists_(k.lists),
      storage_(k.storage),
      accessStates_(k.accessStates),
      scope_(platform::Scope::child(k.scope.job())),
      access_(std::move(access)),
      memberOps_(std::move(members)),
      statusReads_(FamilyStatusReads::over(backend_)) {
  if (!access_) throw platform::IllegalStateError("Required value was null.");
  if (accessStates_) {
    // Launched last, when every field the task can reach through this exists. Access states other
    // than SpaceReady leave the published account as it is.
    scope_.launch([this] {
      accessStates_->asFlow().collect([this](const AccessStatePtr& value) {
        if (!value) return;
        if (const auto* ready = std::get_if<model::account_access::SpaceReady>(value.get())) switchTo(ready->accountId);
      });
    });
  }
}

FamilyRepo::~FamilyRepo() {
  scope_.cancel("Family repository closed");
  // Tasks use this and its fields, so they must have ended before the fields are destroyed;
  // cancelling alone does not wait for that.
  scope_.job()->join();
}

std::optional<FamilyState> FamilyRepo::fresh(const std::string& accountId) const {
  FamilyState published = state_.value();
  if (published.accountId != accountId || !published.statusRead) return std::nullopt;
  if (!accessStates_) return published;
  // Identity, not equality: any new access-state object since the read began makes it stale.
  if (accessAtRead_.load() != accessStates_->value()) return std::nullopt;
  return published;
}

// The transform runs again whenever another writer gets in first, so it must build its result from
// its argument alone, and anything it writes outside must be overwritten on each attempt. The
// account is checked anew each time, because a switch may be what made the exchange fail.
std::optional<FamilyState> FamilyRepo::updateFor(const std::string& accountId, const Transform& transform) {
  for (;;) {
    FamilyState current = state_.value();
    if (current.accountId != accountId) return std::nullopt;
    FamilyState next = transform(current);
    if (state_.compareAndSet(current, next)) return next;
  }
}

FamilyState FamilyRepo::current(const std::string& accountId) {
  if (std::optional<FamilyState> cached = fresh(accountId)) return *cached;
  return statusLock_.withLock([&] {
    // Checked again under the lock: a caller that waited here can use the read that has just
    // finished instead of making its own.
    if (std::optional<FamilyState> cached = fresh(accountId)) return *cached;
    return readStatus(accountId);
  });
}

FamilyAccessStatus FamilyRepo::status(const std::string& accountId) {
  return statusLock_.withLock([&] { return readStatus(accountId).access(); });
}

void FamilyRepo::refresh(const std::string& accountId) {
  statusLock_.withLock([&] { readStatus(accountId); });
}

FamilyState FamilyRepo::readStatus(const std::string& accountId) {
  // Taken before the call: if the access state changes while the server answers, the older pointer
  // is stored and fresh() refuses the result. Taken afterwards, an outdated reply would pass as
  // fresh.
  const AccessStatePtr accessNow = accessStates_ ? accessStates_->value() : nullptr;
  const FamilyAccessStatus read = statusReads_.access(accountId);
  // Must precede updateFor, which changes nothing while another account is published.
  switchTo(accountId);
  accessAtRead_.store(accessNow);
  FamilyState previous;
  std::optional<FamilyState> result = updateFor(accountId, [&](const FamilyState& c) {
    previous = c;
    return merged(c, read);
  });
  if (!result) {
    // Another switch came in between: the read is returned, not published.
    previous = FamilyState{};
    // A lost attempt may have filled previous, hence its reset. With no earlier family,
    // familyChanged can drop cached names but launches no member refresh for an account that is no
    // longer published.
    result.emplace();
    result->accountId = accountId;
    result->familyId = read.familyId;
    result->held = read.held;
    result->request = read.request;
    result->statusRead = true;
  }
  if (previous.shownFamily() != result->familyId) familyChanged(accountId, previous.shownFamily(), result->familyId);
  persist();
  return *result;
}

void FamilyRepo::familyChanged(const std::string& accountId, const std::optional<std::string>& previous,
                               const std::optional<std::string>& next) {
  namesLock_.withLock([&] {
    if (cachedNames_ && (!next || cachedNames_->familyId != *next)) cachedNames_.reset();
  });
  // Only a move from one family to another reloads the members here, in a task of its own, so the
  // status read holding statusLock_ does not wait for the list.
  if (previous && next) scope_.launch([this, accountId] { refreshMembers(accountId); });
}

std::optional<std::string> FamilyRepo::shownFamily(const std::string& accountId) {
  switchTo(accountId);
  const FamilyState published = state_.value();
  if (published.accountId == accountId) {
    // After a status read the answer is final, even when it is no family. Before one, the restored
    // state is tried first and the locally stored list last.
    if (published.statusRead) return published.familyId;
    if (std::optional<std::string> shown = published.shownFamily()) return shown;
  }
  return storedFamily(accountId);
}

void FamilyRepo::invalidate(const std::string& accountId) {
  // Only the flag changes, so the last known family stays visible until the next read replaces it.
  updateFor(accountId, [](const FamilyState& s) {
    FamilyState next = s;
    next.statusRead = false;
    return next;
  });
}

void FamilyRepo::changingAccess(const std::string& accountId, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    // Cancellation included: the server may have taken the change.
    invalidate(accountId);
    throw;
  }
  try {
    refresh(accountId);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    invalidate(accountId);
  }
}

void FamilyRepo::requestsChanged(const std::string& accountId) {
  // Requests are reloaded only for the account that loaded them last, and only while it has a
  // family and is not held.
  const std::shared_ptr<const std::string> marker = pendingMarker_.load();
  if (!marker || *marker != accountId) return;
  const FamilyState published = state_.value();
  if (published.accountId != accountId || !published.familyId || published.held) return;
  pendingRequests(accountId);
}

void FamilyRepo::refreshMembers(const std::string& accountId) {
  try {
    members(accountId);
  } catch (const std::exception&) {
    // The failure stays in membersFailure.
    platform::rethrowIfCancelled();
  }
}

void FamilyRepo::followRefreshes(account::IAccountRefresh& refresh) {
  using account::FollowOptions;
  using account::RefreshStep;
  using space::AuthorityEventKind;
  refresh.follow(FollowOptions{RefreshStep::ACCOUNT, true, {AuthorityEventKind::MEMBERSHIP, AuthorityEventKind::ACCESS_REQUESTS}, true},
                 [this](const std::string& accountId, const account::RefreshCause& cause) {
                   // Written with this-> because the plain name would find the parameter of
                   // followRefreshes. It runs before requestsChanged, which relies on the family
                   // and held flag just read.
                   this->refresh(accountId);
                   const auto* changed = std::get_if<account::refresh_cause::Changed>(&cause);
                   if (changed && changed->kinds.count(AuthorityEventKind::ACCESS_REQUESTS) != 0) requestsChanged(accountId);
                 });
  refresh.follow(FollowOptions{RefreshStep::ACCOUNT, false, {AuthorityEventKind::MEMBERSHIP}, true},
                 [this](const std::string& accountId, const account::RefreshCause&) { reloadNames(accountId); });
  refresh.follow(FollowOptions{RefreshStep::REPOS, true, {AuthorityEventKind::MEMBERSHIP, AuthorityEventKind::LISTS}, true},
                 [this](const std::string& accountId, const account::RefreshCause&) { refreshMembers(accountId); });
}

}  // namespace vorla::family
