#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"

#include <algorithm>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/pin_messages.hpp"

namespace vorla::sharedviewmodel {

using family::MemberRemovalRefusal;

namespace {

// The family's members as rows, the user's own first, then by name (UTF-16 order, an absent
// name as ""); members that compare equal keep the repository's order.
std::vector<FamilyMemberRow> memberRows(const family::FamilyState& state, const std::optional<std::string>& selfName) {
  std::vector<FamilyMemberRow> rows;
  rows.reserve(state.members.members.size());
  for (const family::FamilyMember& member : state.members.members) {
    FamilyMemberRow row;
    row.accountId = member.accountId;
    if (member.isSelf && selfName) {
      row.name = selfName;
    } else if (const std::string* named = state.names.find(member.accountId)) {
      row.name = *named;
    }
    row.isSelf = member.isSelf;
    row.pending = member.pending;
    row.removable = state.members.canRemove && !member.isSelf;
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const FamilyMemberRow& a, const FamilyMemberRow& b) {
    if (a.isSelf != b.isSelf) return a.isSelf;
    return platform::compareUtf16(a.name.value_or(std::string()), b.name.value_or(std::string())) < 0;
  });
  return rows;
}

std::set<std::string> idsOf(const std::vector<FamilyMemberRow>& rows) {
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.accountId);
  return ids;
}

FamilyMembersUiState blankFor(const std::optional<std::string>& accountId) {
  FamilyMembersUiState blank;
  blank.accountId = accountId;
  return blank;
}

}  // namespace

const std::set<std::string>& FamilyMembersSharedViewModel::accessReasons() {
  static const std::set<std::string> reasons{"family_access_held", "family_access_denied", "space_access_denied"};
  return reasons;
}

const std::set<std::string>& FamilyMembersSharedViewModel::changedReasons() {
  static const std::set<std::string> reasons{"authority_changed", "list_head_changed", "list_position_taken"};
  return reasons;
}

const std::set<std::string>& FamilyMembersSharedViewModel::confirmingReasons() {
  static const std::set<std::string> reasons{"list_caller_unlisted", "list_recipient_listed"};
  return reasons;
}

std::string FamilyMembersSharedViewModel::removalFailureText(const std::exception_ptr& failure) {
  return memberWriteFailureText(
      failure,
      [](MemberRemovalRefusal refusal) {
        return std::string(refusal == MemberRemovalRefusal::NOT_LISTED ? FamilyMemberMessages::CHANGED
                                                                       : FamilyMemberMessages::NOT_ALLOWED);
      },
      [](const std::string& reason) -> std::optional<std::string> {
        if (accessReasons().count(reason) != 0) return std::string(FamilyMemberMessages::NOT_ALLOWED);
        if (changedReasons().count(reason) != 0) return std::string(FamilyMemberMessages::CHANGED);
        if (confirmingReasons().count(reason) != 0) return std::string(ListMessages::STILL_CONFIRMING);
        return std::nullopt;
      });
}

FamilyMembersSharedViewModel::FamilyMembersSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics),
                          screenClassOf<FamilyMembersSharedViewModel>()),
      family_(std::move(k.family)),
      members_(std::move(k.members)),
      authRepo_(std::move(k.authRepo)),
      settings_(std::move(k.settings)),
      membersChanged_(std::move(k.membersChanged)),
      profile_(std::move(k.profile)),
      tasks_(k.scope) {
  const auto& tasks = tasks_.scope();
  // 1. A sign-out or another account drops everything. The rows are written for the account
  // signed in when they are read, so the check runs after every change of the sign-in state and
  // of the shown state, and reads both afresh. It follows the changes, not the values: a
  // follower that saw the signed-out state, then looks again only after a sign-in and a sign-out,
  // finds the same value as before and would see nothing new, though the rows were written for
  // the account in between.
  tasks.launch([this] {
    platform::changeSignals({authRepo_->state().changeSource(), state_.changeSource()})
        .collect([this](const std::monostate&) {
          const auto shown = state_.value().accountId;
          if (shown && shown != currentAccountId(*authRepo_)) reset();
        });
  });
  // 2. A ready account reloads the members.
  tasks.launch([this, ready = std::move(k.accountReady)] {
    platform::distinct(ready).collect([this](const std::optional<std::string>& accountId) {
      if (accountId) refresh();
    });
  });
  // 3. Every published family state.
  tasks.launch([this] { family_->state().asFlow().collect([this](const family::FamilyState&) { show(); }); });
  // 4. A new preferred name.
  tasks.launch([this] {
    profile_.asFlow().collect([this](const std::optional<account::Profile>&) { show(); });
  });
}

FamilyMembersSharedViewModel::~FamilyMembersSharedViewModel() { tasks_.close(); }

void FamilyMembersSharedViewModel::setFlag(bool value) {
  if (settings_) settings_->setMemberRemovalInProgress(value);
}

void FamilyMembersSharedViewModel::show() {
  // The family state and the profile are read under the lock, where the rows are written: a
  // follower that read them before another one wrote newer rows never writes its older ones.
  std::unique_lock lock(showMutex_);
  const family::FamilyState state = family_->state().value();
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId || state.accountId != accountId) return;
  std::optional<std::string> selfName;
  if (const auto profile = profile_.value(); profile && profile->accountId == *state.accountId) {
    selfName = profile->preferredName;
  }
  // The status read names no family: the account is in none (it left, was removed, its family
  // ended). Told whenever the state comes, not only as it changes: a follower may see a family
  // and its going as one state.
  const bool none = state.statusRead && !state.shownFamily();
  const std::vector<FamilyMemberRow> rows = memberRows(state, selfName);
  const std::optional<FamilyDeparture> departure = familyDeparture(state.members);
  std::optional<std::string> loadError;
  // In no family there is no member list to have failed to load (a reload that ran into the
  // removal itself fails on the list the account may no longer read).
  if (state.membersFailure && !none) {
    loadError = ListMessages::forFailure(state.membersFailure);
    if (!loadError) {
      loadError = std::string(rows.empty() ? PinMessages::UNREACHABLE : FamilyMemberMessages::OUT_OF_DATE);
    }
  }
  std::vector<FamilyMemberRow> before;
  state_.update([&](const FamilyMembersUiState& current) {
    FamilyMembersUiState next = current.accountId == accountId ? current : blankFor(accountId);
    before = next.rows;
    next.rows = rows;
    next.loadError = loadError;
    next.departure = departure;
    return next;
  });
  lock.unlock();
  if (none && settings_) settings_->onFamilyGone();
  if (!before.empty() && idsOf(before) != idsOf(rows) && membersChanged_) membersChanged_();
}

void FamilyMembersSharedViewModel::refresh() {
  if (kept_.isActive()) return;
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId) return;
  kept_.start(
      tasks_.scope(), [this, accountId = *accountId] { reload(accountId); },
      [this, &accountId] {
        if (state_.value().accountId != accountId) state_.set(blankFor(accountId));
        show();
        edit([](FamilyMembersUiState& s) { s.isLoading = true; });
      });
}

void FamilyMembersSharedViewModel::reload(const std::string& accountId) {
  const auto loaded = [&] {
    if (currentAccountId(*authRepo_) == accountId) edit([](FamilyMembersUiState& s) { s.isLoading = false; });
  };
  try {
    // The rows come through the published state; the reply itself is not used.
    members_->members(accountId);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) {
      loaded();
      throw;
    }
    // The repository carries the failure to the state (membersFailure).
  }
  kept_.finish(loaded);
}

bool FamilyMembersSharedViewModel::select(const std::string& accountId) {
  if (kept_.isActive()) return false;
  const auto rows = state_.value().rows;
  auto found = std::find_if(rows.begin(), rows.end(),
                            [&](const FamilyMemberRow& row) { return row.accountId == accountId && row.removable; });
  if (found == rows.end()) return false;
  edit([&](FamilyMembersUiState& s) {
    s.selected = *found;
    s.acknowledged = false;
    s.errorMessage.reset();
    s.removed = false;
  });
  return true;
}

void FamilyMembersSharedViewModel::setAcknowledged(bool value) {
  edit([&](FamilyMembersUiState& s) {
    if (s.selected && !s.isRemoving) s.acknowledged = value;
  });
}

void FamilyMembersSharedViewModel::remove() {
  const auto current = state_.value();
  if (!current.canRemove() || kept_.isActive()) return;
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId) return;
  kept_.start(
      tasks_.scope(),
      [this, accountId = *accountId, member = current.selected->accountId] { removeSelected(accountId, member); },
      [this] {
        edit([](FamilyMembersUiState& s) {
          s.isRemoving = true;
          s.errorMessage.reset();
        });
        setFlag(true);
      });
}

void FamilyMembersSharedViewModel::removeSelected(const std::string& accountId, const std::string& member) {
  try {
    members_->removeMember(accountId, member);
    platform::ensureActive();
    setFlag(false);
    kept_.finish([this] {
      edit([](FamilyMembersUiState& s) {
        s.isRemoving = false;
        s.removed = true;
      });
    });
  } catch (...) {
    setFlag(false);
    platform::rethrowIfCancelled();
    const std::string line = removalFailureText(std::current_exception());
    kept_.finish([&] {
      edit([&](FamilyMembersUiState& s) {
        s.isRemoving = false;
        s.errorMessage = line;
      });
    });
  }
}

void FamilyMembersSharedViewModel::closeRemoval() {
  edit([](FamilyMembersUiState& s) {
    if (s.isRemoving) return;
    s.selected.reset();
    s.acknowledged = false;
    s.errorMessage.reset();
    s.removed = false;
  });
}

void FamilyMembersSharedViewModel::reset() {
  kept_.cancel([this] {
    setFlag(false);
    // Under the rows' lock: a follower that read the account before the sign-out either wrote
    // its rows before this, or reads no account after it; it never brings them back after it.
    std::lock_guard lock(showMutex_);
    state_.set(FamilyMembersUiState{});
  });
}

}  // namespace vorla::sharedviewmodel
