/*
 * Mirrors the process's shared members state for QML and passes the screens' calls on to the
 * shared view model. The constructor copies the current state and then follows the later ones;
 * each delivery replaces the copy and emits uiStateChanged, upon which QML reads a new map built
 * from it. Calls go the other way through fromQml, and what they change comes back as a delivered
 * state. Without a shared view model the state stays at its defaults and the calls do nothing.
 */
#include "app/family/family_members_view_model.hpp"

#include <QPointer>

#include <utility>

#include "app/family/family_qml_values.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"

namespace vorla::app {

using sharedviewmodel::FamilyDeparture;
using sharedviewmodel::FamilyMemberRow;
using sharedviewmodel::FamilyMembersSharedViewModel;
using sharedviewmodel::FamilyMembersUiState;

namespace {

// No departure gives an invalid QVariant, so QML can tell "none offered" from either name.
QVariant departureName(const std::optional<FamilyDeparture>& departure) {
  if (!departure) return {};
  return *departure == FamilyDeparture::END ? QStringLiteral("end") : QStringLiteral("leave");
}

// The process's shared view model, or none while no process container runs (a gallery drawing
// the screens on their own): a view made in QML must not throw.
std::shared_ptr<FamilyMembersSharedViewModel> processMembers() {
  // Only the lookup of the container is inside the try, so a missing container reads as null while
  // an error from getOrNull below still reaches the caller.
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  return container->getOrNull<FamilyMembersSharedViewModel>();
}

}  // namespace

QVariantMap familyMemberRowForQml(const FamilyMemberRow& row) {
  return {{"accountId", QString::fromStdString(row.accountId)},
          {"name", optionalText(row.name)},
          {"isSelf", row.isSelf},
          {"pending", row.pending},
          {"removable", row.removable}};
}

QVariantMap familyMembersStateForQml(const FamilyMembersUiState& state) {
  QVariantList rows;
  rows.reserve(static_cast<qsizetype>(state.rows.size()));
  for (const auto& row : state.rows) rows.push_back(familyMemberRowForQml(row));
  return {{"accountId", optionalText(state.accountId)},
          {"rows", rows},
          {"isLoading", state.isLoading},
          {"loadError", optionalText(state.loadError)},
          {"selected", state.selected ? QVariant(familyMemberRowForQml(*state.selected)) : QVariant()},
          {"acknowledged", state.acknowledged},
          {"isRemoving", state.isRemoving},
          {"errorMessage", optionalText(state.errorMessage)},
          {"removed", state.removed},
          {"departure", departureName(state.departure)},
          {"visible", state.visible()},
          {"canRemove", state.canRemove()}};
}

FamilyMembersViewModel::FamilyMembersViewModel(QObject* parent)
    : FamilyMembersViewModel(processMembers(), parent) {}

FamilyMembersViewModel::FamilyMembersViewModel(std::shared_ptr<FamilyMembersSharedViewModel> shared, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  if (!shared_) return;
  const auto states = shared_->uiState();
  // Seeded before following, so uiState() is already current when the constructor returns, with no
  // signal for this first value.
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<FamilyMembersUiState>(states, [self = QPointer<FamilyMembersViewModel>(this)](const auto& state) {
    if (!self) return;
    // Assigned before the signal, as handlers read uiState back while it is being emitted.
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

// end() is called here while shared_ and uiState_ still exist; they are gone by the time the base
// class's destructor runs.
FamilyMembersViewModel::~FamilyMembersViewModel() { end(); }

void FamilyMembersViewModel::refresh() {
  fromQml([&] {
    if (shared_) shared_->refresh();
  });
}

bool FamilyMembersViewModel::select(const QString& accountId) {
  // Starts false, so having no shared view model reads as nothing changed. The lambda fills it by
  // reference, which relies on fromQml running it before returning.
  bool changed = false;
  fromQml([&] { changed = shared_ && shared_->select(accountId.toStdString()); });
  return changed;
}

void FamilyMembersViewModel::setAcknowledged(bool value) {
  fromQml([&] {
    if (shared_) shared_->setAcknowledged(value);
  });
}

void FamilyMembersViewModel::remove() {
  fromQml([&] {
    if (shared_) shared_->remove();
  });
}

void FamilyMembersViewModel::closeRemoval() {
  fromQml([&] {
    if (shared_) shared_->closeRemoval();
  });
}

}  // namespace vorla::app
