#include "app/shell/main/single_instance.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/core/app_paths.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr auto kStreamVersion = QDataStream::Qt_6_0;
// How long a later start keeps trying to reach an owner that holds the lock but does not listen
// yet (between the two), and how often.
constexpr int kReachMs = 2000;
constexpr int kReachRetryMs = 50;

const platform::SystemLogger& activationLogger() {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "DeepLink"};
  return logger;
}

// An absolute URL: a scheme of at least two characters (so no "C:" path) before ":".
bool isAbsoluteUrl(const QString& uri) {
  const QUrl url(uri);
  return url.isValid() && url.scheme().size() > 1;
}

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

// Turns the events for `ms`: the owner may be this very process in tests.
void turnEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Hands the links to the owner at the other end of `socket` and waits for its answer, its events
// turning meanwhile.
bool handOver(QLocalSocket& socket, const std::vector<std::string>& links, int timeoutMs, QString& error) {
  QStringList uris;
  for (const auto& link : links) uris << QString::fromStdString(link);
  QByteArray request;
  QDataStream out(&request, QIODevice::WriteOnly);
  out.setVersion(kStreamVersion);
  out << uris;
  socket.write(request);
  QElapsedTimer waited;
  waited.start();
  while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState &&
         waited.elapsed() < timeoutMs) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(timeoutMs - waited.elapsed()), &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (socket.bytesAvailable() > 0) return true;
  error = socket.state() == QLocalSocket::ConnectedState ? QStringLiteral("no answer") : socket.errorString();
  return false;
}

}  // namespace

std::filesystem::path instanceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime != '\0' ? platform::applicationRuntimeHome() : platform::applicationDataHome();
}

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

SingleInstance::SingleInstance(QDBusConnection connection, QString busName, std::filesystem::path lockFolder,
                               QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      busName_(std::move(busName)),
      lockFolder_(std::move(lockFolder)) {
  new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
  if (registered_) {
    connection_.unregisterObject(kApplicationObjectPath);
    connection_.unregisterService(busName_);
  }
  // The socket goes before the lock, so that the next owner finds its place free.
  delete server_;
  lock_.reset();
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
  if (!connection_.isConnected()) return claimLock(links, timeoutMs);
  // The object is in place before the name is, so that a call arriving right after finds it.
  if (!registered_) {
    registered_ = connection_.registerObject(kApplicationObjectPath, this, QDBusConnection::ExportAdaptors);
    if (!registered_) return claimLock(links, timeoutMs);
  }
  QString error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<bool> owned = tryOwn();
    // A bus that gives no answer about the name is as good as none.
    if (!owned) return claimLock(links, timeoutMs);
    if (*owned) return InstanceClaim::owned;
    if (forward(links, timeoutMs, error)) return InstanceClaim::forwarded;
  }
  throw std::runtime_error("The running application did not take the links: " + error.toStdString());
}

InstanceClaim SingleInstance::claimLock(const std::vector<std::string>& links, int timeoutMs) {
  const std::filesystem::path folder = lockFolder_.empty() ? instanceLockFolder() : lockFolder_;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) throw std::runtime_error("The instance lock's folder " + folder.string() + " cannot be made: " + made.message());
  const std::filesystem::path socket = folder / kInstanceSocketFile;
  lock_ = std::make_unique<QLockFile>(qtPath(folder / kInstanceLockFile));
  // Held for the application's life: stale only once its process is gone, never by age.
  lock_->setStaleLockTime(0);
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (lock_->tryLock(0)) {
      listen(socket);
      return InstanceClaim::alone;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
      throw std::runtime_error("The instance lock " + (folder / kInstanceLockFile).string() + " cannot be taken");
    }
    QLocalSocket owner;
    owner.connectToServer(qtPath(socket));
    if (owner.waitForConnected(std::max(timeoutMs, 0))) {
      if (!peerIsThisUser(owner)) throw std::runtime_error("The instance socket " + socket.string() + " is another user's");
      QString error;
      if (handOver(owner, links, timeoutMs, error)) return InstanceClaim::forwarded;
      throw std::runtime_error("The running application did not take the links: " + error.toStdString());
    }
    if (waited.elapsed() >= std::min(timeoutMs, kReachMs)) {
      const bool nobody = owner.error() == QLocalSocket::ServerNotFoundError ||
                          owner.error() == QLocalSocket::ConnectionRefusedError;
      throw std::runtime_error("The application already runs for this user but cannot be reached at " + socket.string() +
                               ": " + (nobody ? std::string("nothing listens there") : owner.errorString().toStdString()));
    }
    // The owner may be between its lock and its socket, or gone (its lock is stale then).
    turnEvents(kReachRetryMs);
  }
}

void SingleInstance::listen(const std::filesystem::path& socket) {
  // A socket that an ended owner left (its lock was stale) is in the way.
  QLocalServer::removeServer(qtPath(socket));
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // The socket is made under a private umask as well: never open to others, not even between
  // its creation and the permission change.
  const mode_t mask = ::umask(0077);
  const bool listening = server_->listen(qtPath(socket));
  ::umask(mask);
  if (!listening) {
    // This process is the application all the same; later starts say they cannot reach it.
    activationLogger().error("Later starts cannot hand their links over at " + socket.string() + ": " +
                             server_->errorString().toStdString());
    return;
  }
  ::chmod(socket.c_str(), 0600);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) serve(peer);
  });
}

void SingleInstance::serve(QLocalSocket* peer) {
  connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
  if (!peerIsThisUser(*peer)) {
    peer->abort();
    peer->deleteLater();
    return;
  }
  connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
    QDataStream in(peer);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    QStringList uris;
    in >> uris;
    // The rest of the request is still on its way.
    if (!in.commitTransaction()) return;
    if (uris.isEmpty()) {
      receiveActivation();
    } else {
      receiveLinks(uris);
    }
    peer->write(QByteArray(1, '\1'));
    peer->disconnectFromServer();
  });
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
