/*
 * Shows the repository's invitations for one account and runs the invite flow from email entry
 * through creation to sharing the link. The collector and refresh both feed the rows through
 * showLocked, which lets a state through only if its account is the shown one and still signed in;
 * refresh sets the shown account, so nothing appears before its first call. Results of tasks come
 * back through edit, where inviteGeneration_ keeps out late host checks and the entry number late
 * creations. mutex_ covers the shown account and the refresh job, inviteMutex_ the host check job;
 * where both are held, mutex_ is taken first.
 */
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/services/storage/keyring_failure.hpp"

namespace vorla::sharedviewmodel {

using family::InvitationFailure;
using family::InviteEmailResult;
using invite_flow::EnterEmail;
using invite_flow::Share;

namespace {

// Rethrows the failure to get at its type. A keyring failure is recognised beforehand from the
// pointer; other exception types and unlisted invitation failures become FAILED.
InviteError errorFor(const std::exception_ptr& failure) {
  if (services::isKeyringFailure(failure)) return InviteError::KEYRING;
  try {
    std::rethrow_exception(failure);
  } catch (const family::InvitationException& e) {
    switch (e.failure()) {
      case InvitationFailure::PAUSED:
        return InviteError::PAUSED;
      case InvitationFailure::INVALID_EMAIL:
        return InviteError::INVALID_EMAIL;
      case InvitationFailure::PERSONAL_SPACE_BUSY:
        return InviteError::PERSONAL_SPACE_BUSY;
      case InvitationFailure::FAMILY_FULL:
        return InviteError::FAMILY_FULL;
      case InvitationFailure::ALREADY_INVITED:
        return InviteError::ALREADY_INVITED;
      case InvitationFailure::OWN_ADDRESS:
        return InviteError::OWN_ADDRESS;
      case InvitationFailure::ALREADY_MEMBER:
        return InviteError::ALREADY_MEMBER;
      default:
        return InviteError::FAILED;
    }
  } catch (...) {
    return InviteError::FAILED;
  }
}

// Logs a failure that ends a task of its own, by type name only (a message may carry a link).
void logEnded(const char* task) {
  // Call it only from a catch block: elsewhere there is no current exception to name.
  lumar::logWarning(FamilyInvitationsSharedViewModel::TAG,
                    std::string(task) + " failed: " + platform::shortTypeName(std::current_exception()));
}

}  // namespace

FamilyInvitationsSharedViewModel::FamilyInvitationsSharedViewModel(std::shared_ptr<family::IInvitationsRepo> invitations,
                                                                   CurrentAccount currentAccount,
                                                                   const platform::Scope& scope)
    : invitations_(std::move(invitations)), currentAccount_(std::move(currentAccount)), tasks_(scope) {
  tasks_.scope().launch([this] {
    invitations_->state().asFlow().collect([this](const family::InvitationsState& state) { show(state); });
  });
}

// The tasks use this, so the scope closes before the members are destroyed.
FamilyInvitationsSharedViewModel::~FamilyInvitationsSharedViewModel() { tasks_.close(); }

void FamilyInvitationsSharedViewModel::show(const family::InvitationsState& state) {
  std::lock_guard lock(mutex_);
  showLocked(state);
}

// The caller holds mutex_. refresh calls this with the lock already taken, which is why the
// locking sits in show.
void FamilyInvitationsSharedViewModel::showLocked(const family::InvitationsState& state) {
  // With A shown and B now signed in, a state of A does not belong: the flags turn false and the
  // rows empty. `outOfFamily` is false as well then, so an open invite is left alone.
  const bool belongs = state.accountId && state.accountId == shownAccountId_ && state.accountId == currentAccount_();
  // The shown account in no family (left, removed, its family ended) or held out of it: an open
  // invite and a waiting cancel confirmation are of a family it no longer invites to.
  const bool outOfFamily = belongs && !state.visible;
  if (outOfFamily) {
    std::lock_guard invite(inviteMutex_);
    if (inviteJob_) inviteJob_->cancel();
    // A host check that outruns the cancel finds another generation and writes nothing.
    ++inviteGeneration_;
  }
  edit([&](InvitationsUiState& s) {
    s.visible = belongs && state.visible;
    s.canInvite = belongs && state.canInvite;
    s.paused = belongs && state.paused;
    s.rows = belongs ? state.rows : std::vector<family::InvitationRow>{};
    if (outOfFamily) {
      s.flow.reset();
      s.confirmingCancel.reset();
    }
  });
}

void FamilyInvitationsSharedViewModel::refresh() {
  std::lock_guard lock(mutex_);
  if (refreshJob_ && refreshJob_->isActive()) return;
  const auto account = currentAccount_();
  if (!account) return;
  // Another account starts from a blank state, so rows, open invite and cancel confirmation of the
  // previous one vanish. shownAccountId_ is set before showLocked compares against it, and the
  // repository's current value is shown at once instead of waiting for the collector to get a new
  // one.
  if (account != shownAccountId_) {
    shownAccountId_ = account;
    state_.set(InvitationsUiState{});
    showLocked(invitations_->state().value());
  }
  refreshJob_ = tasks_.scope().launch([this, accountId = *account] {
    try {
      invitations_->refresh(accountId);
    } catch (...) {
      // Only ordinary failures end here, and the rows stay as they are; a cancellation has to pass
      // on.
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      logEnded("refresh");
    }
  });
}

void FamilyInvitationsSharedViewModel::startInvite() {
  if (!state_.value().canInvite) return;
  const auto account = currentAccount_();
  std::lock_guard lock(inviteMutex_);
  if (inviteJob_) inviteJob_->cancel();
  // Ties the host check to this opening. If a first start gets 1 and a second 2, a late result of
  // the first compares 2 with 1 and is dropped.
  const std::int32_t generation = ++inviteGeneration_;
  edit([&](InvitationsUiState& s) {
    EnterEmail entry;
    // Without an account no check is started, so nothing would ever clear the mark.
    entry.checkingHost = account.has_value();
    s.flow = entry;
  });
  if (account) {
    inviteJob_ = tasks_.scope().launch([this, generation, accountId = *account] { checkHost(generation, accountId); });
  }
}

void FamilyInvitationsSharedViewModel::checkHost(std::int32_t generation, const std::string& accountId) {
  // A timeout and an ordinary failure both count as no, which leaves the invite as a link to
  // share.
  const bool found = platform::withTimeoutOrNull(HOST_CHECK_LIMIT, [&] { return canEmail(accountId); }).value_or(false);
  // The answer holds for the account asked about; if another is signed in by now, no email is
  // offered.
  const bool emails = found && currentAccount_() == accountId;
  edit([&](InvitationsUiState& s) {
    auto* entry = s.flow ? std::get_if<EnterEmail>(&*s.flow) : nullptr;
    // Tested inside the edit, against the very state being changed. Only the check's own fields
    // are written below, so an address typed during the check survives.
    if (!entry || !entry->checkingHost || inviteGeneration_.load() != generation) return;
    entry->emails = emails;
    entry->checkingHost = false;
    entry->entry = 0;
  });
}

bool FamilyInvitationsSharedViewModel::canEmail(const std::string& accountId) {
  try {
    return invitations_->canEmail(accountId);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return false;
  }
}

void FamilyInvitationsSharedViewModel::setEmail(const std::string& email) {
  edit([&](InvitationsUiState& s) {
    auto* entry = s.flow ? std::get_if<EnterEmail>(&*s.flow) : nullptr;
    // The address is fixed while a creation runs, since that creation already took its copy.
    if (!entry || entry->creating) return;
    entry->email = email;
    entry->error.reset();
    // `entry` carries the number of a running creation; 0 is written where none runs.
    entry->entry = 0;
  });
}

// Tests a snapshot first, then again inside the edit, which alone decides. Of two quick taps that
// both pass the first test, one sets `creating`; the other then finds it set, leaves `read` empty
// and starts no task.
void FamilyInvitationsSharedViewModel::createInvite() {
  const InvitationsUiState current = state_.value();
  const auto* shown = current.flow ? std::get_if<EnterEmail>(&*current.flow) : nullptr;
  if (!shown || shown->creating || shown->checkingHost) return;
  const auto account = currentAccount_();
  if (!account) return;
  std::optional<EnterEmail> read;
  const std::uint64_t number = ++entries_;
  edit([&](InvitationsUiState& s) {
    // Clears what an earlier run of this change may have read, in case update repeats it on a
    // newer state.
    read.reset();
    auto* entry = s.flow ? std::get_if<EnterEmail>(&*s.flow) : nullptr;
    if (!entry || entry->creating || entry->checkingHost) return;
    read = *entry;
    entry->creating = true;
    entry->error.reset();
    entry->entry = number;
  });
  if (!read) return;
  // Kept nowhere, so nothing cancels it; only the very entry it set takes its result.
  tasks_.scope().launch([this, accountId = *account, entry = *read, number] {
    const InviteFlowState result = attemptInvite(accountId, entry);
    edit([&](InvitationsUiState& s) {
      // If the invite was closed or reopened meanwhile, no entry carries this number and the
      // result is not shown, though the invitation may exist.
      const auto* pending = s.flow ? std::get_if<EnterEmail>(&*s.flow) : nullptr;
      if (pending && pending->entry == number) s.flow = result;
    });
  });
}

// A failed creation returns the entry with its address and an error, ready for another try. A
// failed email does not land there: sendEmail turns it into NOT_SENT, so the link already created
// is still shown.
InviteFlowState FamilyInvitationsSharedViewModel::attemptInvite(const std::string& accountId, const EnterEmail& entry) {
  try {
    const family::CreatedInvitation created = invitations_->create(accountId, entry.email);
    const InviteEmailStatus status =
        entry.emails ? sendEmail(accountId, created.invitationId) : InviteEmailStatus::LINK_ONLY;
    return Share{created.email, created.link, status};
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    EnterEmail failed = entry;
    failed.creating = false;
    failed.error = errorFor(std::current_exception());
    failed.entry = 0;
    return failed;
  }
}

InviteEmailStatus FamilyInvitationsSharedViewModel::sendEmail(const std::string& accountId,
                                                              const std::string& invitationId) {
  try {
    switch (invitations_->sendEmail(accountId, invitationId)) {
      case InviteEmailResult::SENT:
      // An email sent earlier is as good as one sent now.
      case InviteEmailResult::ALREADY_SENT:
        return InviteEmailStatus::SENT;
      default:
        return InviteEmailStatus::NOT_SENT;
    }
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return InviteEmailStatus::NOT_SENT;
  }
}

void FamilyInvitationsSharedViewModel::closeInvite() {
  std::lock_guard lock(inviteMutex_);
  if (inviteJob_) inviteJob_->cancel();
  ++inviteGeneration_;
  // Only the host check is cancelled; a running creation goes on, but its result finds no entry to
  // replace.
  edit([](InvitationsUiState& s) { s.flow.reset(); });
}

void FamilyInvitationsSharedViewModel::requestCancel(const std::string& invitationId) {
  edit([&](InvitationsUiState& s) { s.confirmingCancel = invitationId; });
}

void FamilyInvitationsSharedViewModel::keepInvite() {
  edit([](InvitationsUiState& s) { s.confirmingCancel.reset(); });
}

void FamilyInvitationsSharedViewModel::confirmCancel() {
  const auto invitationId = state_.value().confirmingCancel;
  if (!invitationId) return;
  const auto account = currentAccount_();
  if (!account) return;
  // The confirmation closes before the task starts, so a later tap finds no id and cancels
  // nothing.
  edit([](InvitationsUiState& s) { s.confirmingCancel.reset(); });
  tasks_.scope().launch([this, accountId = *account, id = *invitationId] {
    try {
      invitations_->cancel(accountId, id);
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      // No error is shown; reloading brings the rows back in line with the repository.
      refresh();
    }
  });
}

void FamilyInvitationsSharedViewModel::shareAgain(const std::string& invitationId) {
  const auto account = currentAccount_();
  if (!account) return;
  // `row` points into this copy; the task takes its own copy of the email because both are gone
  // when it runs.
  const auto rows = state_.value().rows;
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const family::InvitationRow& r) {
    return r.invitationId == invitationId && r.canShareAgain;
  });
  if (row == rows.end()) return;
  tasks_.scope().launch([this, accountId = *account, id = invitationId, email = row->email] {
    std::optional<std::string> link;
    try {
      link = invitations_->shareLink(accountId, id);
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      logEnded("share again");
      return;
    }
    // Without a link the flow stays as it is. LINK_ONLY fits because no email is sent on this
    // path.
    if (link) edit([&](InvitationsUiState& s) { s.flow = Share{email, *link, InviteEmailStatus::LINK_ONLY}; });
  });
}

}  // namespace vorla::sharedviewmodel
