#pragma once
// One application per session. The first start owns the well-known name ai.vorlaapp.vorla on
// the session bus and answers the standard application interface (org.freedesktop.Application)
// at /ai/vorlaapp/vorla; a later start forwards its links there (URLs, its paths already made
// absolute file URLs; with none, it asks the first to come forward) and ends.
//
// One application per account's data as well, with or without a session bus: the application
// holds the lock "instance.lock" beside the data it guards (the data folder, whatever the start's
// session: starts with and without a runtime folder meet there) and listens on a local socket in
// its socket folder (owner-only; a peer of another user is dropped unheard): "instance.socket"
// beside the lock; in another folder (the session's runtime folder, which the applications on
// other data folders share) "instance-HASH.socket" (HASH: the first 16 hex digits of the
// SHA-256 of the lock folder's canonical path), with "instance.socket" beside the lock a link to
// it. A later start without a usable bus (and a start that owns the name while an application
// without the bus already runs) sends its links to the lock's owner (a QDataStream of one
// QStringList, none for "come forward"; the answer is one byte: 1 taken, 0 quitting) at
// "instance.socket" beside the lock, else at its data folder's socket in its own socket folder,
// and ends. An owner that has begun its quit takes no start: the start waits for the lock and is
// the application next. When nothing answers there, a lock that no live process holds (its owner
// ended, or it names another host or a process id that now names another process) is taken
// over; one that a live process holds (one whose socket is out of this start's reach too, as
// from a container that shares only the home) fails the claim, naming that process, rather than
// run a second application on the same data.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace vorla::app {

inline constexpr const char* kApplicationBusName = "ai.vorlaapp.vorla";
inline constexpr const char* kApplicationObjectPath = "/ai/vorlaapp/vorla";
inline constexpr const char* kInstanceLockFile = "instance.lock";
inline constexpr const char* kInstanceSocketFile = "instance.socket";

enum class InstanceClaim {
  // This process owns the name: it is the application.
  owned,
  // Another process owns it and has taken the links: this one ends.
  forwarded,
  // No usable session bus: this process holds the instance lock and is the application.
  alone,
};

// The lock's folder: the application's data folder, where the account's database is. The
// socket's folder: the application's runtime folder when the session has one ($XDG_RUNTIME_DIR),
// else the data folder. The application is named first.
std::filesystem::path instanceLockFolder();
std::filesystem::path instanceSocketFolder();

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // The URLs of one Open, in order.
  using LinkSink = std::function<void(const std::vector<std::string>& urls)>;

  // `lockFolder`: where the lock goes; empty: instanceLockFolder(). `socketFolder`: where the
  // socket goes; empty: beside the lock when `lockFolder` is given, else instanceSocketFolder().
  explicit SingleInstance(QDBusConnection connection, QString busName = kApplicationBusName,
                          std::filesystem::path lockFolder = {}, std::filesystem::path socketFolder = {},
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // On the main thread, once, before the event loop runs. Owns the name and the lock (or, without
  // a bus, the lock), or hands `links` to their owner (waiting up to `timeoutMs` for it to take
  // them; an owner that went away in between is replaced by this process; one still starting
  // answers once its start-up is done). Throws std::runtime_error when the owner does not take
  // them, or when the lock can be neither taken nor its owner reached.
  InstanceClaim claim(const std::vector<std::string>& links, int timeoutMs = 25000);

  // Gives up the name, the socket and the lock, so that the next start is the application. At
  // quit, once the data is closed: the process then ends without destructors. Also on
  // destruction.
  void release();

  // At the start of the quit, before what must still leave the process: later starts no longer
  // come here. The name is given up and the bus interface taken down, so that a later start owns
  // the name; one that reaches this process all the same (by the socket, or by a call that came
  // as the quit began) is told that it is ending, keeps its links and waits for the lock, which
  // stays with the data it guards until release(). The sink and the handlers are dropped: what
  // they reach ends with the event loop.
  void stopTakingStarts();

  // Where received links go, in the order received; those received before are passed on now,
  // as one list. Every absolute URL is taken; a text without a scheme is dropped.
  void setLinkSink(LinkSink sink);
  // Runs when a later start asks this one to come forward.
  void setActivationHandler(std::function<void()> handler);
  // Where ActivateAction (an action's name and its parameters) goes; unset, it is dropped.
  using ActionHandler = std::function<void(const QString& action, const QVariantList& parameters)>;
  void setActionHandler(ActionHandler handler) { action_ = std::move(handler); }

  // Called by the bus interface.
  void receiveLinks(const QStringList& uris);
  void receiveActivation();
  void receiveAction(const QString& action, const QVariantList& parameters) {
    if (action_) action_(action, parameters);
  }
  // Answers `call` with an error once the quit began; true when it did.
  bool refuseWhenEnding(const QDBusMessage& call);

 private:
  // True when this process now owns the name, false when another does, none on a bus error.
  std::optional<bool> tryOwn();
  bool forward(const std::vector<std::string>& links, int timeoutMs, QString& error);
  // The lock and its socket, or the links handed to their owner. `withName`: this process owns
  // the bus name too; a lock that cannot be made at all leaves it the application all the same.
  InstanceClaim claimLock(const std::vector<std::string>& links, int timeoutMs, bool withName = false);
  void releaseName();
  // Listens at `socket`, and makes `link` (beside the lock, for a socket elsewhere) lead to it.
  void listen(const std::filesystem::path& socket, const std::filesystem::path& link);
  void serve(QLocalSocket* peer);

  QDBusConnection connection_;
  QString busName_;
  std::filesystem::path lockFolder_;
  std::filesystem::path socketFolder_;
  std::unique_ptr<QLockFile> lock_;
  std::filesystem::path lockPath_;
  QLocalServer* server_ = nullptr;
  // The link to the socket beside the lock; empty when none was made.
  std::filesystem::path socketLink_;
  bool registered_ = false;
  bool ownsName_ = false;
  LinkSink sink_;
  std::vector<std::string> received_;
  std::function<void()> activation_;
  ActionHandler action_;
  bool activationPending_ = false;
  // The quit began: no start is taken any more.
  bool ending_ = false;
};

}  // namespace vorla::app
