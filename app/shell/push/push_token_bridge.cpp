/*
 * Registers this application with a push distributor over D-Bus and hands the resulting endpoint
 * to whoever asked for a token. Requests are queued to the bridge's thread and wait in one list
 * while a single registration is under way. The distributor answers in two steps: its reply to
 * Register accepts or refuses, and the endpoint comes later as a call on the connector object,
 * which ends the wait. Incoming calls are matched against the registration's random id, so that id
 * has to stay the same from Register onwards. The state is kept without locks because it is meant
 * to be touched on that one thread.
 */
#include "app/shell/push/push_token_bridge.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "app/shell/push/push_connector.hpp"

namespace vorla::app {

namespace {

constexpr const char* kDistributorPath = "/org/unifiedpush/Distributor";
constexpr const char* kDistributorInterface = "org.unifiedpush.Distributor1";
constexpr const char* kAccepted = "REGISTRATION_SUCCEEDED";
constexpr const char* kDescription = "Vorla";
constexpr const char* kGrantsSuite = "ai.vorlaapp.vorla.push";

// Taken by value because it is sorted in place. Sorting makes the choice independent of the bus's
// order: with names ending in "b" and "a" after the prefix, the "a" one is chosen each time.
std::optional<QString> firstDistributor(QStringList names) {
  names.sort();
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String(kPushDistributorPrefix))) return name;
  }
  return std::nullopt;
}

// ListNames reports names owned at the moment, so a distributor that is installed but not running
// does not count.
QDBusMessage listNames() {
  return QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ListNames");
}

}  // namespace

void PushConnectorAdaptor::NewEndpoint(const QString& token, const QString& endpoint) {
  bridge_.connectorNewEndpoint(token, endpoint);
}
void PushConnectorAdaptor::Unregistered(const QString& token) { bridge_.connectorUnregistered(token); }
void PushConnectorAdaptor::Message(const QString& token, const QByteArray& message, const QString& id) {
  bridge_.connectorMessage(token, message, id);
}

const std::shared_ptr<PushTokenBridgeImpl>& PushTokenBridgeImpl::shared() {
  // The shared_ptr itself lives on the heap and is not deleted, so its reference count cannot
  // reach zero and the bridge's destructor does not run at exit.
  static const auto* bridge = new std::shared_ptr<PushTokenBridgeImpl>(std::make_shared<PushTokenBridgeImpl>(
      QDBusConnection::sessionBus(), platform::SettingsStore::openSuite(kGrantsSuite),
      std::make_shared<platform::GioWorkspace>()));
  return *bridge;
}

bool PushTokenBridgeImpl::distributorOnBus(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  // Waits at most 5000 ms; a timeout comes back as an error message and reads as no distributor.
  const QDBusMessage reply = bus.call(listNames(), QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return firstDistributor(reply.arguments().first().toStringList()).has_value();
}

PushTokenBridgeImpl::PushTokenBridgeImpl(QDBusConnection bus, std::shared_ptr<platform::SettingsStore> grants,
                                         std::shared_ptr<platform::IWorkspace> workspace)
    : bus_(std::move(bus)), grants_(std::move(grants)), workspace_(std::move(workspace)) {
  connector_ = new PushConnectorAdaptor(*this);
  // Parenting gives Qt the ownership: the connector, which holds a reference to this bridge, is
  // deleted with it.
  connector_->setParent(this);
  if (bus_.isConnected()) {
    // The object is exported before the name is claimed, so a distributor that finds the name can
    // already call its methods.
    bus_.registerObject(kPushConnectorPath, connector_, QDBusConnection::ExportScriptableSlots);
    // Owned while the application runs; an earlier holder gives way.
    if (auto* names = bus_.interface()) {
      names->registerService(kPushConnectorName, QDBusConnectionInterface::ReplaceExistingService,
                             QDBusConnectionInterface::AllowReplacement);
    }
  }
}

PushTokenBridgeImpl::~PushTokenBridgeImpl() {
  if (bus_.isConnected()) {
    bus_.unregisterObject(kPushConnectorPath);
    if (auto* names = bus_.interface()) names->unregisterService(kPushConnectorName);
  }
}

void PushTokenBridgeImpl::onBridgeThread(std::function<void()> work) {
  // Queued even when the caller is already on this thread, so work does not run inside the caller
  // and needs a running event loop. Qt discards work still queued when the bridge is destroyed,
  // which is why the closures may capture a plain this.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// No settings store or no recorded value both mean not granted.
bool PushTokenBridgeImpl::granted() const { return grants_ && grants_->getBoolean(kGrantedKey).value_or(false); }

QString PushTokenBridgeImpl::registrationToken() {
  if (grants_) {
    if (std::optional<std::string> kept = grants_->getString(kTokenKey)) return QString::fromStdString(*kept);
  }
  // Before a grant the id is made once and kept in memory, since NewEndpoint is compared with it
  // after Register was sent. Once a grant stores it, the stored copy is returned instead.
  if (pendingToken_.isEmpty()) pendingToken_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return pendingToken_;
}

// Without a bus connection the callback runs before this returns; otherwise it runs later, when
// the bus replies.
void PushTokenBridgeImpl::withDistributor(std::function<void(std::optional<QString>)> then) {
  if (!bus_.isConnected()) {
    then(std::nullopt);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(listNames()), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
    // Deleted later, not here, because the watcher is still emitting the signal being handled.
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> reply = *watcher;
    then(reply.isError() ? std::nullopt : firstDistributor(reply.value()));
  });
}

void PushTokenBridgeImpl::withStatus(std::function<void(std::string)> then) {
  // The grant is tested first, so without one the answer is "not_determined" even with a
  // distributor running, and the bus is not asked.
  if (!granted()) {
    then("not_determined");
    return;
  }
  withDistributor([then = std::move(then)](std::optional<QString> distributor) {
    then(distributor ? "granted" : "denied");
  });
}

void PushTokenBridgeImpl::getPermissionStatus(std::function<void(std::string)> completion) {
  onBridgeThread([this, completion = std::move(completion)]() mutable { withStatus(std::move(completion)); });
}

void PushTokenBridgeImpl::requestPermissionAndGetToken(std::function<void(std::optional<std::string>)> completion) {
  onBridgeThread([this, completion = std::move(completion)]() mutable { tokenOrRegister(std::move(completion), true); });
}

void PushTokenBridgeImpl::getCurrentToken(std::function<void(std::optional<std::string>)> completion) {
  onBridgeThread([this, completion = std::move(completion)]() mutable {
    // The status comes first so that merely reading the token does not start a registration the
    // user has not agreed to.
    withStatus([this, completion = std::move(completion)](const std::string& status) mutable {
      if (status == "granted") {
        tokenOrRegister(std::move(completion), false);
      } else {
        completion(std::nullopt);
      }
    });
  });
}

void PushTokenBridgeImpl::onTokenRefresh(std::function<void(const std::string&)> callback) {
  onBridgeThread([this, callback = std::move(callback)]() mutable { tokenRefresh_ = std::move(callback); });
}

void PushTokenBridgeImpl::deleteToken(std::function<void()> completion) {
  // The distributor is not told and the stored grant and id stay, so the permission status does
  // not change.
  onBridgeThread([this, completion = std::move(completion)] {
    // Still registered with the distributor: the next request registers again, and its endpoint
    // counts as new.
    currentToken_.reset();
    completion();
  });
}

void PushTokenBridgeImpl::openNotificationSettings() {
  onBridgeThread([this] {
    // The second launch is tried only when the first reports failure.
    if (!workspace_->launch("gnome-notifications-panel.desktop")) workspace_->launch("kcm_notifications.desktop");
  });
}

void PushTokenBridgeImpl::tokenOrRegister(Completion completion, bool request) {
  if (currentToken_) {
    completion(currentToken_);
    return;
  }
  // Read before the push below, which would make the list non-empty. The caller that finds it
  // empty starts the registration, and its request flag holds for those who join.
  const bool idle = waiting_.empty();
  waiting_.push_back(std::move(completion));
  // Later requests wait for the same registration.
  if (idle) startRegistration(request);
}

void PushTokenBridgeImpl::startRegistration(bool request) {
  withDistributor([this, request](std::optional<QString> distributor) {
    if (!distributor) {
      resumeWaiting(std::nullopt);
      return;
    }
    // Captured for the reply, so the id stored with the grant is exactly the one sent.
    const QString token = registrationToken();
    QDBusMessage call =
        QDBusMessage::createMethodCall(*distributor, kDistributorPath, kDistributorInterface, "Register");
    call << QString(kPushConnectorName) << token << QString(kDescription);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, token, request] {
      watcher->deleteLater();
      const QDBusPendingReply<QString, QString> reply = *watcher;
      // An accepted reply does not resume anyone: the waiting requests stay listed until
      // NewEndpoint brings the endpoint.
      if (reply.isError() || reply.argumentAt<0>() != QLatin1String(kAccepted)) {
        // A refusal records nothing: the device stays unregistered and undecided.
        routeRegistration(std::nullopt);
        return;
      }
      // Recorded only for a request that stands for the user's yes, and only once. The id and the
      // grant are written in one transaction because later runs need both to recognise the
      // distributor's calls.
      if (request && grants_ && !granted()) {
        grants_->transaction([&] {
          grants_->putString(kTokenKey, token.toStdString());
          grants_->putBoolean(kGrantedKey, true);
        });
      }
    });
  });
}

void PushTokenBridgeImpl::receiveToken(const std::string& endpoint) {
  // Kept before the overwrite to detect a change: from none to "A" calls the refresh callback, "A"
  // again only resumes the waiting requests, and "A" to "B" calls it again.
  const std::optional<std::string> previous = currentToken_;
  currentToken_ = endpoint;
  resumeWaiting(endpoint);
  if (previous != endpoint && tokenRefresh_) tokenRefresh_(endpoint);
}

void PushTokenBridgeImpl::resumeWaiting(const std::optional<std::string>& token) {
  // The list is emptied before any completion runs, so a request added meanwhile starts a
  // registration of its own and cannot disturb this loop.
  std::vector<Completion> waiting = std::exchange(waiting_, {});
  for (auto& completion : waiting) completion(token);
}

void PushTokenBridgeImpl::refreshRegistration(bool announce) {
  onBridgeThread([this, announce] {
    withStatus([this, announce](const std::string& status) {
      if (status != "granted") return;
      if (currentToken_) {
        if (announce && tokenRefresh_) tokenRefresh_(*currentToken_);
        return;
      }
      // The empty completion takes a place in the list, so requests arriving meanwhile join this
      // registration. No announcement is needed here: the endpoint counts as a change from none,
      // and receiveToken calls the refresh callback.
      tokenOrRegister([](std::optional<std::string>) {}, false);
    });
  });
}

void PushTokenBridgeImpl::setMessageHook(MessageHook hook) {
  onBridgeThread([this, hook = std::move(hook)]() mutable { messageHook_ = std::move(hook); });
}

void PushTokenBridgeImpl::connectorNewEndpoint(const QString& token, const QString& endpoint) {
  // An endpoint for another id, or an empty one, is ignored and leaves the waiting requests as
  // they are.
  if (token != registrationToken() || endpoint.isEmpty()) return;
  routeRegistration(endpoint.toStdString());
}

void PushTokenBridgeImpl::routeRegistration(const std::optional<std::string>& endpoint) {
  if (registrationRoute_) {
    // A route takes over completely: it has to lead back to receiveToken or resumeWaiting, as
    // MacPush's two callbacks do, or the waiting requests are not resumed.
    registrationRoute_(endpoint);
  } else if (endpoint) {
    receiveToken(*endpoint);
  } else {
    resumeWaiting(std::nullopt);
  }
}

void PushTokenBridgeImpl::connectorUnregistered(const QString& token) {
  // Only the endpoint is forgotten. The grant and id remain, so the next refreshRegistration
  // registers again under the same id.
  if (token == registrationToken()) currentToken_.reset();
}

void PushTokenBridgeImpl::connectorMessage(const QString& token, const QByteArray& message, const QString& id) {
  if (token == registrationToken() && messageHook_) messageHook_(message, id);
}

bool registerPushTokenBridge(const QDBusConnection& bus,
                             const std::function<std::shared_ptr<desktop::PushTokenBridge>()>& bridge) {
  // Can block start-up for the length of the bus call. The factory runs only after a distributor
  // was found, so without one it creates nothing.
  if (!PushTokenBridgeImpl::distributorOnBus(bus)) return false;
  desktop::PushTokenService::setBridge(bridge());
  return true;
}

}  // namespace vorla::app
