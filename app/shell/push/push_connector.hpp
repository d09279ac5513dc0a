#pragma once
// The connector interface a UnifiedPush distributor calls on the application, forwarded to the
// push-token bridge.

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vorla::app {

class PushTokenBridgeImpl;

class PushConnectorAdaptor final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector1")

 public:
  explicit PushConnectorAdaptor(PushTokenBridgeImpl& bridge) : bridge_(bridge) {}

 public Q_SLOTS:
  Q_SCRIPTABLE void NewEndpoint(const QString& token, const QString& endpoint);
  Q_SCRIPTABLE void Unregistered(const QString& token);
  Q_SCRIPTABLE void Message(const QString& token, const QByteArray& message, const QString& id);

 private:
  PushTokenBridgeImpl& bridge_;
};

}  // namespace vorla::app
