#pragma once
// The home feed's and the chat screen's view models as a home item is handed them from QML
// (FeedViewModel, ChatViewModel). A holder follows whichever pair it has: when one is replaced,
// the connections made for the old one are dropped, `connectFeed` / `connectChat` make the new
// ones, and feedChanged / chatChanged tell the rest. Main thread.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

// Derived classes name it in full (vorla::app::HomeViewModels): QML's type registration looks a
// base class up by its qualified name.
class HomeViewModels : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY feedChanged)
  Q_PROPERTY(QObject* chat READ chatObject WRITE setChatObject NOTIFY chatChanged)

 public:
  ~HomeViewModels() override;

  FeedViewModel* feed() const { return feed_; }
  void setFeed(FeedViewModel* feed);
  chat::ChatViewModel* chat() const { return chat_; }
  void setChat(chat::ChatViewModel* chat);
  QObject* feedObject() const;
  void setFeedObject(QObject* feed);
  QObject* chatObject() const;
  void setChatObject(QObject* chat);

 Q_SIGNALS:
  void feedChanged();
  void chatChanged();

 protected:
  explicit HomeViewModels(QObject* parent);

  // Run with the new view model in place (maybe none), before its change is signalled; what is
  // added to the list is disconnected at the next replacement.
  virtual void connectFeed(QList<QMetaObject::Connection>& connections);
  virtual void connectChat(QList<QMetaObject::Connection>& connections);

 private:
  QPointer<FeedViewModel> feed_;
  QPointer<chat::ChatViewModel> chat_;
  QList<QMetaObject::Connection> feedConnections_;
  QList<QMetaObject::Connection> chatConnections_;
};

}  // namespace vorla::app
