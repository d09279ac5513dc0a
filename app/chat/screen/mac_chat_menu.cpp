/*
 * Reads the feed, the chat and the chat list into plain menu flags, pushes them to the menu model
 * and runs the entries those flags allow. inputsOf borrows the view models' current states,
 * flags() and menuState() turn them into values, and MacMenuStateRefresh repeats that reading on a
 * later event-loop turn after a signal or an input change. MacChatMenuActions works from the state
 * last pushed into the menu model, so an entry can act on nothing until a refresh has run.
 * MacChatMenuRequests turns the menu model's requests into separate signals. The objects are held
 * through QPointer, so a destroyed one reads as null.
 */
#include "mac_chat_menu.hpp"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>

#include <algorithm>
#include <utility>

#include "app/composer/dropped_file_intake.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

// Without a chat state every flag keeps its default, even those that need only the bar count or
// the notes step.
MacChatMenuState MacChatMenuInputs::flags() const {
  MacChatMenuState flags;
  if (chat == nullptr) return flags;
  const sharedviewmodel::ChatUiState& state = *chat;
  // A conversation with neither a name nor an editable title gets no chat entries: id "c1", an
  // empty name and canEditTitle false leave hasChat and the three flags set below it false.
  if (isChatShown && state.rest().conversationId &&
      (state.rest().canEditTitle || !state.rest().conversationName.empty())) {
    flags.hasChat = true;
    if (chats != nullptr) {
      // The id was checked above, so it can be dereferenced here. A conversation the list does not
      // hold counts as unpinned.
      const auto listed = std::find_if(chats->begin(), chats->end(), [&](const model::ChatListItem& item) {
        return item.id == *state.rest().conversationId;
      });
      flags.isPinned = listed != chats->end() && listed->isPinned();
    }
    flags.canRegenerateTitle =
        !state.rest().isModelMissing && !state.rest().isResponding && !state.rest().isGeneratingTitle;
    const auto& messages = state.rest().messages;
    // Dividers alone are nothing to copy: a divider followed by a message sets the flag at index
    // 1, while an empty list or one of dividers only leaves it false.
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (!messages[i].isDivider) {
        flags.canCopyConversation = true;
        break;
      }
    }
  }
  // The composer and audience flags follow the input bars on screen, not isChatShown.
  flags.hasComposer = shownInputBars > 0;
  flags.canSwitchAudience = shownInputBars > 0 && state.showsAudience() && state.canChooseAudience();
  flags.isFamily = state.rest().isSharedConversation;
  flags.canOpenNote = isChatShown && notesStep == flowcoordinator::NotesFlowStep::FOCUS;
  return flags;
}

namespace {

}  // namespace


MacMenuState MacChatMenuInputs::menuState(bool isMainWindowKey, bool isAppReady) const {
  MacMenuState state;
  if (!isMainWindowKey || !isAppReady || chat == nullptr) return state;
  state.canGoBack = canGoHome;
  state.canStopReply = isChatShown && chat->canStopReply();
  // The feed counts only while no chat is shown: at step FEED this is true with the chat hidden
  // and false with it shown.
  state.refreshesNotes = !isChatShown && notesStep == flowcoordinator::NotesFlowStep::FEED;
  state.chat = flags();
  return state;
}

namespace {

// The result points into the states owned by `chat` and `chatList`, so it must be read before
// either changes or goes away. Both callers use it up within one expression.
MacChatMenuInputs inputsOf(const FeedViewModel& feed, const chat::ChatViewModel& chat,
                           const ChatListViewModel& chatList) {
  return MacChatMenuInputs{.isChatShown = feed.uiState().isChatShown,
                           .notesStep = feed.uiState().step,
                           .chat = &chat.uiState(),
                           .shownInputBars = chat.macShownInputBars(),
                           .chats = &chatList.uiState().chats,
                           .canGoHome = feed.canGoHome()};
}

}  // namespace

// Leaves out the window and readiness checks that macMenuStateFor applies, so the flags can be
// true while the main window is not key.
MacChatMenuState MacChatMenuState::make(const FeedViewModel& feed, const chat::ChatViewModel& chat,
                                        const ChatListViewModel& chatList) {
  return inputsOf(feed, chat, chatList).flags();
}

MacMenuState macMenuStateFor(bool isMainWindowKey, bool isAppReady, const FeedViewModel* feed,
                             const chat::ChatViewModel* chat, const ChatListViewModel* chatList) {
  // inputsOf takes references, so the pointers may be dereferenced only after all three have been
  // checked.
  if (feed == nullptr || chat == nullptr || chatList == nullptr) return {};
  return inputsOf(*feed, *chat, *chatList).menuState(isMainWindowKey, isAppReady);
}

// ---- MacMenuStateRefresh ----

MacMenuStateRefresh::MacMenuStateRefresh(QObject* parent) : QObject(parent) {}

// The handler captures `this`, and the menu model can outlive this object. Without clearing it,
// "Stop Reply" would call into a destroyed refresh.
MacMenuStateRefresh::~MacMenuStateRefresh() {
  if (menu_) menu_->setStopReplyHandler({});
}

void MacMenuStateRefresh::setMenu(MacMenuModel* menu) {
  if (menu_ == menu) return;
  // The former menu gives up its handler first, because once menu_ is replaced the destructor can
  // clear only the new one.
  if (menu_) menu_->setStopReplyHandler({});
  menu_ = menu;
  if (menu_) {
    // chat_ is looked up when the handler runs, so a chat set later is reached without installing
    // the handler again.
    menu_->setStopReplyHandler([this] {
      if (chat_) chat_->sharedActions()->stopGeneration();
    });
  }
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

// The former feed's connections are dropped so that it no longer causes refreshes. One is
// scheduled at once because the new feed's present state was announced before anything here
// listened.
void MacMenuStateRefresh::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  if (feed_) disconnect(feed_, nullptr, this, nullptr);
  feed_ = feed;
  followChangeNotices(feed_);
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

void MacMenuStateRefresh::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  if (chat_) disconnect(chat_, nullptr, this, nullptr);
  chat_ = chat;
  followChangeNotices(chat_);
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

void MacMenuStateRefresh::setChatList(ChatListViewModel* chatList) {
  if (chatList_ == chatList) return;
  if (chatList_) disconnect(chatList_, nullptr, this, nullptr);
  chatList_ = chatList;
  followChangeNotices(chatList_);
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

void MacMenuStateRefresh::setMainWindowKey(bool key) {
  if (isMainWindowKey_ == key) return;
  isMainWindowKey_ = key;
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

void MacMenuStateRefresh::setAppReady(bool ready) {
  if (isAppReady_ == ready) return;
  isAppReady_ = ready;
  scheduleRefresh();
  Q_EMIT inputsChanged();
}

void MacMenuStateRefresh::followChangeNotices(QObject* source) {
  if (source == nullptr) return;
  // The slot is looked up by its signature text, so scheduleRefresh must stay a slot without
  // parameters. Renamed or made a plain method, it would not be found and no signal would lead to
  // a refresh.
  const QMetaMethod refresh = staticMetaObject.method(staticMetaObject.indexOfSlot("scheduleRefresh()"));
  const QMetaObject* type = source->metaObject();
  // Every signal the view model's class adds to QObject's own.
  for (int i = QObject::staticMetaObject.methodCount(); i < type->methodCount(); ++i) {
    const QMetaMethod method = type->method(i);
    // Signals with arguments connect too, since a Qt slot may take fewer arguments than the signal
    // sends.
    if (method.methodType() == QMetaMethod::Signal) connect(source, method, this, refresh);
  }
}

// Several notices before the queued call runs share it: three signals in one turn give one
// refreshState. With `this` as the context object, Qt drops the call if the refresh is destroyed
// first.
void MacMenuStateRefresh::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  // A later turn: the recomputation sees every value the announced change set.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the push, so that a notice raised while the state is being set queues
        // another turn instead of being swallowed.
        refreshPending_ = false;
        refreshState();
      },
      Qt::QueuedConnection);
}

// A direct call leaves refreshPending_ alone, so a refresh already queued still follows.
void MacMenuStateRefresh::refreshState() {
  if (menu_) menu_->setState(macMenuStateFor(isMainWindowKey_, isAppReady_, feed_, chat_, chatList_));
}

// ---- MacChatMenuActions ----

MacChatMenuActions::MacChatMenuActions(QObject* parent)
    : QObject(parent), openPanel_([](auto onPick) { presentAttachmentOpenPanel(std::move(onPick)); }) {}

// These setters only store and announce. They connect to nothing, because the actions read the
// menu state at the moment they run.
#define VORLA_SETTER(Name, member, Type)  \
  void MacChatMenuActions::Name(Type value) { \
    if (member == value) return;           \
    member = value;                        \
    Q_EMIT inputsChanged();                \
  }
VORLA_SETTER(setMenu, menu_, MacMenuModel*)
VORLA_SETTER(setFeed, feed_, FeedViewModel*)
VORLA_SETTER(setChat, chat_, chat::ChatViewModel*)
VORLA_SETTER(setChatList, chatList_, ChatListViewModel*)
#undef VORLA_SETTER

MacMenuState MacChatMenuActions::state() const { return menu_ ? menu_->state() : MacMenuState{}; }

void MacChatMenuActions::rename() {
  if (menu_) menu_->sendChatRequest(MacChatMenuRequest::rename);
}

// The direction comes from the pushed menu state and the id from the live chat, which may have
// changed since that push; hence the second check on the id. With isPinned true, the call is
// setConversationPinned(id, false).
void MacChatMenuActions::togglePinned() {
  const MacMenuState now = state();
  if (!now.chat.hasChat || !chat_ || !chatList_ || !chatList_->sharedViewModel()) return;
  const auto& id = chat_->uiState().rest().conversationId;
  if (!id) return;
  chatList_->sharedViewModel()->setConversationPinned(*id, !now.chat.isPinned);
}

void MacChatMenuActions::regenerateTitle() {
  // chat_ is tested as well as the flag, since the chat can be destroyed after the last push.
  if (state().chat.canRegenerateTitle && chat_) chat_->sharedActions()->regenerateTitle();
}

void MacChatMenuActions::copyConversation() {
  if (state().chat.canCopyConversation && chat_) chat_->copyConversation();
}

void MacChatMenuActions::deleteChat() {
  if (state().chat.hasChat && menu_) menu_->sendChatRequest(MacChatMenuRequest::remove);
}

void MacChatMenuActions::switchAudience() {
  if (!state().chat.canSwitchAudience || !chat_) return;
  // The present audience is taken from the live chat rather than from the isFamily flag: a shared
  // conversation gives chooseAudience(false).
  chat_->sharedActions()->chooseAudience(!chat_->uiState().rest().isSharedConversation);
}

void MacChatMenuActions::showPrivacyDetails() {
  if (menu_) menu_->sendChatRequest(MacChatMenuRequest::privacyDetails);
}

void MacChatMenuActions::attachFiles() {
  if (!state().chat.hasComposer || !chat_ || !openPanel_) return;
  // The callback holds its own QPointer and not `this`, so it does not depend on the actions
  // object living until the files are picked.
  QPointer<chat::ChatViewModel> chat = chat_;
  openPanel_([chat](std::vector<std::filesystem::path> paths) {
    // An empty pick leaves both the chat and the focus as they were.
    if (!chat || paths.empty()) return;
    const auto job = chat->attachFilePaths(std::move(paths));
    // The composer takes the focus once the files are read, on the main thread.
    auto focus = [chat] {
      if (chat) chat->setInputFocused(true);
    };
    // Without a job there is no completion to wait for, so the focus moves right away.
    if (!job) {
      focus();
      return;
    }
    // Completion runs on the reader's thread: the pointer is read back on the main thread only.
    job->invokeOnCompletion(
        [focus] { QMetaObject::invokeMethod(QCoreApplication::instance(), focus, Qt::QueuedConnection); });
  });
}

void MacChatMenuActions::openNote() {
  // canGoBack carries the feed's canGoHome, but only while the main window is key and the app is
  // ready.
  if (state().canGoBack && feed_) feed_->goHome();
}

// ---- MacChatMenuRequests ----

MacChatMenuRequests::MacChatMenuRequests(QObject* parent) : QObject(parent) { setMenu(&MacMenuModel::shared()); }

void MacChatMenuRequests::setMenu(MacMenuModel* menu) {
  if (menu_ == menu) return;
  // Drops the link to the former menu, whose requests would otherwise still arrive beside the new
  // one's. In the constructor's call connection_ is still empty and this does nothing.
  disconnect(connection_);
  menu_ = menu;
  if (menu_) connection_ = connect(menu_, &MacMenuModel::chatRequested, this, &MacChatMenuRequests::deliver);
  Q_EMIT menuChanged();
}

void MacChatMenuRequests::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
}

void MacChatMenuRequests::deliver(MacChatMenu::Request request) {
  // The connection stays up while inactive, so a request that arrives then is dropped here and
  // does not reappear on activation.
  if (!active_) return;
  switch (request) {
    case MacChatMenu::Rename:
      Q_EMIT rename();
      break;
    case MacChatMenu::Delete:
      Q_EMIT remove();
      break;
    case MacChatMenu::PrivacyDetails:
      Q_EMIT privacyDetails();
      break;
  }
}

}  // namespace vorla::app
