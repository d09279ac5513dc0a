#include "app/signin/preferred_name_view_model.hpp"

#include <utility>

#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::PreferredNameUiState;

namespace {
// Binds the shared view model to the variant first, so the state read next is the variant's.
std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> prepared(
    std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> shared, bool isSignup) {
  shared->prepare(isSignup);
  return shared;
}
}  // namespace

PreferredNameViewModel::PreferredNameViewModel(bool isSignup, QObject* parent)
    : PreferredNameViewModel(isSignup, di::Inject().preferredNameSharedViewModel(), parent) {}

PreferredNameViewModel::PreferredNameViewModel(bool isSignup,
                                               std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> shared,
                                               QObject* parent)
    : ViewModel(parent),
      isSignup_(isSignup),
      shared_(prepared(std::move(shared), isSignup)),
      uiState_(shared_->uiState().value()),
      visit_(
          uiState_, [](const PreferredNameUiState& state) { return state.isPresented; },
          [](const PreferredNameUiState& shown, PreferredNameUiState& blank) { blank.name = shown.name; }),
      shownName_(uiState_.name) {
  follow<PreferredNameUiState>(shared_->uiState(), [this](const PreferredNameUiState& state) { deliver(state); });
}

PreferredNameViewModel::~PreferredNameViewModel() { end(); }

QString PreferredNameViewModel::name() const {
  const PreferredNameUiState now = shared_->uiState().value();
  return QString::fromStdString(shownName_.read(now.isPresented, now.name));
}

QVariant PreferredNameViewModel::errorMessage() const {
  return uiState_.errorMessage ? QVariant(QString::fromStdString(*uiState_.errorMessage)) : QVariant();
}

void PreferredNameViewModel::deliver(const PreferredNameUiState& state) {
  // Its visit let go (the step left, the name saved): the page on its way out keeps the name it
  // showed; the rest (no longer saving, no error) it takes, as a stream may bring the blank state
  // alone.
  PreferredNameUiState next = visit_.next(uiState_, state);
  if (next == uiState_) return;
  uiState_ = std::move(next);
  Q_EMIT uiStateChanged();
}

void PreferredNameViewModel::setName(const QString& name) {
  fromQml([&] { shared_->setName(name.toStdString()); });
}
void PreferredNameViewModel::save() {
  fromQml([&] { shared_->save(); });
}
void PreferredNameViewModel::skip() {
  fromQml([&] { shared_->skip(); });
}
void PreferredNameViewModel::dismissError() {
  fromQml([&] { shared_->dismissError(); });
}

}  // namespace vorla::app
