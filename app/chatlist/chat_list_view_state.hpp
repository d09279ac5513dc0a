#pragma once
// The drawer's chat list state and actions (ChatListView): the rename and delete dialogs with
// the chat they act on, the search text and whether the search is presented, and every action
// of its rows, results and destinations, each one call on the chat list view model (its shared
// view model, its root coordinator, or the notes view model for Home). Navigating to Home, a
// chat or a result ends with closeRequested (the host closes the drawer); the flows do not. The
// search handlers run on changes only: presenting begins the search, dismissing clears the text
// and ends it, and each change of the text is one query. Main thread.
//
// QML (import Vorla.ChatList): ChatListViewState { viewModel: ...; ownsViewModels: true;
//                                                  onCloseRequested: ... }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/chatlist/chat_rename_progress.hpp"
#include "app/family/held_family_access_view_model.hpp"
#include "app/settings/cloud_sync_view_model.hpp"

namespace vorla::app {

class ChatListViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::ChatListViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(bool isRenaming READ isRenaming WRITE setRenaming NOTIFY isRenamingChanged)
  Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
  // The rename alert's Save: saving until stored (the alert closes) or refused (it says so).
  Q_PROPERTY(vorla::app::ChatRenameProgress* renameProgress READ renameProgress CONSTANT)
  // The chat's row map (as the rows have it), or null.
  Q_PROPERTY(QVariant actionTarget READ actionTarget NOTIFY actionTargetChanged)
  Q_PROPERTY(bool isConfirmingDelete READ isConfirmingDelete WRITE setConfirmingDelete NOTIFY isConfirmingDeleteChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool isSearchPresented READ isSearchPresented WRITE setSearchPresented NOTIFY isSearchPresentedChanged)
  Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY actionTargetChanged)
  // Set true once (the view's default), the state makes the view's own sync and held-family view
  // models over the process's shared ones; null until then (the gallery and tests never set it).
  Q_PROPERTY(bool ownsViewModels READ ownsViewModels WRITE setOwnsViewModels NOTIFY ownsViewModelsChanged)
  Q_PROPERTY(vorla::app::CloudSyncViewModel* cloudSync READ cloudSync NOTIFY ownsViewModelsChanged)
  Q_PROPERTY(vorla::app::HeldFamilyAccessViewModel* heldFamily READ heldFamily NOTIFY ownsViewModelsChanged)

 public:
  using QObject::QObject;

  ChatListViewModel* viewModel() const { return viewModel_; }
  void setViewModel(ChatListViewModel* viewModel);
  bool isRenaming() const { return isRenaming_; }
  void setRenaming(bool value);
  QString renameText() const { return renameText_; }
  void setRenameText(const QString& text);
  ChatRenameProgress* renameProgress() const { return renameProgress_; }
  QVariant actionTarget() const { return actionTarget_; }
  bool isConfirmingDelete() const { return isConfirmingDelete_; }
  void setConfirmingDelete(bool value);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  bool isSearchPresented() const { return isSearchPresented_; }
  void setSearchPresented(bool value);
  QString deleteMessage() const;
  bool ownsViewModels() const { return cloudSync_ != nullptr; }
  void setOwnsViewModels(bool owns);
  CloudSyncViewModel* cloudSync() const { return cloudSync_; }
  HeldFamilyAccessViewModel* heldFamily() const { return heldFamily_; }

  // "home", "connectors", "agents" or "settings".
  Q_INVOKABLE void openDestination(const QString& kind);
  // A row's tap (its chat's row map).
  Q_INVOKABLE void select(const QVariant& chat);
  // An index into the view model's searchResults.
  Q_INVOKABLE void openResult(int index);
  // The first result of the conversation; none: nothing.
  Q_INVOKABLE void openResultFor(const QString& conversationId);
  // The four row actions.
  Q_INVOKABLE void requestRename(const QVariant& chat);
  Q_INVOKABLE void regenerateTitle(const QVariant& chat);
  Q_INVOKABLE void togglePinned(const QVariant& chat);
  Q_INVOKABLE void requestDelete(const QVariant& chat);
  // The dialogs' buttons: each closes its dialog; a missing target does nothing more.
  Q_INVOKABLE void saveRename();
  Q_INVOKABLE void cancelRename() { setRenaming(false); }
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete() { setConfirmingDelete(false); }
  // A row came into view: the next page when it is the flat list's last chat.
  Q_INVOKABLE void rowShown(const QString& conversationId);
  // Pull to refresh.
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void viewModelChanged();
  void isRenamingChanged();
  void renameTextChanged();
  void actionTargetChanged();
  void isConfirmingDeleteChanged();
  void searchTextChanged();
  void isSearchPresentedChanged();
  void closeRequested();
  void ownsViewModelsChanged();

 private:
  QPointer<ChatListViewModel> viewModel_;
  bool isRenaming_ = false;
  ChatRenameProgress* renameProgress_ = new ChatRenameProgress(this);
  QString renameText_;
  QVariant actionTarget_;
  bool isConfirmingDelete_ = false;
  QString searchText_;
  bool isSearchPresented_ = false;
  CloudSyncViewModel* cloudSync_ = nullptr;
  HeldFamilyAccessViewModel* heldFamily_ = nullptr;
};

}  // namespace vorla::app
