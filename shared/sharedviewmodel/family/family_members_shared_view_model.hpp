#pragma once
// The family members screen: the members of the signed-in account's family, built from the
// family repository's published state, the removal of one member, and which departure (leave
// or end) the user has. The family step of onboarding shows the same rows.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

namespace vorla::sharedviewmodel {

struct FamilyMemberRow {
  std::string accountId;
  std::optional<std::string> name;  // none when no name is known
  bool isSelf = false;
  bool pending = false;
  bool removable = false;  // the family allows removals and the row is not the user's

  bool operator==(const FamilyMemberRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyMemberRow, (), (accountId, name, isSelf, pending, removable))

// Holds member names: never log it.
struct FamilyMembersUiState {
  std::optional<std::string> accountId;  // the account this state belongs to
  std::vector<FamilyMemberRow> rows;     // the user's row first, then by name
  bool isLoading = false;
  std::optional<std::string> loadError;
  std::optional<FamilyMemberRow> selected;  // chosen for removal
  bool acknowledged = false;
  bool isRemoving = false;
  std::optional<std::string> errorMessage;  // of the last removal
  bool removed = false;                     // the last removal succeeded
  std::optional<FamilyDeparture> departure;

  // There is something to show: rows, or why there are none.
  bool visible() const { return !rows.empty() || loadError.has_value(); }
  bool canRemove() const { return selected && acknowledged && !isRemoving && !removed; }

  bool operator==(const FamilyMembersUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyMembersUiState, (),
                      (accountId, rows, isLoading, loadError, selected, acknowledged, isRemoving, errorMessage, removed,
                       departure))

struct FamilyMemberMessages {
  static constexpr std::string_view NOT_ALLOWED = "Only a family member with access to shared chats can remove someone.";
  static constexpr std::string_view CHANGED = "Your family changed while this was open. Check the members and try again.";
  static constexpr std::string_view OUT_OF_DATE = "Can’t reach Vorla right now, so this list may be out of date.";
};

struct FamilyLimits {
  // The most members a family can have.
  static constexpr std::int32_t MAX_MEMBERS = 5;
};

class FamilyMembersSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "familyMembers";
  static const std::set<std::string>& accessReasons();
  static const std::set<std::string>& changedReasons();
  static const std::set<std::string>& confirmingReasons();

  // `family` is also the member operations. `settings` may be null (no removal flag).
  // `accountReady`: the ready account's id, none otherwise. `membersChanged` runs when the set
  // of members changes. Each family state of the shown account whose status read names no family
  // (it left, was removed, its family ended) tells `settings` (onFamilyGone). `scope`: a
  // supervisor on the default pool, where the four followers and every task run.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<family::IFamilyRepo> family;
    std::shared_ptr<family::IFamilyMembersRepo> members;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings;
    platform::Scope scope;
    platform::Flow<std::optional<std::string>> accountReady;
    std::function<void()> membersChanged;
    platform::StateStream<std::optional<account::Profile>> profile;
  };

  explicit FamilyMembersSharedViewModel(Collaborators collaborators);
  ~FamilyMembersSharedViewModel() override;

  platform::StateStream<FamilyMembersUiState> uiState() const { return state_.asStateStream(); }
  void refresh();
  // Picks a removable member; false when nothing changed.
  bool select(const std::string& accountId);
  void setAcknowledged(bool value);
  void remove();
  void closeRemoval();
  void reset() override;

  // The line for a failed removal.
  static std::string removalFailureText(const std::exception_ptr& failure);

 private:
  // The rows from the latest family state and profile.
  void show();
  void reload(const std::string& accountId);
  void removeSelected(const std::string& accountId, const std::string& member);
  void setFlag(bool value);
  template <class F>
  void edit(F change) {
    state_.update([&](FamilyMembersUiState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<family::IFamilyRepo> family_;
  std::shared_ptr<family::IFamilyMembersRepo> members_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  std::function<void()> membersChanged_;
  platform::StateStream<std::optional<account::Profile>> profile_;
  platform::MutableStateStream<FamilyMembersUiState> state_{FamilyMembersUiState{}};
  std::mutex showMutex_;
  KeptTask kept_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
