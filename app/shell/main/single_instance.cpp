#include "app/shell/main/single_instance.hpp"

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
// How long the release waits for a start that is removing an abandoned lock (a moment's work).
constexpr int kReleaseGuardMs = 1000;
// The owner's one-byte answer to a hand-over: the links were taken, or it is quitting and took
// none (the start waits for its lock then).
constexpr char kTaken = '\1';
constexpr char kEnding = '\0';
// What a quitting owner answers a call on the bus that reached it.
constexpr const char* kEndingError = "ai.vorlaapp.vorla.Error.Quitting";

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

// The socket's name in a folder apart from the lock's (the session's runtime folder), which the
// applications on other data folders (other profiles) share: named after the lock's folder, so
// that each has its own. Beside the lock the name is kInstanceSocketFile.
std::string socketNameFor(const std::filesystem::path& lockFolder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(lockFolder, error);
  if (error) folder = std::filesystem::absolute(lockFolder, error);
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256);
  return "instance-" + digest.toHex().left(16).toStdString() + ".socket";
}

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

enum class HandOver {
  taken,
  // The owner is quitting: it took nothing, and its lock goes once its data is closed.
  ending,
  // The owner closed the connection unanswered: it ended meanwhile.
  closed,
  unanswered,
};

// Hands the links to the owner at the other end of `socket` and waits for its answer, its events
// turning meanwhile.
HandOver handOver(QLocalSocket& socket, const std::vector<std::string>& links, int timeoutMs, QString& error) {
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
  if (socket.bytesAvailable() > 0) {
    char answer = kTaken;
    socket.getChar(&answer);
    return answer == kEnding ? HandOver::ending : HandOver::taken;
  }
  if (socket.state() == QLocalSocket::ConnectedState) {
    error = QStringLiteral("no answer");
    return HandOver::unanswered;
  }
  error = socket.errorString();
  return HandOver::closed;
}

// The guard that removers of a lock take first (QLockFile's own removal of a stale lock too).
QString removalGuard(const std::filesystem::path& lock) { return qtPath(lock) + QStringLiteral(".rmlock"); }

// The lock file as its owner wrote it; empty when there is none.
QByteArray lockContents(const std::filesystem::path& lock) {
  QFile file(qtPath(lock));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class Abandoned {
  // The lock is gone: it was removed, or its owner gave it up.
  gone,
  // A live process holds it.
  held,
  // Another start is removing it or has made its own since it was read: it is looked at again.
  changed,
};

// Removes the lock at `lock` if no live process holds it and it still reads `seen`. Its owner
// ended, though the lock may name another host or a process id that now names another process
// (this one too), which QLockFile takes for a live owner. A live owner holds the file's native
// lock from the moment it makes the file, so it is never displaced; a lock made meanwhile reads
// otherwise (empty until written).
Abandoned removeAbandonedLock(const std::filesystem::path& lock, const QByteArray& seen) {
  if (seen.isEmpty()) return Abandoned::changed;
  QLockFile removing(removalGuard(lock));
  if (!removing.tryLock(0)) return Abandoned::changed;
  const int file = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) return errno == ENOENT ? Abandoned::gone : Abandoned::held;
  const bool free = ::flock(file, LOCK_EX | LOCK_NB) == 0;
  QByteArray now;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(file, buffer, sizeof buffer)) > 0) now.append(buffer, static_cast<qsizetype>(got));
  Abandoned result = Abandoned::held;
  // A lock that reads otherwise was made since (by a start that took the old one over), held or
  // not yet: its owner is not the one that was looked for.
  if (got != 0 || now != seen) {
    result = Abandoned::changed;
  } else if (free && ::unlink(lock.c_str()) == 0) {
    result = Abandoned::gone;
  }
  ::close(file);
  return result;
}

}  // namespace

std::filesystem::path instanceLockFolder() { return platform::applicationDataHome(); }

std::filesystem::path instanceSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime != '\0' ? platform::applicationRuntimeHome() : platform::applicationDataHome();
}

// The standard application interface on the bus; actions go to the action handler. A call that
// reaches a quitting owner is refused.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

 public Q_SLOTS:
  void Activate(const QVariantMap&, const QDBusMessage& call) {
    if (!owner_->refuseWhenEnding(call)) owner_->receiveActivation();
  }
  void Open(const QStringList& uris, const QVariantMap&, const QDBusMessage& call) {
    if (!owner_->refuseWhenEnding(call)) owner_->receiveLinks(uris);
  }
  void ActivateAction(const QString& action, const QVariantList& parameters, const QVariantMap&,
                      const QDBusMessage& call) {
    if (!owner_->refuseWhenEnding(call)) owner_->receiveAction(action, parameters);
  }

 private:
  SingleInstance* owner_;
};

SingleInstance::SingleInstance(QDBusConnection connection, QString busName, std::filesystem::path lockFolder,
                               std::filesystem::path socketFolder, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      busName_(std::move(busName)),
      lockFolder_(std::move(lockFolder)),
      socketFolder_(std::move(socketFolder)) {
  new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (registered_) {
    connection_.unregisterObject(kApplicationObjectPath);
    registered_ = false;
  }
  releaseName();
  // The socket and its link go before the lock, so that the next owner finds their places free.
  // The link is this owner's: only the lock's owner makes one.
  if (!socketLink_.empty()) {
    std::error_code removed;
    std::filesystem::remove(socketLink_, removed);
    socketLink_.clear();
  }
  delete server_;
  server_ = nullptr;
  if (lock_ && lock_->isLocked()) {
    // The unlock frees the file's native lock before it removes the file: a start that removes
    // abandoned locks must not come in between and make its own, which the removal would take.
    QLockFile removing(removalGuard(lockPath_));
    removing.tryLock(kReleaseGuardMs);
    lock_->unlock();
  }
  lock_.reset();
}

void SingleInstance::stopTakingStarts() {
  if (ending_) return;
  ending_ = true;
  if (registered_) {
    connection_.unregisterObject(kApplicationObjectPath);
    registered_ = false;
  }
  releaseName();
  sink_ = nullptr;
  activation_ = nullptr;
  action_ = nullptr;
  received_.clear();
  activationPending_ = false;
}

bool SingleInstance::refuseWhenEnding(const QDBusMessage& call) {
  if (!ending_) return false;
  call.setDelayedReply(true);
  connection_.send(
      call.createErrorReply(QString::fromLatin1(kEndingError), QStringLiteral("The application is quitting")));
  return true;
}

void SingleInstance::releaseName() {
  if (ownsName_) connection_.unregisterService(busName_);
  ownsName_ = false;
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
    if (*owned) {
      // The name's owner holds the lock too, so that a later start without the bus reaches it;
      // an application already running without the bus takes these links instead.
      ownsName_ = true;
      InstanceClaim claimed = InstanceClaim::alone;
      try {
        claimed = claimLock(links, timeoutMs, true);
        // While this start waited on the owner, other starts may have sent theirs to the name
        // it still held: they go the same way, until none came meanwhile (or the owner ended,
        // and this process took its place).
        while (claimed == InstanceClaim::forwarded && (!received_.empty() || activationPending_)) {
          const std::vector<std::string> more = std::exchange(received_, {});
          activationPending_ = false;
          claimed = claimLock(more, timeoutMs, true);
        }
      } catch (...) {
        releaseName();
        throw;
      }
      if (claimed == InstanceClaim::alone) return InstanceClaim::owned;
      releaseName();
      return InstanceClaim::forwarded;
    }
    if (forward(links, timeoutMs, error)) return InstanceClaim::forwarded;
  }
  throw std::runtime_error("The running application did not take the links: " + error.toStdString());
}

InstanceClaim SingleInstance::claimLock(const std::vector<std::string>& links, int timeoutMs, bool withName) {
  // Without the lock, the name alone keeps this session to one application.
  const auto unavailable = [&](const std::string& message) {
    if (!withName) throw std::runtime_error(message);
    activationLogger().error(message + ": starts without the session bus cannot reach this application");
    lock_.reset();
    return InstanceClaim::alone;
  };
  const std::filesystem::path folder = lockFolder_.empty() ? instanceLockFolder() : lockFolder_;
  const std::filesystem::path socketFolder = !socketFolder_.empty() ? socketFolder_
                                             : !lockFolder_.empty() ? lockFolder_
                                                                    : instanceSocketFolder();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return unavailable("The instance lock's folder " + folder.string() + " cannot be made: " + made.message());
  // A socket folder that cannot be made leaves the application unreachable there: listen says so.
  std::filesystem::create_directories(socketFolder, made);
  const bool oneFolder = std::filesystem::equivalent(socketFolder, folder, made);
  const std::filesystem::path besideLock = folder / kInstanceSocketFile;
  const std::filesystem::path socket = oneFolder ? besideLock : socketFolder / socketNameFor(folder);
  // Where the lock's owner is looked for: beside the lock (the socket of an owner without a
  // runtime folder, or the link to an owner's elsewhere: only the lock's owner makes either),
  // then in this start's socket folder, at this data folder's name.
  std::vector<std::filesystem::path> owners{besideLock};
  if (!oneFolder) owners.push_back(socket);
  lockPath_ = folder / kInstanceLockFile;
  lock_ = std::make_unique<QLockFile>(qtPath(lockPath_));
  // Held for the application's life: stale only once its process is gone, never by age.
  lock_->setStaleLockTime(0);
  QElapsedTimer waited;
  waited.start();
  // Each once: the owner quit as the links came; the lock changed as this start looked at it.
  bool ownerEnded = false;
  bool lockChanged = false;
  // Since when the owner says it is quitting: its lock goes once its data is closed.
  std::optional<QElapsedTimer> ending;
  // The lock whose owner the present wait is for: one that reads otherwise is a new owner's.
  std::optional<QByteArray> waitedFor;
  for (;;) {
    if (lock_->tryLock(0)) {
      listen(socket, oneFolder ? std::filesystem::path() : besideLock);
      return InstanceClaim::alone;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
      return unavailable("The instance lock " + lockPath_.string() + " cannot be taken");
    }
    const QByteArray seen = lockContents(lockPath_);
    if (!waitedFor) waitedFor = seen;
    // Why no socket took the connection; empty: nothing listens at any.
    QString unreachable;
    bool quitting = false;
    for (const auto& address : owners) {
      QLocalSocket owner;
      owner.connectToServer(qtPath(address));
      if (!owner.waitForConnected(std::max(timeoutMs, 0))) {
        if (owner.error() != QLocalSocket::ServerNotFoundError && owner.error() != QLocalSocket::ConnectionRefusedError)
          unreachable = owner.errorString();
        continue;
      }
      if (!peerIsThisUser(owner)) throw std::runtime_error("The instance socket " + address.string() + " is another user's");
      QString error;
      const HandOver handed = handOver(owner, links, timeoutMs, error);
      if (handed == HandOver::taken) return InstanceClaim::forwarded;
      if (handed == HandOver::ending) {
        if (!ending) ending.emplace().start();
        if (ending->elapsed() >= timeoutMs) {
          throw std::runtime_error("The running application is quitting and did not end within " +
                                   std::to_string(timeoutMs) + " ms");
        }
        quitting = true;
        break;
      }
      // The owner quit as the links came: its lock goes with it, and this process takes its place.
      if (handed == HandOver::closed && !std::exchange(ownerEnded, true)) {
        quitting = true;
        break;
      }
      throw std::runtime_error("The running application did not take the links: " + error.toStdString());
    }
    if (quitting) {
      waited.restart();
      if (ending) turnEvents(kReachRetryMs);
      continue;
    }
    if (waited.elapsed() >= std::min(timeoutMs, kReachMs)) {
      // Nothing answers: the lock is taken over unless a live process holds it.
      const Abandoned abandoned = removeAbandonedLock(lockPath_, seen);
      if (abandoned == Abandoned::gone) continue;
      // Another start took it over since this wait began (or is taking it over): it answers once
      // it listens. Each new owner is waited for once.
      const bool newOwner = seen != *waitedFor;
      if (newOwner || (abandoned == Abandoned::changed && !std::exchange(lockChanged, true))) {
        waitedFor = seen;
        waited.restart();
        turnEvents(kReachRetryMs);
        continue;
      }
      std::string places;
      for (const auto& address : owners) places += (places.empty() ? "" : " or ") + address.string();
      std::string message = "The application already runs for this user but cannot be reached at " + places + ": " +
                            (unreachable.isEmpty() ? std::string("nothing listens there") : unreachable.toStdString());
      qint64 pid = 0;
      QString host;
      QString name;
      if (lock_->getLockInfo(&pid, &host, &name)) {
        message += "; process " + std::to_string(pid) + " on " + host.toStdString() + " holds its lock " + lockPath_.string();
      }
      throw std::runtime_error(message);
    }
    // The owner may be between its lock and its socket, or gone (its lock is stale then).
    turnEvents(kReachRetryMs);
  }
}

void SingleInstance::listen(const std::filesystem::path& socket, const std::filesystem::path& link) {
  // A socket that an ended owner left (its lock was stale) is in the way. It is this data
  // folder's, whose lock this process holds: applications on other data folders listen at other
  // names (one of an older build at kInstanceSocketFile in the runtime folder, a name this build
  // does not use there).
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
  if (link.empty()) return;
  // Starts without this runtime folder (no $XDG_RUNTIME_DIR, or another one) look beside the
  // lock. What an ended owner left there (its socket or its link) goes first.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::absolute(socket, error);
  if (!error) std::filesystem::remove(link, error);
  if (!error) std::filesystem::create_symlink(target, link, error);
  if (error) {
    activationLogger().error("Starts without the runtime folder cannot hand their links over at " + link.string() +
                             ": " + error.message());
    return;
  }
  socketLink_ = link;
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
    // A quitting owner takes nothing: the start keeps its links and waits for the lock.
    if (ending_) {
      peer->write(QByteArray(1, kEnding));
      peer->disconnectFromServer();
      return;
    }
    if (uris.isEmpty()) {
      receiveActivation();
    } else {
      receiveLinks(uris);
    }
    peer->write(QByteArray(1, kTaken));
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
