/*
 * Replaces the feed or chat in a fixed order: cut the old connections, store the pointer, let the
 * derived class connect, then signal, so listeners find the new one already wired.
 */
#include "app/home/home_view_models.hpp"

namespace vorla::app {

namespace {

void disconnectAll(QList<QMetaObject::Connection>& connections) {
  for (const auto& connection : connections) QObject::disconnect(connection);
  connections.clear();
}

}  // namespace

HomeViewModels::HomeViewModels(QObject* parent) : QObject(parent) {}

HomeViewModels::~HomeViewModels() = default;

QObject* HomeViewModels::feedObject() const { return feed_.data(); }
// An object of another type casts to null, which clears the feed.
void HomeViewModels::setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
QObject* HomeViewModels::chatObject() const { return chat_.data(); }
void HomeViewModels::setChatObject(QObject* chat) { setChat(qobject_cast<chat::ChatViewModel*>(chat)); }

void HomeViewModels::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  disconnectAll(feedConnections_);
  feed_ = feed;
  connectFeed(feedConnections_);
  Q_EMIT feedChanged();
}

void HomeViewModels::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  disconnectAll(chatConnections_);
  chat_ = chat;
  connectChat(chatConnections_);
  Q_EMIT chatChanged();
}

// The hooks do nothing here, so a derived class overrides just those it needs; the setters call
// them, not the constructor, so overrides are reached.
void HomeViewModels::connectFeed(QList<QMetaObject::Connection>&) {}
void HomeViewModels::connectChat(QList<QMetaObject::Connection>&) {}

}  // namespace vorla::app
