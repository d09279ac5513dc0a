// The gallery's settings pages (import Vorla.Settings.Gallery): SettingsPageSamples makes each
// page's view model over a fixed state of its own (no shared core): the main page of a signed-in
// account, sign-out, delete account (acknowledged, with a pending deletion), the address being
// edited and its confirmation. Only the settings renderer links it.
#include <QObject>
#include <QtQml/qqml.h>

#include <memory>
#include <vector>

#include "app/settings/delete_account_view_model.hpp"
#include "app/settings/settings_main_view_model.hpp"
#include "app/settings/sign_out_view_model.hpp"
#include "app/signin/edit_email_view_model.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app {
namespace {

namespace sa = sharedviewmodel::settings_account;
namespace sm = sharedviewmodel::settings_main;
using sharedviewmodel::DeleteAccountUiState;
using sharedviewmodel::EditEmailUiState;
using sharedviewmodel::SignOutUiState;

class SettingsPageSamples : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* mainPage() {
    return new SettingsMainViewModel(main_.asStateStream(), nullptr, nullptr, this);
  }
  Q_INVOKABLE QObject* signOut() {
    return new SignOutViewModel(SignOutCalls{.uiState = signOut_.asStateStream(),
                                             .confirmSignOut = [] {},
                                             .cancel = [] {},
                                             .dismissError = [] {}},
                                this);
  }
  Q_INVOKABLE QObject* deleteAccount() {
    return new DeleteAccountViewModel(DeleteAccountCalls{.uiState = deletion_.asStateStream(),
                                                         .retryDeletion = [] {},
                                                         .setAcknowledged = [](bool) {},
                                                         .beginDeletion = [] {},
                                                         .dismissError = [] {}},
                                      this);
  }
  Q_INVOKABLE QObject* editEmail() { return new EditEmailViewModel(calls(), nullptr, this); }
  Q_INVOKABLE QObject* confirmation() { return new EmailChangeConfirmationViewModel(calls(), this); }

 private:
  EditEmailCalls calls() {
    return EditEmailCalls{.uiState = email_.asStateStream(),
                          .prepareForEditing = [] {},
                          .setEmail = [](const std::string&) {},
                          .isEmailValid = [](const std::string& email, const std::string& current) { return email != current; },
                          .continueToConfirmation = [] {},
                          .confirmEmailChange = [] {},
                          .dismissError = [] {}};
  }

  platform::MutableStateStream<SettingsMainViewModel::UiState> main_{
      sm::Content{.versionString = "1.2 (34)",
                  .accountState = sa::SignedIn{"robin@example.test", "Robin"},
                  .showInferenceStats = true,
                  .notifications = model::NotificationSetting::ON}};
  platform::MutableStateStream<SignOutUiState> signOut_{SignOutUiState{}};
  platform::MutableStateStream<DeleteAccountUiState> deletion_{
      DeleteAccountUiState{.acknowledged = true, .hasPendingDeletion = true}};
  platform::MutableStateStream<EditEmailUiState> email_{
      EditEmailUiState{.currentEmail = "robin@example.test", .email = "robin.new@example.test"}};
};

const bool registered = [] {
  qmlRegisterType<SettingsPageSamples>("Vorla.Settings.Gallery", 1, 0, "SettingsPageSamples");
  return true;
}();

}  // namespace
}  // namespace vorla::app

#include "settings_page_samples.moc"
