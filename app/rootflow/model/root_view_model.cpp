#include "app/rootflow/model/root_view_model.hpp"

#include "shared/di/inject.hpp"

namespace vorla::app {

RootViewModel::RootViewModel(QObject* parent) : QObject(parent), chatList_(nullptr), feed_(nullptr) {
  chatList_ = new ChatListViewModel(this);
  feed_ = new FeedViewModel(this);
  root_ = di::Inject().rootCoordinator();
}

RootViewModel::RootViewModel(ChatListViewModel* chatList, FeedViewModel* feed, QObject* parent)
    : QObject(parent), chatList_(chatList), feed_(feed) {
  if (chatList_) chatList_->setParent(this);
  if (feed_) feed_->setParent(this);
}

RootViewModel::~RootViewModel() = default;

}  // namespace vorla::app
