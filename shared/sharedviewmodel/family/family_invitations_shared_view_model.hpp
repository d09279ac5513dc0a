#pragma once
// The invitations of the signed-in account's family: the open invitations, inviting one more
// person by e-mail address, the confirmation before an open invitation is cancelled and sharing
// an invitation's link again. It stands alone (no screen, no analytics, no toasts): every
// outcome is a field of its state, which the screens word.

#include <boost/describe.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/invitations/invitations_state.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

namespace vorla::sharedviewmodel {

enum class InviteEmailStatus {
  LINK_ONLY,  // no e-mail was asked for
  SENT,       // the family host sent it, or had sent it already
  NOT_SENT,   // the host was asked and did not send it
};
BOOST_DESCRIBE_ENUM(InviteEmailStatus, LINK_ONLY, SENT, NOT_SENT)

// KEYRING: the keyring is locked or refused access.
enum class InviteError {
  INVALID_EMAIL,
  PAUSED,
  PERSONAL_SPACE_BUSY,
  FAMILY_FULL,
  ALREADY_INVITED,
  OWN_ADDRESS,
  ALREADY_MEMBER,
  KEYRING,
  FAILED
};
BOOST_DESCRIBE_ENUM(InviteError, INVALID_EMAIL, PAUSED, PERSONAL_SPACE_BUSY, FAMILY_FULL, ALREADY_INVITED, OWN_ADDRESS,
                    ALREADY_MEMBER, KEYRING, FAILED)

namespace invite_flow {

// The address entry step.
struct EnterEmail {
  std::string email;  // exactly as typed
  bool creating = false;
  std::optional<InviteError> error;
  bool emails = false;        // the family host will e-mail the link
  bool checkingHost = false;  // still asking whether it can
  // Which entry this is: a creation's pending entry carries the creation's own number, every
  // other entry 0. Outside equality and the text form: two equal entries may be two entries.
  std::uint64_t entry = 0;

  bool operator==(const EnterEmail& other) const {
    return email == other.email && creating == other.creating && error == other.error && emails == other.emails &&
           checkingHost == other.checkingHost;
  }
};
BOOST_DESCRIBE_STRUCT(EnterEmail, (), (email, creating, error, emails, checkingHost))

// The result step. The link carries the invitation's secret: the text form never shows it.
struct Share {
  std::string email;  // as the repository recorded it
  std::string link;
  InviteEmailStatus emailStatus = InviteEmailStatus::LINK_ONLY;

  bool operator==(const Share&) const = default;
  std::string toText() const { return "Share(REDACTED)"; }
};

}  // namespace invite_flow

using InviteFlowState = std::variant<invite_flow::EnterEmail, invite_flow::Share>;

struct InvitationsUiState {
  bool visible = false;
  bool canInvite = false;
  bool paused = false;
  std::vector<family::InvitationRow> rows;  // in the repository's order
  std::optional<InviteFlowState> flow;
  std::optional<std::string> confirmingCancel;  // the invitation id awaiting confirmation

  bool operator==(const InvitationsUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(InvitationsUiState, (), (visible, canInvite, paused, rows, flow, confirmingCancel))

class FamilyInvitationsSharedViewModel {
 public:
  using CurrentAccount = std::function<std::optional<std::string>()>;
  static constexpr std::chrono::seconds HOST_CHECK_LIMIT{10};
  static constexpr const char* TAG = "FamilyInvitations";

  // `currentAccount`: the signed-in account's id, asked afresh at every use. `scope`: where
  // every task runs (a supervisor on the default pool); the state follows the repository's
  // from the start, but nothing is refreshed. The repository's saying that the shown account is
  // in no family (or held out of it) closes the invite flow and the cancel confirmation.
  FamilyInvitationsSharedViewModel(std::shared_ptr<family::IInvitationsRepo> invitations, CurrentAccount currentAccount,
                                   const platform::Scope& scope);
  ~FamilyInvitationsSharedViewModel();
  FamilyInvitationsSharedViewModel(const FamilyInvitationsSharedViewModel&) = delete;
  FamilyInvitationsSharedViewModel& operator=(const FamilyInvitationsSharedViewModel&) = delete;

  platform::StateStream<InvitationsUiState> uiState() const { return state_.asStateStream(); }

  // From any thread. Nothing while the last refresh runs or nobody is signed in; another
  // account than the one shown clears the whole state first.
  void refresh();
  void startInvite();
  void setEmail(const std::string& email);
  void createInvite();
  void closeInvite();
  void requestCancel(const std::string& invitationId);
  void keepInvite();
  void confirmCancel();
  void shareAgain(const std::string& invitationId);

 private:
  // Called with mutex_ held.
  void showLocked(const family::InvitationsState& state);
  void show(const family::InvitationsState& state);
  void checkHost(std::int32_t generation, const std::string& accountId);
  InviteFlowState attemptInvite(const std::string& accountId, const invite_flow::EnterEmail& entry);
  bool canEmail(const std::string& accountId);
  InviteEmailStatus sendEmail(const std::string& accountId, const std::string& invitationId);
  template <class F>
  void edit(F change) {
    state_.update([&](InvitationsUiState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<family::IInvitationsRepo> invitations_;
  CurrentAccount currentAccount_;
  platform::MutableStateStream<InvitationsUiState> state_{InvitationsUiState{}};
  // The refresh task's test and start, the switch of the shown account and every show.
  std::mutex mutex_;
  std::shared_ptr<platform::Job> refreshJob_;
  std::optional<std::string> shownAccountId_;
  std::mutex inviteMutex_;  // only around inviteJob_
  std::shared_ptr<platform::Job> inviteJob_;
  std::atomic<std::int32_t> inviteGeneration_{0};
  std::atomic<std::uint64_t> entries_{0};
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
