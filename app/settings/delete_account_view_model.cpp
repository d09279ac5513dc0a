/*
 * Links the delete-account page to the shared view model through a bundle of one state stream and
 * four functions. Deliveries flow into uiState_, which the properties read, while the page's
 * actions go out through calls_ and do not touch uiState_ themselves.
 */
#include "app/settings/delete_account_view_model.hpp"

#include <QPointer>

#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::DeleteAccountUiState;

std::optional<DeleteAccountCalls> DeleteAccountCalls::fromProcess() {
  auto shared = di::Inject().deleteAccountSharedViewModel();
  if (!shared) return std::nullopt;
  // Each function captures the shared pointer by value, so the shared view model lives at least as
  // long as this bundle or a copy of it.
  return DeleteAccountCalls{
      .uiState = shared->uiState(),
      .retryDeletion = [shared] { shared->retryDeletion(); },
      .setAcknowledged = [shared](bool value) { shared->setAcknowledged(value); },
      .beginDeletion = [shared] { shared->beginDeletion(); },
      .dismissError = [shared] { shared->dismissError(); },
  };
}

DeleteAccountViewModel::DeleteAccountViewModel(QObject* parent)
    : DeleteAccountViewModel(DeleteAccountCalls::fromProcess(), parent) {}

DeleteAccountViewModel::DeleteAccountViewModel(std::optional<DeleteAccountCalls> calls, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)) {
  // Without calls nothing is followed, and uiState_ stays as default-constructed.
  if (!calls_) return;
  uiState_ = calls_->uiState.value();
  follow<DeleteAccountUiState>(calls_->uiState,
                               [self = QPointer<DeleteAccountViewModel>(this)](const DeleteAccountUiState& state) {
                                 if (!self) return;
                                 self->uiState_ = state;
                                 Q_EMIT self->uiStateChanged();
                               });
}

DeleteAccountViewModel::~DeleteAccountViewModel() { end(); }

QVariant DeleteAccountViewModel::errorMessage() const { return platform::toQml(uiState_.errorMessage); }

void DeleteAccountViewModel::retryDeletion() {
  fromQml([&] { if (calls_) calls_->retryDeletion(); });
}
// The value is only passed on: acknowledged changes once the stream delivers a state that carries
// it, so a checkbox should follow the property.
void DeleteAccountViewModel::setAcknowledged(bool value) {
  fromQml([&] { if (calls_) calls_->setAcknowledged(value); });
}
void DeleteAccountViewModel::beginDeletion() {
  fromQml([&] { if (calls_) calls_->beginDeletion(); });
}
void DeleteAccountViewModel::dismissError() {
  fromQml([&] { if (calls_) calls_->dismissError(); });
}

}  // namespace vorla::app
