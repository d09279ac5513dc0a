#pragma once
// The menu bar's "Chat" menu: the flags its entries are enabled from (MacChatMenuState::make
// over the main window's feed, chat and chat-list view models, and the pure reading it rests
// on), the refresh that keeps the menu model's state current, and the entries' actions, each of
// which reads the menu model's state again when it runs and does nothing when its own condition
// no longer holds. Main thread only.
//
// QML (import Vorla.Chat.Screen):
//   MacMenuStateRefresh { menu: MacMenuModel; feed: …; chat: …; chatList: …
//                         isMainWindowKey: presenter.isMainWindowKey; isAppReady: presenter.isAppReady }
//   MacChatMenuActions { id: actions; menu: MacMenuModel; feed: …; chat: …; chatList: … }
//   onTriggered: actions.togglePinned()

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/chatlist/chat_list_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_menu_state.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::app {

// What the chat flags are read from, as plain values.
struct MacChatMenuInputs {
  // The chat is shown (the notes state's isChatShown; it stays true while the card closes).
  bool isChatShown = false;
  flowcoordinator::NotesFlowStep notesStep = flowcoordinator::NotesFlowStep::IDLE;
  const sharedviewmodel::ChatUiState* chat = nullptr;
  // The chat input bars on screen.
  int shownInputBars = 0;
  const platform::SharedVector<model::ChatListItem>* chats = nullptr;
  // The home feed can return home: its chat card is meant to be up or its path is not at the
  // root (the feed view model's canGoHome).
  bool canGoHome = false;

  MacChatMenuState flags() const;
  // The whole menu state: every field from these while the main window is key and the app is
  // ready, all false otherwise (also without a chat state).
  MacMenuState menuState(bool isMainWindowKey, bool isAppReady) const;
};

// The whole menu state over the view models' current states (all false without all three).
MacMenuState macMenuStateFor(bool isMainWindowKey, bool isAppReady, const FeedViewModel* feed,
                             const chat::ChatViewModel* chat, const ChatListViewModel* chatList);

// Recomputes the menu model's state after every change notice (every signal) of the view models
// it is given and of the window flags, once per main-loop turn (the notices of one change arrive
// together),
// and pushes it into `menu`, which republishes only a real change. Without all three view
// models the state is all false. It also gives the menu model its "Stop Reply".
class MacMenuStateRefresh : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacMenuModel* menu READ menu WRITE setMenu NOTIFY inputsChanged)
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::chat::ChatViewModel* chat READ chat WRITE setChat NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::ChatListViewModel* chatList READ chatList WRITE setChatList NOTIFY inputsChanged)
  Q_PROPERTY(bool isMainWindowKey READ isMainWindowKey WRITE setMainWindowKey NOTIFY inputsChanged)
  Q_PROPERTY(bool isAppReady READ isAppReady WRITE setAppReady NOTIFY inputsChanged)

 public:
  explicit MacMenuStateRefresh(QObject* parent = nullptr);
  ~MacMenuStateRefresh() override;

  MacMenuModel* menu() const { return menu_; }
  void setMenu(MacMenuModel* menu);
  FeedViewModel* feed() const { return feed_; }
  void setFeed(FeedViewModel* feed);
  // QML: the root view model's feedViewModel (not a QML type of its own).
  QObject* feedObject() const { return feed_; }
  void setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
  chat::ChatViewModel* chat() const { return chat_; }
  void setChat(chat::ChatViewModel* chat);
  ChatListViewModel* chatList() const { return chatList_; }
  void setChatList(ChatListViewModel* chatList);
  bool isMainWindowKey() const { return isMainWindowKey_; }
  void setMainWindowKey(bool key);
  bool isAppReady() const { return isAppReady_; }
  void setAppReady(bool ready);

  // Computes and pushes the state now.
  void refreshState();

 Q_SIGNALS:
  void inputsChanged();

 private Q_SLOTS:
  void scheduleRefresh();

 private:
  // Every signal of `source` schedules a refresh.
  void followChangeNotices(QObject* source);

  QPointer<MacMenuModel> menu_;
  QPointer<FeedViewModel> feed_;
  QPointer<chat::ChatViewModel> chat_;
  QPointer<ChatListViewModel> chatList_;
  bool isMainWindowKey_ = false;
  bool isAppReady_ = false;
  bool refreshPending_ = false;
};

// The entries' actions (see each); none reports an error of its own.
class MacChatMenuActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacMenuModel* menu READ menu WRITE setMenu NOTIFY inputsChanged)
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::chat::ChatViewModel* chat READ chat WRITE setChat NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::ChatListViewModel* chatList READ chatList WRITE setChatList NOTIFY inputsChanged)

 public:
  // Shows a file panel and hands the picked files to the callback (tests give their own).
  using OpenPanel = std::function<void(std::function<void(std::vector<std::filesystem::path>)>)>;

  explicit MacChatMenuActions(QObject* parent = nullptr);

  MacMenuModel* menu() const { return menu_; }
  void setMenu(MacMenuModel* menu);
  FeedViewModel* feed() const { return feed_; }
  void setFeed(FeedViewModel* feed);
  // QML: the root view model's feedViewModel (not a QML type of its own).
  QObject* feedObject() const { return feed_; }
  void setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
  chat::ChatViewModel* chat() const { return chat_; }
  void setChat(chat::ChatViewModel* chat);
  ChatListViewModel* chatList() const { return chatList_; }
  void setChatList(ChatListViewModel* chatList);
  void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

  // Sends `rename`, unchecked.
  Q_INVOKABLE void rename();
  // With `hasChat` and an open conversation: pins it when the state says unpinned, else unpins.
  Q_INVOKABLE void togglePinned();
  // With `canRegenerateTitle`: the shared chat's regenerateTitle.
  Q_INVOKABLE void regenerateTitle();
  // With `canCopyConversation`: the chat view model's copyConversation.
  Q_INVOKABLE void copyConversation();
  // With `hasChat`: sends `delete` (the screen asks first).
  Q_INVOKABLE void deleteChat();
  // With `canSwitchAudience`: moves the conversation to the other audience than it has now.
  Q_INVOKABLE void switchAudience();
  // Sends `privacyDetails`, unchecked.
  Q_INVOKABLE void showPrivacyDetails();
  // With `hasComposer`: the attachment panel; the picked files go to the chat, which then
  // takes the keyboard focus once they are read.
  Q_INVOKABLE void attachFiles();
  // With `canGoBack`: the home feed returns home (closes the chat card, otherwise pops the home
  // path to its root).
  Q_INVOKABLE void openNote();

 Q_SIGNALS:
  void inputsChanged();

 private:
  MacMenuState state() const;

  QPointer<MacMenuModel> menu_;
  QPointer<FeedViewModel> feed_;
  QPointer<chat::ChatViewModel> chat_;
  QPointer<ChatListViewModel> chatList_;
  OpenPanel openPanel_;
};

// A screen's ear for the chat menu's requests: while `active`, each request of `menu` (the
// process's menu model unless set) comes out at once as its own signal. A request while inactive
// is not kept.
//   MacChatMenuRequests { active: root.visible; onRename: …; onRemove: …; onPrivacyDetails: … }
class MacChatMenuRequests : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacMenuModel* menu READ menu WRITE setMenu NOTIFY menuChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit MacChatMenuRequests(QObject* parent = nullptr);

  MacMenuModel* menu() const { return menu_; }
  void setMenu(MacMenuModel* menu);
  bool active() const { return active_; }
  void setActive(bool active);

 Q_SIGNALS:
  void menuChanged();
  void activeChanged();
  void rename();
  void remove();
  void privacyDetails();

 private:
  void deliver(MacChatMenu::Request request);

  QPointer<MacMenuModel> menu_;
  QMetaObject::Connection connection_;
  bool active_ = true;
};

}  // namespace vorla::app
