#pragma once
// Leaving or ending a family: which departure the signed-in user has, the leave/end screen's
// view model and what runs after a departure succeeded (a new chat and a toast).

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

namespace vorla::sharedviewmodel {

enum class FamilyDeparture {
  LEAVE,  // the family has other members
  END,    // the user is its only member: leaving ends it
};
BOOST_DESCRIBE_ENUM(FamilyDeparture, LEAVE, END)

// None without a family id, when leaving is not allowed, or when the user is not listed.
std::optional<FamilyDeparture> familyDeparture(const family::FamilyMembers& family);

struct FamilyDepartureUiState {
  std::optional<FamilyDeparture> departure;
  bool acknowledged = false;
  bool isWorking = false;
  std::optional<std::string> errorMessage;
  bool done = false;  // the departure succeeded and the landing has run

  bool canConfirm() const { return departure && acknowledged && !isWorking && !done; }

  bool operator==(const FamilyDepartureUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyDepartureUiState, (), (departure, acknowledged, isWorking, errorMessage, done))

struct FamilyDepartureMessages {
  static constexpr std::string_view CHANGED =
      "Your family changed while this was open. Go back, check who’s in it, and try again.";
  static constexpr std::string_view NOT_ALLOWED = "Only a family member with access to shared chats can do this.";
};

// What runs after a successful departure.
class FamilyDepartureLanding {
 public:
  virtual ~FamilyDepartureLanding() = default;
  // Blocks. `ended`: the family was ended (else left).
  virtual void departed(bool ended) = 0;
};

// Opens a new private chat and says what happened in a toast.
class FamilyDepartureNewChat final : public FamilyDepartureLanding {
 public:
  using Toast = std::function<void(const std::string& message)>;
  static constexpr std::string_view ENDED = "Your family has ended.";
  static constexpr std::string_view LEFT = "You left your family.";
  static constexpr std::string_view TOAST_ICON = "users";

  // The default toast shows the message through the process's toast manager with TOAST_ICON.
  explicit FamilyDepartureNewChat(std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow, Toast toast = nullptr);
  void departed(bool ended) override;

 private:
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  Toast toast_;
};

class NoFamilyDepartureLanding final : public FamilyDepartureLanding {
 public:
  static const std::shared_ptr<NoFamilyDepartureLanding>& shared();
  void departed(bool) override {}
};

class FamilyDepartureSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "familyDeparture";
  static const std::set<std::string>& notAllowedReasons();
  static const std::set<std::string>& changedReasons();

  // `settings` may be null (no departure flag is set). `scope`: a supervisor on the default pool.
  FamilyDepartureSharedViewModel(std::shared_ptr<family::IFamilyMembersRepo> members,
                                 std::shared_ptr<account::IAuthRepo> authRepo,
                                 std::shared_ptr<lumar::IAnalyticsService> analytics,
                                 std::shared_ptr<FamilyDepartureLanding> landing,
                                 std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings,
                                 const platform::Scope& scope);
  ~FamilyDepartureSharedViewModel() override;

  platform::StateStream<FamilyDepartureUiState> uiState() const { return state_.asStateStream(); }
  // A fresh dialog for the departure; false while a departure runs.
  bool open(FamilyDeparture departure);
  void setAcknowledged(bool value);
  void confirm();
  // The blank state, unless the departure runs.
  void close();
  void reset() override;

  // The line for a failed leave or end.
  static std::string departureFailureText(const std::exception_ptr& failure);

 private:
  void depart(const std::string& accountId, FamilyDeparture departure);
  void setFlag(bool value);
  template <class F>
  void edit(F change) {
    state_.update([&](FamilyDepartureUiState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<family::IFamilyMembersRepo> members_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<FamilyDepartureLanding> landing_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  platform::MutableStateStream<FamilyDepartureUiState> state_{FamilyDepartureUiState{}};
  KeptTask kept_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
