#pragma once
// The user interface's holder of the chat list state: it wraps the shared chat list view model,
// republishes its state on the main thread and hands the shared view model and the root
// coordinator to the views, which forward every action to them. The state at construction is
// read synchronously; no observation starts by itself: each view that shows the list holds its
// own (ChatListObservation, or observe() from C++) while it is shown, and every state an
// observation delivers is assigned unchanged, one uiStateChanged each, equal or not.
// Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "platform/qt/id_list_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_ui_state.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}
namespace vorla::sharedviewmodel {
class ChatListSharedViewModel;
}

namespace vorla::app {

class ChatListViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made once by the root view model")
  // The page's chats: the record's fields, then isPinned, isUntitled and isAgentConversation.
  Q_PROPERTY(QObject* chats READ chats CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY uiStateChanged)
  Q_PROPERTY(bool hasMoreChats READ hasMoreChats NOTIFY uiStateChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY uiStateChanged)
  // Each hit: conversationId, title, snippet (or null), targetMessageId, matchCount,
  // formattedLastActivity.
  Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSearching READ isSearching NOTIFY uiStateChanged)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY uiStateChanged)
  // The id, "draft", or null.
  Q_PROPERTY(QVariant selectedConversationId READ selectedConversationId NOTIFY uiStateChanged)
  Q_PROPERTY(QStringList titleGeneratingConversationIds READ titleGeneratingConversationIds NOTIFY uiStateChanged)

 public:
  // Over the process's chat list and root coordinator (through the accessor object).
  explicit ChatListViewModel(QObject* parent = nullptr);
  ChatListViewModel(std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> sharedViewModel,
                    std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator, QObject* parent = nullptr);
  ~ChatListViewModel() override;

  const sharedviewmodel::ChatListUiState& uiState() const { return uiState_; }
  const std::shared_ptr<sharedviewmodel::ChatListSharedViewModel>& sharedViewModel() const { return shared_; }
  const std::shared_ptr<flowcoordinator::RootCoordinator>& rootCoordinator() const { return root_; }

  // One observation of the shared state: each state it delivers is assigned. It ends when
  // dropped or cancelled (the view left) or when the shared stream ends; the last state stays.
  [[nodiscard]] SharedStateObservation observe();

  platform::IdListModel<model::ChatListItem>& chatRows() { return *chats_; }
  QObject* chats() const { return chats_.get(); }
  bool isLoading() const { return uiState_.isLoading; }
  bool hasMoreChats() const { return uiState_.hasMoreChats; }
  QString searchQuery() const;
  QVariantList searchResults() const;
  bool isSearching() const { return uiState_.isSearching; }
  bool isRefreshing() const { return uiState_.isRefreshing; }
  bool isSyncing() const { return uiState_.isSyncing; }
  QVariant selectedConversationId() const;
  QStringList titleGeneratingConversationIds() const;

  // Row lookups by conversation id: null when absent.
  Q_INVOKABLE QVariant noteLabel(const QString& conversationId) const;
  Q_INVOKABLE QVariant agentName(const QString& conversationId) const;
  Q_INVOKABLE QString agentIcon(const QString& conversationId) const;

  // The shared view model's actions.
  Q_INVOKABLE void selectConversation(const QString& conversationId);
  Q_INVOKABLE void openSearchResult(int index);
  Q_INVOKABLE void beginSearch();
  Q_INVOKABLE void updateSearchQuery(const QString& query);
  Q_INVOKABLE void endSearch();
  Q_INVOKABLE void renameConversation(const QString& conversationId, const QString& name);
  // `done` hears whether the name was stored (on the shared view model's thread) and shows a
  // refusal itself (ChatRenameProgress).
  void renameConversation(const QString& conversationId, const QString& name, std::function<void(bool stored)> done);
  Q_INVOKABLE void deleteConversation(const QString& conversationId);
  Q_INVOKABLE void setConversationPinned(const QString& conversationId, bool pinned);
  Q_INVOKABLE void regenerateTitle(const QString& conversationId);
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMoreChats();
  // The root coordinator's settings, connectors and agents flows, and its main step without a
  // tab target.
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openConnectors();
  Q_INVOKABLE void openAgents();
  Q_INVOKABLE void toMain();
  // The process's notes view model shows the feed (through the accessor object).
  Q_INVOKABLE void showFeed();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  void assign(const sharedviewmodel::ChatListUiState& state);
  const model::ChatListItem* chatWithId(const QString& conversationId) const;

  std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> shared_;
  std::shared_ptr<flowcoordinator::RootCoordinator> root_;
  sharedviewmodel::ChatListUiState uiState_;
  std::unique_ptr<platform::IdListModel<model::ChatListItem>> chats_;
  // Ended in the destructor, before the members the deliveries touch.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A view's observation of the chat list while it is shown: active (the default) with a view
// model, it observes; inactive, without a view model, or destroyed, it does not.
class ChatListObservation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::ChatListViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  using QObject::QObject;
  ~ChatListObservation() override;

  ChatListViewModel* viewModel() const { return viewModel_; }
  void setViewModel(ChatListViewModel* viewModel);
  bool active() const { return active_; }
  void setActive(bool active);
  bool isObserving() const { return observation_.isActive(); }

 Q_SIGNALS:
  void viewModelChanged();
  void activeChanged();

 private:
  void restart();

  QPointer<ChatListViewModel> viewModel_;
  bool active_ = true;
  SharedStateObservation observation_;
};

}  // namespace vorla::app
