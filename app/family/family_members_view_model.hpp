#pragma once
// The family's members as the screens see them: the shared members view model's state mirrored
// on the main thread (seeded with its current value, then every delivered state assigned, held
// weakly, one uiStateChanged each), and the shared view model itself, which the screens call.
// Every instance mirrors the process's one shared view model; several screens hold their own.
// Main thread.
//
// QML (import Vorla.Family): the owner keeps one as its own state object:
//   FamilyMembersViewModel { id: members }
//   members.uiState.rows[0].accountId; members.refresh()

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/bridge/view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"

namespace vorla::app {

// A row as QML reads it: {accountId, name (text or null), isSelf, pending, removable}.
QVariantMap familyMemberRowForQml(const sharedviewmodel::FamilyMemberRow& row);
// The state as QML reads it: {accountId (text or null), rows (familyMemberRowForQml each, in
// order), isLoading, loadError (text or null), selected (a row or null), acknowledged,
// isRemoving, errorMessage (text or null), removed, departure ("leave", "end" or null),
// visible, canRemove}.
QVariantMap familyMembersStateForQml(const sharedviewmodel::FamilyMembersUiState& state);

class FamilyMembersViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See familyMembersStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model; none while no process container runs (a gallery): the
  // empty state, every call does nothing.
  explicit FamilyMembersViewModel(QObject* parent = nullptr);
  explicit FamilyMembersViewModel(std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel> shared,
                                  QObject* parent = nullptr);
  ~FamilyMembersViewModel() override;

  const sharedviewmodel::FamilyMembersUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const { return familyMembersStateForQml(uiState_); }
  const std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel>& shared() const { return shared_; }

  // QML's face of the shared view model's calls, one call each.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE bool select(const QString& accountId);
  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void remove();
  Q_INVOKABLE void closeRemoval();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel> shared_;
  sharedviewmodel::FamilyMembersUiState uiState_;
};

}  // namespace vorla::app
