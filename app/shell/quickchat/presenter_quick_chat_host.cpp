/*
 * Translates the controller's calls into calls on the window presenter and the feed and chat view
 * models, and sends their changes back to the controller. Calls resolve their target through
 * presenter(), feed() or chat(), where an injected source takes precedence over the shared
 * presenter. When a view model is absent, setters do nothing and getters answer with a neutral
 * value. observe sets up the reverse path, and its connections are cut when the host is destroyed.
 */
#include "presenter_quick_chat_host.hpp"

#include <QPointer>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

// The connections have the controller as their context, not the host, so they would otherwise stay
// active after the host is gone.
PresenterQuickChatHost::~PresenterQuickChatHost() {
  for (const auto& connection : connections_) QObject::disconnect(connection);
}

MacWindowPresenter& PresenterQuickChatHost::presenter() const {
  return presenter_ ? *presenter_ : MacWindowPresenter::shared();
}

// An injected source is final: if it returns null, there is no fallback to the presenter's root.
// The result may be null and is checked by each caller.
FeedViewModel* PresenterQuickChatHost::feed() const {
  if (feed_) return feed_();
  RootViewModel* root = presenter().root();
  return root ? root->feedViewModel() : nullptr;
}

chat::ChatViewModel* PresenterQuickChatHost::chat() const { return chat_ ? chat_() : presenter().chat(); }

void PresenterQuickChatHost::observe(MacQuickChat& quick) {
  MacWindowPresenter& windows = presenter();
  const QPointer<MacQuickChat> target(&quick);
  // The lambdas can hold the sender by plain reference or pointer because a connection ends with
  // its sender, and it ends with the controller too, its context object.
  connections_ << QObject::connect(&windows, &MacWindowPresenter::isMainWindowKeyChanged, &quick,
                                   [&windows, target] { target->onMainWindowKey(windows.isMainWindowKey()); })
               << QObject::connect(&windows, &MacWindowPresenter::stepChanged, &quick,
                                   [&windows, target] { target->onRootStep(windows.step()); });
  // The signals report changes only, so the current values are delivered by hand. This comes after
  // connecting, so no change falls in between; a value delivered twice is dropped by the
  // controller.
  quick.onMainWindowKey(windows.isMainWindowKey());
  quick.onRootStep(windows.step());
  if (FeedViewModel* home = feed()) {
    // The signal covers the whole UI state, so it may arrive with an unchanged step; the
    // controller's comparison with the last value filters that out. The same holds for
    // focusComposer below.
    connections_ << QObject::connect(home, &FeedViewModel::uiStateChanged, &quick,
                                     [home, target] { target->onNotesStep(home->uiState().step); });
    quick.onNotesStep(home->uiState().step);
  }
  if (chat::ChatViewModel* conversation = chat()) {
    connections_ << QObject::connect(
        conversation, &chat::ChatViewModel::uiStateChanged, &quick,
        [conversation, target] { target->onFocusComposer(conversation->uiState().rest().focusComposer); });
    quick.onFocusComposer(conversation->uiState().rest().focusComposer);
  }
}

bool PresenterQuickChatHost::canStartNewChat() const { return presenter().canStartNewChat(); }

void PresenterQuickChatHost::showMainWindow() {
  // The presenter's showMainWindow activates the application's window itself.
  presenter().showMainWindow();
}

flowcoordinator::NotesFlowStep PresenterQuickChatHost::notesStep() const {
  FeedViewModel* home = feed();
  // IDLE stands for no feed, so a missing root looks like a notes flow at rest.
  return home ? home->uiState().step : flowcoordinator::NotesFlowStep::IDLE;
}

bool PresenterQuickChatHost::isChatSheetShown() const {
  FeedViewModel* home = feed();
  return home && home->isChatSheetShown();
}

void PresenterQuickChatHost::setChatSheetShown(bool shown) {
  if (FeedViewModel* home = feed()) home->setChatSheetShown(shown);
}

bool PresenterQuickChatHost::isHomePathEmpty() const {
  FeedViewModel* home = feed();
  // Without a feed the path counts as empty, meaning there is nothing to pop, whereas
  // isChatSheetShown and isShowingFeed answer false in that case.
  return !home || home->path().empty();
}

void PresenterQuickChatHost::popHomeToRoot() {
  if (FeedViewModel* home = feed()) home->pop({});
}

void PresenterQuickChatHost::setChatInPanel(bool inPanel) {
  if (FeedViewModel* home = feed()) home->setChatInPanel(inPanel);
}

bool PresenterQuickChatHost::isShowingFeed() const {
  FeedViewModel* home = feed();
  return home && home->isShowingFeed();
}

void PresenterQuickChatHost::showFeed() {
  // This step and closeChat go to the feed's shared model, while the sheet, path and panel flags
  // are set on the feed view model itself.
  if (FeedViewModel* home = feed()) home->shared()->showFeed();
}

void PresenterQuickChatHost::closeChat() {
  if (FeedViewModel* home = feed()) home->shared()->closeChat();
}

bool PresenterQuickChatHost::isInputFocused() const {
  chat::ChatViewModel* conversation = chat();
  return conversation != nullptr && conversation->isInputFocused();
}

void PresenterQuickChatHost::setInputFocused(bool focused) {
  if (chat::ChatViewModel* conversation = chat()) conversation->setInputFocused(focused);
}

// Replaces the interface's default of lowering and raising the flag with the view model's own
// refocus, so that the sequence is kept in one place.
void PresenterQuickChatHost::refocusInput() {
  if (chat::ChatViewModel* conversation = chat()) conversation->refocusInput();
}

void PresenterQuickChatHost::setPendingFocus(bool pending) {
  if (chat::ChatViewModel* conversation = chat()) conversation->setPendingFocus(pending);
}

void PresenterQuickChatHost::consumeComposerFocus() {
  if (chat::ChatViewModel* conversation = chat()) conversation->sharedActions()->consumeComposerFocus();
}

}  // namespace vorla::app
