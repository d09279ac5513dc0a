#include "app/shell/main/single_instance.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <QVariantMap>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/log/system_log.hpp"

namespace vorla::app {

namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";

const platform::SystemLogger& activationLogger() {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "DeepLink"};
  return logger;
}

// An absolute URL: a scheme of at least two characters (so no "C:" path) before ":".
bool isAbsoluteUrl(const QString& uri) {
  const QUrl url(uri);
  return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

// The standard application interface on the bus; actions go to the action handler.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

 public Q_SLOTS:
  void Activate(const QVariantMap&) { owner_->receiveActivation(); }
  void Open(const QStringList& uris, const QVariantMap&) { owner_->receiveLinks(uris); }
  void ActivateAction(const QString& action, const QVariantList& parameters, const QVariantMap&) {
    owner_->receiveAction(action, parameters);
  }

 private:
  SingleInstance* owner_;
};

SingleInstance::SingleInstance(QDBusConnection connection, QString busName, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), busName_(std::move(busName)) {
  new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
  if (registered_) {
    connection_.unregisterObject(kApplicationObjectPath);
    connection_.unregisterService(busName_);
  }
}

std::optional<bool> SingleInstance::tryOwn() {
  QDBusConnectionInterface* bus = connection_.interface();
  if (bus == nullptr) return std::nullopt;
  const auto reply = bus->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return std::nullopt;
  return reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool SingleInstance::forward(const std::vector<std::string>& links, int timeoutMs, QString& error) {
  QDBusMessage message;
  if (links.empty()) {
    message = QDBusMessage::createMethodCall(busName_, kApplicationObjectPath, kApplicationInterface, "Activate");
    message << QVariantMap();
  } else {
    QStringList uris;
    for (const auto& link : links) uris << QString::fromStdString(link);
    message = QDBusMessage::createMethodCall(busName_, kApplicationObjectPath, kApplicationInterface, "Open");
    message << uris << QVariantMap();
  }
  // The owner may be this very process in tests: keep its events turning while waiting.
  const QDBusMessage reply = connection_.call(message, QDBus::BlockWithGui, timeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  error = reply.errorMessage();
  return false;
}

InstanceClaim SingleInstance::claim(const std::vector<std::string>& links, int timeoutMs) {
  if (!connection_.isConnected()) return InstanceClaim::alone;
  // The object is in place before the name is, so that a call arriving right after finds it.
  if (!registered_) {
    registered_ = connection_.registerObject(kApplicationObjectPath, this, QDBusConnection::ExportAdaptors);
    if (!registered_) return InstanceClaim::alone;
  }
  QString error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<bool> owned = tryOwn();
    // A bus that gives no answer about the name is as good as none.
    if (!owned) return InstanceClaim::alone;
    if (*owned) return InstanceClaim::owned;
    if (forward(links, timeoutMs, error)) return InstanceClaim::forwarded;
  }
  throw std::runtime_error("The running application did not take the links: " + error.toStdString());
}

void SingleInstance::setLinkSink(LinkSink sink) {
  sink_ = std::move(sink);
  auto received = std::exchange(received_, {});
  if (sink_ && !received.empty()) sink_(received);
}

void SingleInstance::setActivationHandler(std::function<void()> handler) {
  activation_ = std::move(handler);
  if (activation_ && std::exchange(activationPending_, false)) activation_();
}

void SingleInstance::receiveLinks(const QStringList& uris) {
  std::vector<std::string> links;
  for (const QString& uri : uris) {
    if (isAbsoluteUrl(uri)) links.push_back(uri.toStdString());
  }
  if (links.empty()) return;
  if (!sink_) {
    received_.insert(received_.end(), links.begin(), links.end());
    return;
  }
  // A link that cannot be handled must not take the application down with it.
  try {
    sink_(links);
  } catch (const std::exception& error) {
    activationLogger().error(std::string("A forwarded link was not handled: ") + error.what());
  }
}

void SingleInstance::receiveActivation() {
  if (activation_) {
    activation_();
  } else {
    activationPending_ = true;
  }
}

}  // namespace vorla::app

#include "single_instance.moc"
