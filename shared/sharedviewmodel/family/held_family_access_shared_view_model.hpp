#pragma once
// The card a member sees while the family holds their access back on this device: whether
// their access request waits, was declined or has to be asked again, with its actions (ask
// again, cancel the request, leave the family, refresh). The card is computed from the family
// repository's state, the signed-in account and the running action; nothing is copied.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

namespace vorla::sharedviewmodel {

enum class HeldFamilyCard { PENDING, DECLINED, ASK_AGAIN };
BOOST_DESCRIBE_ENUM(HeldFamilyCard, PENDING, DECLINED, ASK_AGAIN)

struct HeldFamilyAccessUiState {
  std::optional<HeldFamilyCard> card;  // only while the signed-in account is held
  std::optional<std::string> familyId;   // with `card`
  std::optional<std::string> requestId;  // the account's current access request
  bool isWorking = false;
  std::optional<std::string> errorMessage;
  bool leftFamily = false;  // the last action left the family

  bool isHeld() const { return card.has_value(); }

  bool operator==(const HeldFamilyAccessUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(HeldFamilyAccessUiState, (), (card, familyId, requestId, isWorking, errorMessage, leftFamily))

class HeldFamilyAccessSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "heldFamilyAccess";

  // The running or last action.
  struct Action {
    bool isWorking = false;
    std::optional<std::string> errorMessage;
    bool leftFamily = false;

    bool operator==(const Action&) const = default;
    BOOST_DESCRIBE_CLASS(Action, (), (isWorking, errorMessage, leftFamily), (), ())
  };

  // The held view: the card for the family state, when it is the signed-in account's and its
  // status was read, with the action's fields.
  static HeldFamilyAccessUiState heldView(const family::FamilyState& family, const account::AuthState& auth,
                                          const Action& action);

  // `scope`: a supervisor on the default pool; the card is computed there from the start.
  HeldFamilyAccessSharedViewModel(std::shared_ptr<family::IFamilyRepo> family,
                                  std::shared_ptr<account::IAuthRepo> authRepo,
                                  std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope);
  ~HeldFamilyAccessSharedViewModel() override;

  platform::StateStream<HeldFamilyAccessUiState> uiState() const { return uiState_.asStateStream(); }
  // At DECLINED or ASK_AGAIN.
  void askAgain();
  // At PENDING with a request.
  void cancelRequest();
  // At DECLINED with a family.
  void leaveFamily();
  // Reads the family status again, whatever the card.
  void refresh();
  // Cancels the running action and forgets it; the card stays the family state's.
  void reset() override;

 private:
  void run(bool leaving, std::function<void(const std::string& accountId)> operation);

  std::shared_ptr<family::IFamilyRepo> family_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  platform::MutableStateStream<Action> action_{Action{}};
  platform::MutableStateStream<HeldFamilyAccessUiState> uiState_{HeldFamilyAccessUiState{}};
  KeptTask kept_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
