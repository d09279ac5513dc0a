#pragma once
// What the privacy-details sheet of the chat menu shows of a chat, read afresh from its state:
// the secure chain, and the model as the first active model option gives it (its label, effort
// label and brand; "Private AI" and neither of the others when no option is active). `check`
// asks the shared chat for a forced check; `reportURL` reads the shared chat's report address
// when asked. Main thread.
//
// QML (import Vorla.Chat.Screen):
//   MacPrivacyDetails { id: details; chat: root.chat }
//   SecureChainSheet { chain: details.chain; modelLabel: details.modelLabel; … }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_view_model.hpp"
#include "app/reply/secure_chain_qml.hpp"

namespace vorla::app {

class MacPrivacyDetails : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* chat READ chat WRITE setChat NOTIFY chatChanged)
  Q_PROPERTY(vorla::app::reply::SecureChainView* chain READ chain CONSTANT)
  Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY stateChanged)
  Q_PROPERTY(QVariant effortLabel READ effortLabel NOTIFY stateChanged)
  Q_PROPERTY(QVariant brand READ brand NOTIFY stateChanged)

 public:
  explicit MacPrivacyDetails(QObject* parent = nullptr);

  chat::ChatViewModel* chat() const { return chat_; }
  void setChat(chat::ChatViewModel* chat);
  reply::SecureChainView* chain() { return &chain_; }
  QString modelLabel() const;
  QVariant effortLabel() const;
  QVariant brand() const;

  Q_INVOKABLE void check();
  // The shared chat's report address as a URL; null when it gives none or no valid address.
  Q_INVOKABLE QVariant reportURL() const;

 Q_SIGNALS:
  void chatChanged();
  void stateChanged();

 private:
  void read();

  QPointer<chat::ChatViewModel> chat_;
  reply::SecureChainView chain_;
};

}  // namespace vorla::app
