#pragma once
// The main window's root view model, as far as it exists so far: the one chat list view model
// (the sidebar's and the drawer's) and the home feed's view model, made in that order when it
// is made, and the root coordinator, each over the process's shared objects (through the
// accessor object). The presenter makes the one instance. Main thread.

#include <QObject>

#include <memory>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}

namespace vorla::app {

class RootViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(vorla::app::ChatListViewModel* chatListViewModel READ chatListViewModel CONSTANT)
  Q_PROPERTY(QObject* feedViewModel READ feedViewModelObject CONSTANT)

 public:
  explicit RootViewModel(QObject* parent = nullptr);
  // Over given view models (tests); the root view model owns them.
  RootViewModel(ChatListViewModel* chatList, FeedViewModel* feed, QObject* parent = nullptr);
  ~RootViewModel() override;

  ChatListViewModel* chatListViewModel() const { return chatList_; }
  FeedViewModel* feedViewModel() const { return feed_; }
  QObject* feedViewModelObject() const { return feed_; }
  const std::shared_ptr<flowcoordinator::RootCoordinator>& rootCoordinator() const { return root_; }

 private:
  ChatListViewModel* chatList_;
  FeedViewModel* feed_;
  std::shared_ptr<flowcoordinator::RootCoordinator> root_;
};

}  // namespace vorla::app
