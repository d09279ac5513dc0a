#pragma once
// The quick chat's host over the window presenter: its readiness, its main window and the home
// feed and chat view models of its root view model (looked up on every use, so that a root made
// after the controller counts). Without a root view model the view-model steps do nothing.

#include <QList>
#include <QMetaObject>

#include <functional>
#include <utility>

#include "app/shell/quickchat/mac_quick_chat.hpp"

namespace vorla::app {

class MacWindowPresenter;
class FeedViewModel;
namespace chat {
class ChatViewModel;
}

class PresenterQuickChatHost final : public IQuickChatHost {
 public:
  // Over MacWindowPresenter::shared() and its root's view models.
  PresenterQuickChatHost() = default;
  // Over `presenter` and the view models `feed` and `chat` give (tests).
  PresenterQuickChatHost(MacWindowPresenter* presenter, std::function<FeedViewModel*()> feed,
                         std::function<chat::ChatViewModel*()> chat)
      : presenter_(presenter), feed_(std::move(feed)), chat_(std::move(chat)) {}
  ~PresenterQuickChatHost() override;

  void observe(MacQuickChat& quick) override;
  bool canStartNewChat() const override;
  void showMainWindow() override;
  flowcoordinator::NotesFlowStep notesStep() const override;
  bool isChatSheetShown() const override;
  void setChatSheetShown(bool shown) override;
  bool isHomePathEmpty() const override;
  void popHomeToRoot() override;
  void setChatInPanel(bool inPanel) override;
  bool isShowingFeed() const override;
  void showFeed() override;
  void closeChat() override;
  bool isInputFocused() const override;
  void setInputFocused(bool focused) override;
  void refocusInput() override;
  void setPendingFocus(bool pending) override;
  void consumeComposerFocus() override;

 private:
  MacWindowPresenter& presenter() const;
  FeedViewModel* feed() const;
  chat::ChatViewModel* chat() const;

  MacWindowPresenter* presenter_ = nullptr;
  std::function<FeedViewModel*()> feed_;
  std::function<chat::ChatViewModel*()> chat_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace vorla::app
