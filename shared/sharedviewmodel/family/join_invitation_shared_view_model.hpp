#pragma once
// The invitee's side of a family invitation: takes a join link, keeps it across restarts until
// it is dealt with, waits until the signed-in account is ready, looks the invitation up and
// offers the family; on join it ends the invitee's own family of one when needed, accepts,
// records the consent to the family host and waits until the member has been added. A plain
// class: no screen, no analytics; it sets codes the screens word.
//
// Concurrency: the receive, start and published preview work is serialised by `publishLock`
// (a cancellable task mutex) and stops once a newer valid link has arrived (`generation`).
// The preview task is created unstarted, swapped into `previewJob` and only then started. The
// pending join pair holds the link's secret and is never printed.

#include <boost/describe.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/sharedviewmodel/family/join_landing.hpp"

namespace vorla::sharedviewmodel {

enum class JoinUnavailable {
  INVALID_LINK,
  UNAVAILABLE,
  ALREADY_IN_FAMILY,
  ACCOUNT_UNVERIFIED,
  NO_LONGER_AVAILABLE,
  FAMILY_NOT_ENDED,
  FAMILY_ENDED_NOT_JOINED,
};
BOOST_DESCRIBE_ENUM(JoinUnavailable, INVALID_LINK, UNAVAILABLE, ALREADY_IN_FAMILY, ACCOUNT_UNVERIFIED,
                    NO_LONGER_AVAILABLE, FAMILY_NOT_ENDED, FAMILY_ENDED_NOT_JOINED)

namespace join_state {

struct Hidden {
  bool operator==(const Hidden&) const = default;
};
BOOST_DESCRIBE_STRUCT(Hidden, (), ())
// A link waits until the signed-in account is ready.
struct Held {
  bool operator==(const Held&) const = default;
};
BOOST_DESCRIBE_STRUCT(Held, (), ())
struct Checking {
  bool operator==(const Checking&) const = default;
};
BOOST_DESCRIBE_STRUCT(Checking, (), ())
// The offer to join the inviter's family.
struct Preview {
  std::optional<std::string> inviterName;
  bool joining = false;
  std::optional<JoinUnavailable> error;  // of the last failed join that left the offer open
  bool endsFamily = false;               // joining ends the invitee's own family of one
  bool acknowledged = false;

  bool canJoin() const { return !joining && (!endsFamily || acknowledged); }
  bool operator==(const Preview&) const = default;
};
BOOST_DESCRIBE_STRUCT(Preview, (), (inviterName, joining, error, endsFamily, acknowledged))
// Accepted; the member waits to be added.
struct Waiting {
  std::optional<std::string> inviterName;
  bool checking = false;  // a check asked for by checkAgain runs
  bool hosted = false;
  bool operator==(const Waiting&) const = default;
};
BOOST_DESCRIBE_STRUCT(Waiting, (), (inviterName, checking, hosted))
struct Joined {
  std::optional<std::string> inviterName;
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), (inviterName))
struct Unavailable {
  JoinUnavailable reason = JoinUnavailable::UNAVAILABLE;
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), (reason))
// The link invites to the family the invitee is in.
struct AlreadyMember {
  bool operator==(const AlreadyMember&) const = default;
};
BOOST_DESCRIBE_STRUCT(AlreadyMember, (), ())

}  // namespace join_state

using JoinUiState = std::variant<join_state::Hidden, join_state::Held, join_state::Checking, join_state::Preview,
                                 join_state::Waiting, join_state::Joined, join_state::Unavailable,
                                 join_state::AlreadyMember>;

// True for Checking, Preview, Unavailable and AlreadyMember: the join sheet shows.
bool presentsFlow(const JoinUiState& state);

// Ending the invitee's own family failed, so nothing was joined.
class FamilyNotEndedException : public platform::IllegalStateError {
 public:
  explicit FamilyNotEndedException(std::exception_ptr cause = nullptr)
      : IllegalStateError("The family was not ended", std::move(cause)) {}
};

class JoinInvitationSharedViewModel {
 public:
  static constexpr std::chrono::milliseconds FRESH_JOIN{120'000};
  static constexpr const char* TAG = "JoinInvitation";

  // Everything it is built from, by name. `hostConsent` and `members` may be null.
  struct Collaborators {
    std::shared_ptr<family::IInvitationJoinRepo> invitations;
    std::shared_ptr<family::InvitationInbox> inbox;
    // The ready account's id, none otherwise.
    platform::StateStream<std::optional<std::string>> accountReady;
    platform::Scope scope;
    std::shared_ptr<JoinLanding> landing;
    std::shared_ptr<family::JoinHostConsent> hostConsent;
    std::shared_ptr<family::IFamilyMembersRepo> members;
    // Blocks: reloads the account after its own family was ended.
    std::function<void()> readAccountAgain;
  };

  // Starts no task.
  explicit JoinInvitationSharedViewModel(Collaborators collaborators);
  ~JoinInvitationSharedViewModel();
  JoinInvitationSharedViewModel(const JoinInvitationSharedViewModel&) = delete;
  JoinInvitationSharedViewModel& operator=(const JoinInvitationSharedViewModel&) = delete;

  platform::StateStream<JoinUiState> uiState() const { return state_.asStateStream(); }

  // Each returns at once and never fails; the work runs in the scope.
  // `url` is read without the whitespace around it.
  void receive(const std::string& url);
  // Looks the kept link up again, unless a newer one is being handled.
  void start();
  void setAcknowledged(bool value);
  void join();
  void checkAgain();
  void onForeground();
  void close();
  void notNow();

 private:
  struct PendingJoin {
    family::InvitationLink link;
    family::InvitationPreview preview;
  };
  struct Offer {
    family::InvitationPreview preview;
    bool endsFamily = false;
  };

  void publish(std::int32_t generation, const std::function<void()>& block);
  // Called with publishLock_ held.
  void launchPreview(std::int32_t generation, const family::InvitationLink& link);
  void runPreview(std::int32_t generation, const family::InvitationLink& link);
  std::optional<Offer> previewToJoin(const std::string& accountId, const family::InvitationLink& link);
  bool leadsTo(const std::string& accountId, const std::string& familyId, const family::InvitationLink& link,
               const std::optional<family::InvitationPreview>& preview);
  Offer offerToJoinInstead(const std::string& accountId, const family::InvitationPreview& preview);
  std::optional<bool> alone(const std::string& accountId);
  JoinUiState attemptJoin(const join_state::Preview& asked, const std::string& accountId,
                          const family::InvitationLink& link, const family::InvitationPreview& preview);
  void endFamily(const std::string& accountId);
  void recordHostConsent(const std::string& accountId, const std::string& familyId);
  void check();
  void startFreshJoin();
  bool freshJoin() const;
  static JoinUnavailable reasonFor(const std::exception_ptr& failure);
  static JoinUiState failedJoinState(const join_state::Preview& asked, JoinUnavailable reason, bool familyEnded);
  // Runs `body` as a task whose ordinary failure ends only it, logged by type name under `what`.
  std::shared_ptr<platform::Job> launchLogged(const char* what, std::function<void()> body,
                                              platform::Start start = platform::Start::Default);

  std::shared_ptr<family::IInvitationJoinRepo> invitations_;
  std::shared_ptr<family::InvitationInbox> inbox_;
  platform::StateStream<std::optional<std::string>> accountReady_;
  std::shared_ptr<JoinLanding> landing_;
  std::shared_ptr<family::JoinHostConsent> hostConsent_;
  std::shared_ptr<family::IFamilyMembersRepo> members_;
  std::function<void()> readAccountAgain_;

  platform::MutableStateStream<JoinUiState> state_{JoinUiState{join_state::Hidden{}}};
  platform::SharedCell<const PendingJoin> pendingJoin_;
  platform::SharedCell<platform::Job> previewJob_;
  // The scope's clock; a join tapped less than FRESH_JOIN ago is fresh until freshUntil_.
  std::shared_ptr<platform::TimerClock> clock_;
  std::atomic<std::int64_t> freshUntil_{0};  // nanoseconds on clock_; 0: no join tapped
  std::atomic<std::int32_t> generation_{0};
  platform::Mutex publishLock_;
  std::int32_t heldGeneration_ = 0;  // only under publishLock_
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
