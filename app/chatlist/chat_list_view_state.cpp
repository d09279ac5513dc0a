/*
 * Backs the chat drawer's QML. The dialog and search setters return early on an unchanged value,
 * so a binding that writes back does not signal or query again. Row actions read the chat's id
 * from its row map and pass it to the view model, a weak pointer that is checked before use.
 * Rename and delete share one target chat, stored before either dialog opens. A rename also goes
 * through the progress object, whose completion closes the alert, shows the failure or opens the
 * alert again.
 */
#include "app/chatlist/chat_list_view_state.hpp"

#include <QVariantMap>

#include "app/chatlist/chat_list_qml.hpp"

namespace vorla::app {

namespace {
QString idOf(const QVariant& chat) { return chat.toMap().value("id").toString(); }
}  // namespace

void ChatListViewState::setViewModel(ChatListViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  viewModel_ = viewModel;
  Q_EMIT viewModelChanged();
}

void ChatListViewState::setRenaming(bool value) {
  if (isRenaming_ == value) return;
  isRenaming_ = value;
  // Runs before the signal, so whoever reacts to it finds the progress already reset. The reset
  // also retires the current attempt, so a late answer no longer acts on this alert directly.
  renameProgress_->setShown(value);
  Q_EMIT isRenamingChanged();
}

void ChatListViewState::setRenameText(const QString& text) {
  if (renameText_ == text) return;
  renameText_ = text;
  Q_EMIT renameTextChanged();
}

void ChatListViewState::setConfirmingDelete(bool value) {
  if (isConfirmingDelete_ == value) return;
  isConfirmingDelete_ = value;
  Q_EMIT isConfirmingDeleteChanged();
}

void ChatListViewState::setSearchText(const QString& text) {
  if (searchText_ == text) return;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  if (viewModel_) viewModel_->updateSearchQuery(searchText_);
}

void ChatListViewState::setSearchPresented(bool value) {
  if (isSearchPresented_ == value) return;
  isSearchPresented_ = value;
  Q_EMIT isSearchPresentedChanged();
  if (isSearchPresented_) {
    if (viewModel_) viewModel_->beginSearch();
    return;
  }
  // With "tea" typed, this sends one empty query before the search ends; with the text already
  // empty it sends none.
  setSearchText(QString());
  if (viewModel_) viewModel_->endSearch();
}

void ChatListViewState::setOwnsViewModels(bool owns) {
  if (!owns || cloudSync_) return;  // made once, kept for the view's life
  cloudSync_ = new CloudSyncViewModel(this);
  heldFamily_ = new HeldFamilyAccessViewModel(this);
  // Both models exist by now, as this one signal covers ownsViewModels, cloudSync and heldFamily.
  Q_EMIT ownsViewModelsChanged();
}

QString ChatListViewState::deleteMessage() const {
  // With no target the map is empty and isShared reads false, which gives the wording for a chat
  // that is not shared.
  return deleteChatMessage(actionTarget_.toMap().value("isShared").toBool());
}

void ChatListViewState::openDestination(const QString& kind) {
  if (!viewModel_) return;
  if (kind == QLatin1String("home")) {
    viewModel_->showFeed();
    Q_EMIT closeRequested();
  } else if (kind == QLatin1String("connectors")) {
    viewModel_->openConnectors();
  } else if (kind == QLatin1String("agents")) {
    viewModel_->openAgents();
  } else if (kind == QLatin1String("settings")) {
    viewModel_->openSettings();
  }
}

void ChatListViewState::select(const QVariant& chat) {
  if (!viewModel_) return;
  viewModel_->selectConversation(idOf(chat));
  viewModel_->toMain();
  Q_EMIT closeRequested();
}

void ChatListViewState::openResult(int index) {
  if (!viewModel_) return;
  // The index refers to the results as they stand, so it is used before dismissing the search
  // sends an empty query.
  viewModel_->openSearchResult(index);
  viewModel_->toMain();
  setSearchPresented(false);
  Q_EMIT closeRequested();
}

void ChatListViewState::openResultFor(const QString& conversationId) {
  if (!viewModel_) return;
  const auto& results = viewModel_->uiState().searchResults;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].conversationId == conversationId.toStdString()) {
      // For ids c1, c2, c2 and a request for c2 this opens index 1. Returning at once matters,
      // since opening clears the search whose results the loop walks.
      openResult(static_cast<int>(i));
      return;
    }
  }
}

void ChatListViewState::requestRename(const QVariant& chat) {
  actionTarget_ = chat;
  Q_EMIT actionTargetChanged();
  // The text is in place before the alert opens, so it never shows the name from an earlier
  // rename.
  setRenameText(chat.toMap().value("name").toString());
  setRenaming(true);
}

void ChatListViewState::regenerateTitle(const QVariant& chat) {
  if (viewModel_) viewModel_->regenerateTitle(idOf(chat));
}

void ChatListViewState::togglePinned(const QVariant& chat) {
  // The new state is the opposite of what the row map says; a map without isPinned counts as
  // unpinned, so the chat gets pinned.
  if (viewModel_) viewModel_->setConversationPinned(idOf(chat), !chat.toMap().value("isPinned").toBool());
}

void ChatListViewState::requestDelete(const QVariant& chat) {
  actionTarget_ = chat;
  Q_EMIT actionTargetChanged();
  setConfirmingDelete(true);
}

void ChatListViewState::saveRename() {
  if (renameProgress_->isSaving()) return;
  if (!viewModel_ || !actionTarget_.isValid() || ChatRenameProgress::isBlank(renameText_)) {
    // Nothing to store: the alert closes at once.
    setRenaming(false);
    if (viewModel_ && actionTarget_.isValid()) viewModel_->renameConversation(idOf(actionTarget_), renameText_);
    return;
  }
  // A copy, because the person may pick another row before the answer comes, and a refusal must
  // reopen the alert for this chat.
  const QVariant target = actionTarget_;
  viewModel_->renameConversation(idOf(target), renameText_,
                                 renameProgress_->begin([this] { setRenaming(false); }, idOf(target), renameText_,
                                                        [this, target](const QString&, const QString& typed) {
                                                          // Either dialog being open means actionTarget_ is in
                                                          // use; returning false leaves the target alone and
                                                          // the refusal becomes a toast.
                                                          if (isRenaming_ || isConfirmingDelete_) return false;
                                                          actionTarget_ = target;
                                                          Q_EMIT actionTargetChanged();
                                                          setRenameText(typed);
                                                          setRenaming(true);
                                                          return true;
                                                        }));
}

void ChatListViewState::confirmDelete() {
  // Closing the dialog leaves actionTarget_ as it was, so the id can still be read below.
  setConfirmingDelete(false);
  if (viewModel_ && actionTarget_.isValid()) viewModel_->deleteConversation(idOf(actionTarget_));
}

void ChatListViewState::rowShown(const QString& conversationId) {
  if (!viewModel_) return;
  const auto last = lastChatIdOf(viewModel_->uiState());
  // An empty list has no last id and asks for nothing. Each showing of the last row calls again;
  // no request is remembered here.
  if (last && *last == conversationId.toStdString()) viewModel_->loadMoreChats();
}

void ChatListViewState::refresh() {
  if (viewModel_) viewModel_->refresh();
}

}  // namespace vorla::app
