#pragma once
// The e-mail change from Settings: the form with the new address, its confirmation with the
// device owner, and the request that mails a code to the new address. The code itself is
// entered on the e-mail change verifier.

#include <boost/describe.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/services/device_owner_repo.hpp"

namespace vorla::sharedviewmodel {

// Prints both addresses: never log it.
struct EditEmailUiState {
  std::string currentEmail;  // the account's address when the form was prepared
  std::string email;         // the new address as typed
  bool isSaving = false;     // the change request runs; the form is locked
  std::optional<std::string> errorMessage;

  bool operator==(const EditEmailUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(EditEmailUiState, (), (currentEmail, email, isSaving, errorMessage))

class EditEmailSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "editEmail";
  static constexpr std::string_view LOG_TAG = "EditEmail";
  static constexpr std::string_view INVALID_EMAIL = "Enter a valid email address.";
  static constexpr std::string_view SAME_EMAIL = "Enter a different email address.";
  static constexpr std::string_view CHANGE_FAILED = "We couldn’t start the email change.";
  static constexpr std::string_view DEVICE_OWNER_REASON = "Confirm it’s you before changing your email.";

  // `scope`: a supervisor on the default pool.
  EditEmailSharedViewModel(std::shared_ptr<account::IAuthRepo> authRepo,
                           std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsCoordinator,
                           std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner,
                           std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope);
  ~EditEmailSharedViewModel() override;

  platform::StateStream<EditEmailUiState> uiState() const { return state_.asStateStream(); }

  // Trimmed and lower-cased (root locale).
  static std::string normalizedEmail(std::string_view email);

  void prepareForEditing();
  void setEmail(const std::string& email);
  // A valid address that differs from `currentEmail`, both normalised.
  bool isEmailValid(const std::string& email, const std::string& currentEmail) const;
  void continueToConfirmation();
  void cancelConfirmation();
  void confirmEmailChange();
  void cancelEditing();
  void dismissError();
  void reset() override;

 private:
  EditEmailUiState freshState() const;
  std::string accountEmail() const;
  void runChange(const std::string& email);

  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner_;
  platform::MutableStateStream<EditEmailUiState> state_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
