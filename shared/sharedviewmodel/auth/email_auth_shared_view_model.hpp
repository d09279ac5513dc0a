#pragma once
// The first step of an e-mail sign-in: the address is typed and a one-time code requested.
// When the backend accepted the request the login flow moves to its code step. The view model
// follows the login flow: a new sign-in or the flow's end empties the form, and a move to
// another visit drops a request still running (the form unlocks, the address stays).

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace vorla::sharedviewmodel {

// Prints the address: never log it.
struct EmailAuthUiState {
  std::string email;  // as typed, without surrounding white space
  bool isEmailValid = false;
  bool isSending = false;  // a code request runs; the form is locked
  std::optional<std::string> errorMessage;
  bool invited = false;        // a family invitation is held
  bool invalidInvite = false;  // an invitation link was invalid

  bool operator==(const EmailAuthUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(EmailAuthUiState, (), (email, isEmailValid, isSending, errorMessage, invited, invalidInvite))

class EmailAuthSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "emailAuth";
  static constexpr std::string_view INVALID_EMAIL = "Enter a valid email address.";
  static constexpr std::string_view SEND_FAILED = "We couldn’t send a sign-in link.";

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginCoordinator;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    platform::Flow<bool> invited;
    platform::Flow<bool> invalidInvite;
    std::shared_ptr<platform::Dispatcher> followers;
  };

  // `scope`: a supervisor on the default pool. `followers`: where the login flow's states are
  // delivered, one at a time (null: the installed main dispatcher in its immediate form).
  explicit EmailAuthSharedViewModel(Collaborators collaborators);
  ~EmailAuthSharedViewModel() override;

  platform::StateStream<EmailAuthUiState> uiState() const { return state_.asStateStream(); }

  void setEmail(const std::string& email);
  void sendOTP();
  void dismissError();
  void cancel();
  void reset() override;

 private:
  void onLoginState(const flowcoordinator::LoginFlowState& state);
  void dropSend();
  // A request was made on `visitId` (it may have ended since).
  bool sentOn(const std::optional<std::string>& visitId) const;
  bool isSendCurrent(const std::string& email, const std::string& visitId, const std::string& revision,
                     std::uint64_t generation) const;

  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  platform::MutableStateStream<EmailAuthUiState> state_{EmailAuthUiState{}};

  mutable std::mutex sendMutex_;
  std::shared_ptr<platform::Job> sendJob_;
  std::uint64_t sendGeneration_ = 0;
  // The visit the request under way was made on.
  std::string sendVisitId_;

  // Touched by the login-flow follower only, whose deliveries never overlap.
  std::optional<std::string> lastSessionId_;
  std::optional<std::string> lastVisitId_;

  lumar::OwnedCoroutineScope tasks_;
  platform::Subscription loginFollower_;
};

}  // namespace vorla::sharedviewmodel
