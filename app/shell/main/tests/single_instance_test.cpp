#include "app/shell/main/single_instance.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/testing/private_session_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::single_instance_test {
namespace {

using platform::uitest::PrivateSessionBus;
using Links = std::vector<std::string>;

// The running application's side of a hand-over at `server`, as it speaks it: each later start's
// links, read whole, go to `took` with the connection, which answers when it says so.
void serveLinks(QLocalServer& server, std::function<void(QLocalSocket*, const Links&)> took) {
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, took = std::move(took)] {
    QLocalSocket* peer = server.nextPendingConnection();
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [took, peer] {
      QDataStream in(peer);
      in.setVersion(QDataStream::Qt_6_0);
      in.startTransaction();
      QStringList uris;
      in >> uris;
      if (!in.commitTransaction()) return;
      Links links;
      for (const QString& uri : uris) links.push_back(uri.toStdString());
      took(peer, links);
    });
  });
}
// The answer that the links were taken, and the end of the connection.
void answerTaken(QLocalSocket* peer) {
  peer->write(QByteArray(1, '\1'));
  peer->disconnectFromServer();
}

#define REQUIRE_BUS(bus) \
  if ((bus).address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus"

// A lock folder of the test's own: the name's owner takes the lock too.
struct LockFolder {
  QTemporaryDir home;
  std::filesystem::path path() const { return home.filePath("runtime").toStdString(); }
};

TEST(SingleInstanceTest, ALaterStartForwardsItsLinksToTheFirstAndTheFirstComesForwardWithNone) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  LockFolder locks;
  SingleInstance first(bus.connect("first"), kApplicationBusName, locks.path());
  ASSERT_EQ(first.claim({}), InstanceClaim::owned);

  // Before the first has a sink (its start-up still running) the links wait, in order.
  SingleInstance second(bus.connect("second"), kApplicationBusName, locks.path());
  EXPECT_EQ(second.claim({"vorla://new-chat", "vorla://share"}), InstanceClaim::forwarded);
  Links received;
  first.setLinkSink([&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share"}));

  // Once it has one, links go straight through: every absolute URL, no bare text.
  QDBusMessage open = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                                     "org.freedesktop.Application", "Open");
  open << QStringList{"https://example.com/x", "notes.pdf", "vorla://new-family-chat", "file:///tmp/notes.pdf"}
       << QVariantMap();
  const QDBusMessage reply = bus.connect("sender").call(open, QDBus::BlockWithGui, 5000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share", "https://example.com/x", "vorla://new-family-chat",
                             "file:///tmp/notes.pdf"}));

  int activations = 0;
  first.setActivationHandler([&] { ++activations; });
  SingleInstance third(bus.connect("third"), kApplicationBusName, locks.path());
  EXPECT_EQ(third.claim({}), InstanceClaim::forwarded);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(received.size(), 5u);
}

TEST(SingleInstanceTest, TheNameFreedByAnEndedFirstIsTakenByTheNext) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  LockFolder locks;
  {
    SingleInstance first(bus.connect("first"), kApplicationBusName, locks.path());
    ASSERT_EQ(first.claim({}), InstanceClaim::owned);
  }
  QDBusConnection::disconnectFromBus("first");
  SingleInstance next(bus.connect("next"), kApplicationBusName, locks.path());
  EXPECT_EQ(next.claim({"vorla://new-chat"}), InstanceClaim::owned);
}

// Without a session bus: the instance lock in a folder of the test's own.
class SingleInstanceLockTest : public ::testing::Test {
 protected:
  ~SingleInstanceLockTest() override {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  }
  // A start whose socket goes in `socketFolder` (empty: beside the lock) and its lock in
  // `lockFolder` (empty: folder()).
  std::unique_ptr<SingleInstance> start(const QString& name, const std::filesystem::path& socketFolder = {},
                                        const std::filesystem::path& lockFolder = {}) {
    names_ << name;
    return std::make_unique<SingleInstance>(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name), kApplicationBusName,
        lockFolder.empty() ? folder() : lockFolder, socketFolder);
  }
  std::filesystem::path folder() const { return home_.filePath("runtime").toStdString(); }
  // Another profile's data folder (another $XDG_DATA_HOME).
  std::filesystem::path otherFolder() const { return home_.filePath("profile/vorla").toStdString(); }
  // A session's runtime folder, apart from the lock's.
  std::filesystem::path sessionFolder() const { return home_.filePath("session/vorla").toStdString(); }
  std::filesystem::path lock() const { return folder() / kInstanceLockFile; }
  std::filesystem::path socket() const { return folder() / kInstanceSocketFile; }

  // The lock file `contents` and a socket that nothing listens on: what an owner that ended
  // without giving them up leaves.
  void leaveEndedOwner(const QByteArray& contents) const {
    std::filesystem::create_directories(folder());
    QFile file(QString::fromStdString(lock().string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
    file.close();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
  }
  // Whether `in` holds nothing of the lock: no lock, socket, link or removal guard.
  bool nothingLeft(const std::filesystem::path& in = {}) const {
    std::error_code error;
    return std::filesystem::is_empty(in.empty() ? folder() : in, error) && !error;
  }

 private:
  QTemporaryDir home_;
  QStringList names_;
};

TEST_F(SingleInstanceLockTest, ALaterStartHandsItsLinksToTheFirstAndTheFirstComesForwardWithNone) {
  auto first = start("first");
  ASSERT_EQ(first->claim({}), InstanceClaim::alone);
  // Only this user may reach the socket.
  struct stat socket {};
  ASSERT_EQ(::stat((folder() / kInstanceSocketFile).c_str(), &socket), 0);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 077, 0u);

  // Before the first has a sink the links wait, in order; bare texts are dropped.
  EXPECT_EQ(start("second")->claim({"vorla://new-chat", "notes.pdf", "vorla://share"}), InstanceClaim::forwarded);
  Links received;
  first->setLinkSink(
      [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share"}));

  int activations = 0;
  first->setActivationHandler([&] { ++activations; });
  EXPECT_EQ(start("third")->claim({}), InstanceClaim::forwarded);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(start("fourth")->claim({"file:///tmp/notes.pdf"}), InstanceClaim::forwarded);
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share", "file:///tmp/notes.pdf"}));

  // The quit gives up the lock and the socket: nothing is left, and the next start is the
  // application.
  first->release();
  EXPECT_TRUE(nothingLeft());
  EXPECT_EQ(start("next")->claim({"vorla://new-chat"}), InstanceClaim::alone);
}

// A lock that an ended owner left, which QLockFile takes for a live owner's: it names this very
// process (an owner that had this process id, as the program in a container is process 1 at every
// run) or another host (a container's host name is new at each run, and it has no machine id).
TEST_F(SingleInstanceLockTest, ALockThatNoLiveProcessHoldsIsTakenOverThoughItNamesThisProcessOrAnotherHost) {
  const QByteArray thisProcess = QByteArray::number(::getpid()) + '\n' +
                                 QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName().toUtf8() + '\n' +
                                 QSysInfo::machineHostName().toUtf8() + '\n';
  const struct {
    const char* what;
    QByteArray contents;
  } cases[] = {
      {"an ended owner with this process's id", thisProcess},
      {"another host's, with no machine id", "4242\nvorla\nanother-host\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(leaveEndedOwner(c.contents));
    // QLockFile alone keeps it.
    QLockFile probe(QString::fromStdString(lock().string()));
    probe.setStaleLockTime(0);
    ASSERT_FALSE(probe.tryLock(0));

    auto next = start(QString("next ") + c.what);
    try {
      ASSERT_EQ(next->claim({"vorla://new-chat"}, 500), InstanceClaim::alone);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    // The lock is this run's now, and the application takes a later start's links.
    qint64 pid = 0;
    QString host;
    QString name;
    ASSERT_TRUE(probe.getLockInfo(&pid, &host, &name));
    EXPECT_EQ(pid, ::getpid());
    EXPECT_EQ(host, QSysInfo::machineHostName());
    Links received;
    next->setLinkSink(
        [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
    EXPECT_EQ(start(QString("later ") + c.what)->claim({"vorla://share"}), InstanceClaim::forwarded);
    EXPECT_EQ(received, (Links{"vorla://share"}));
    next->release();
    EXPECT_TRUE(nothingLeft());
  }
}

// An owner that lives keeps its lock: one that does not listen (hung before its socket, or its
// socket removed), one that takes the connection and gives no answer, and one that answers each
// time that it is quitting but does not end. The start says so and names the lock and its process.
TEST_F(SingleInstanceLockTest, AStartThatCannotReachALiveOwnerFailsAndLeavesItsLock) {
  const struct {
    const char* what;
    bool accepts;
    std::optional<char> answer;
    std::string expected;
  } cases[] = {
      {"an owner that does not listen", false, std::nullopt,
       "cannot be reached at " + socket().string() + ": nothing listens there"},
      {"an owner that gives no answer", true, std::nullopt, "did not take the links: no answer"},
      {"an owner that is quitting and does not end", true, '\0', "is quitting and did not end within 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(folder());
    QLockFile held(QString::fromStdString(lock().string()));
    ASSERT_TRUE(held.tryLock(0));
    const QByteArray contents = [&] {
      QFile file(QString::fromStdString(lock().string()));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QLocalServer owner;
    if (c.accepts) {
      ASSERT_TRUE(owner.listen(QString::fromStdString(socket().string())));
    }
    if (c.answer) {
      serveLinks(owner, [&](QLocalSocket* peer, const Links&) {
        peer->write(QByteArray(1, *c.answer));
        peer->disconnectFromServer();
      });
    }
    auto later = start(QString("later ") + c.what);
    try {
      later->claim({"vorla://new-chat"}, 300);
      ADD_FAILURE() << "the claim did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
      if (!c.accepts) {
        EXPECT_NE(std::string(error.what()).find("process " + std::to_string(::getpid())), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(lock().string()), std::string::npos) << error.what();
      }
    }
    EXPECT_TRUE(held.isLocked());
    QFile file(QString::fromStdString(lock().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), contents);
  }
}

// A start that reaches the owner as it quits (it closes the connection unanswered, then gives up
// its socket and its lock) is the application next.
TEST_F(SingleInstanceLockTest, AStartThatMeetsTheOwnerQuittingTakesItsPlace) {
  std::filesystem::create_directories(folder());
  QLockFile held(QString::fromStdString(lock().string()));
  ASSERT_TRUE(held.tryLock(0));
  QLocalServer quitting;
  ASSERT_TRUE(quitting.listen(QString::fromStdString(socket().string())));
  QObject::connect(&quitting, &QLocalServer::newConnection, [&] {
    delete quitting.nextPendingConnection();
    quitting.close();
    held.unlock();
  });
  auto later = start("later");
  try {
    EXPECT_EQ(later->claim({"vorla://new-chat"}, 5000), InstanceClaim::alone);
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
}

// An application that has begun its quit (what must still leave the process on its way, its
// data still open) takes no more starts. A later one, by the bus or without it, with links or
// none, is not handed to it: it waits until the quit gives the lock up, then is the application
// itself, with its own links, and takes the starts after it. A call that reached the name as the
// quit began is refused, not taken.
TEST_F(SingleInstanceLockTest, AStartWhileTheApplicationQuitsWaitsForItAndIsTheApplication) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  const struct {
    const char* what;
    bool withBus;
    Links links;
  } cases[] = {
      {"by the bus, with a link", true, {"vorla://new-chat"}},
      {"by the bus, with none", true, {}},
      {"without the bus, with a link", false, {"file:///tmp/notes.pdf"}},
      {"without the bus, with none", false, {}},
  };
  int starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto instance = [&](const char* role) {
      const QString name = QString("%1 %2").arg(role).arg(++starts);
      return c.withBus ? std::make_unique<SingleInstance>(bus.connect(name), kApplicationBusName, folder())
                       : start(name);
    };
    const InstanceClaim application = c.withBus ? InstanceClaim::owned : InstanceClaim::alone;
    auto quitting = instance("quitting");
    ASSERT_EQ(quitting->claim({}), application);
    Links handedToQuitting;
    int comeForward = 0;
    quitting->setLinkSink([&](const std::vector<std::string>& urls) {
      handedToQuitting.insert(handedToQuitting.end(), urls.begin(), urls.end());
    });
    quitting->setActivationHandler([&] { ++comeForward; });

    // A call on its way to the name as the quit begins.
    std::optional<QDBusPendingCall> early;
    if (c.withBus) {
      QDBusMessage activate = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                                             "org.freedesktop.Application", "Activate");
      activate << QVariantMap();
      early = bus.connect(QString("early %1").arg(starts)).asyncCall(activate);
    }
    quitting->stopTakingStarts();
    // The quit gives the lock up once the data is closed: here a while after the later start began.
    bool released = false;
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, [&] {
      released = true;
      quitting->release();
    });
    quit.start(300);
    auto later = instance("later");
    try {
      EXPECT_EQ(later->claim(c.links, 5000), application);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_TRUE(released) << "the later start was the application while the quitting one held the data";
    EXPECT_EQ(handedToQuitting, Links{});
    EXPECT_EQ(comeForward, 0);
    if (early) {
      EXPECT_TRUE(platform::uitest::waitUntil([&] { return early->isFinished(); }));
      EXPECT_TRUE(early->isError()) << "the quitting application took a call";
    }

    Links received;
    later->setLinkSink(
        [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
    try {
      EXPECT_EQ(instance("after")->claim({"vorla://share"}, 5000), InstanceClaim::forwarded);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(received, (Links{"vorla://share"}));
    later->release();
    quitting.reset();
    EXPECT_TRUE(nothingLeft());
  }
}

// A start with the session's runtime folder and one without it ($XDG_RUNTIME_DIR unset: sudo -iu,
// cron, a container sharing the home) put their sockets in different folders, yet on one data
// folder they are one application, whichever comes first: the later finds the first's socket
// beside the lock, or the link there to it. Where that link leads nowhere (a container that
// shares only the home; here the runtime folder moved away), the later start fails naming the
// lock's owner. The quit leaves nothing in either folder.
TEST_F(SingleInstanceLockTest, StartsWithAndWithoutARuntimeFolderOnOneDataFolderAreOneApplication) {
  const struct {
    const char* what;
    bool firstHasTheRuntimeFolder;
    bool reachable;
  } cases[] = {
      {"the first with the runtime folder", true, true},
      {"the first without it", false, true},
      {"the first's runtime folder out of the later's reach", true, false},
  };
  const std::filesystem::path away = sessionFolder().parent_path().string() + "-away";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path withRuntime = sessionFolder();
    const std::filesystem::path without = {};
    auto first = start(QString("first ") + c.what, c.firstHasTheRuntimeFolder ? withRuntime : without);
    ASSERT_EQ(first->claim({}), InstanceClaim::alone);
    Links received;
    first->setLinkSink(
        [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
    if (!c.reachable) std::filesystem::rename(sessionFolder().parent_path(), away);
    auto later = start(QString("later ") + c.what, c.firstHasTheRuntimeFolder ? without : withRuntime);
    try {
      EXPECT_EQ(later->claim({"vorla://new-chat"}, 300), InstanceClaim::forwarded);
      EXPECT_TRUE(c.reachable) << "the later start reached the first's socket";
    } catch (const std::runtime_error& error) {
      EXPECT_FALSE(c.reachable) << error.what();
      EXPECT_NE(std::string(error.what()).find("process " + std::to_string(::getpid())), std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find(lock().string()), std::string::npos) << error.what();
    }
    if (!c.reachable) std::filesystem::rename(away, sessionFolder().parent_path());
    EXPECT_EQ(received, c.reachable ? Links{"vorla://new-chat"} : Links{});
    later.reset();
    first->release();
    EXPECT_TRUE(nothingLeft());
    std::error_code error;
    EXPECT_TRUE(!std::filesystem::exists(sessionFolder()) || std::filesystem::is_empty(sessionFolder(), error));
  }
}

// Two profiles (each its own data folder, as with another $XDG_DATA_HOME) in one session with no
// session bus: two applications with one runtime folder. A later start on either data folder hands
// its links to that folder's application only, and whichever quits first leaves the other
// reachable. The quits leave nothing in any folder.
TEST_F(SingleInstanceLockTest, ApplicationsOnTwoDataFoldersWithOneRuntimeFolderEachTakeTheirOwnStartsLinks) {
  const struct {
    const char* what;
    int quitsFirst;
  } cases[] = {{"the first quits first", 0}, {"the second quits first", 1}};
  const std::filesystem::path data[] = {folder(), otherFolder()};
  int starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SingleInstance> owners[2];
    Links received[2];
    for (int i = 0; i < 2; ++i) {
      owners[i] = start(QString("owner %1").arg(++starts), sessionFolder(), data[i]);
      ASSERT_EQ(owners[i]->claim({}), InstanceClaim::alone);
      owners[i]->setLinkSink([&received, i](const std::vector<std::string>& urls) {
        received[i].insert(received[i].end(), urls.begin(), urls.end());
      });
    }
    const auto handsOver = [&](int i, const std::string& link) -> ::testing::AssertionResult {
      try {
        auto later = start(QString("later %1").arg(++starts), sessionFolder(), data[i]);
        if (later->claim({link}) == InstanceClaim::forwarded) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the later start became the application";
      } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << error.what();
      }
    };
    const std::string links[] = {"vorla://new-chat", "vorla://share"};
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(handsOver(i, links[i]));
    EXPECT_EQ(received[0], (Links{links[0]}));
    EXPECT_EQ(received[1], (Links{links[1]}));

    const int stays = 1 - c.quitsFirst;
    owners[c.quitsFirst]->release();
    EXPECT_TRUE(nothingLeft(data[c.quitsFirst]));
    EXPECT_TRUE(handsOver(stays, "file:///tmp/notes.pdf"));
    EXPECT_EQ(received[stays], (Links{links[stays], "file:///tmp/notes.pdf"}));
    owners[stays]->release();
    EXPECT_TRUE(nothingLeft(data[stays]));
    EXPECT_TRUE(nothingLeft(sessionFolder()));
  }
}

// An application of the build before on another profile's data folder listens at
// "instance.socket" in the runtime folder, with the link to it beside its lock. It keeps its
// socket while this build's application starts and quits on the first data folder, and later
// starts on each data folder reach their own.
TEST_F(SingleInstanceLockTest, AnOlderApplicationOnAnotherDataFolderKeepsItsSocket) {
  std::filesystem::create_directories(otherFolder());
  std::filesystem::create_directories(sessionFolder());
  QLockFile held(QString::fromStdString((otherFolder() / kInstanceLockFile).string()));
  ASSERT_TRUE(held.tryLock(0));
  const std::filesystem::path olderSocket = sessionFolder() / kInstanceSocketFile;
  QLocalServer older;
  ASSERT_TRUE(older.listen(QString::fromStdString(olderSocket.string())));
  std::filesystem::create_symlink(olderSocket, otherFolder() / kInstanceSocketFile);
  Links olderReceived;
  serveLinks(older, [&](QLocalSocket* peer, const Links& links) {
    olderReceived.insert(olderReceived.end(), links.begin(), links.end());
    answerTaken(peer);
  });
  const auto handsOver = [&](const QString& name, const std::filesystem::path& data, const std::string& link) {
    try {
      return start(name, sessionFolder(), data)->claim({link}) == InstanceClaim::forwarded;
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      return false;
    }
  };

  auto current = start("this build", sessionFolder());
  ASSERT_EQ(current->claim({}), InstanceClaim::alone);
  Links received;
  current->setLinkSink(
      [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
  EXPECT_TRUE(handsOver("later on the older's", otherFolder(), "vorla://share"));
  EXPECT_TRUE(handsOver("later on this build's", folder(), "vorla://new-chat"));
  EXPECT_EQ(olderReceived, (Links{"vorla://share"}));
  EXPECT_EQ(received, (Links{"vorla://new-chat"}));

  current->release();
  EXPECT_TRUE(nothingLeft());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(olderSocket)));
  EXPECT_TRUE(handsOver("after the quit", otherFolder(), "vorla://new-family-chat"));
  EXPECT_EQ(olderReceived, (Links{"vorla://share", "vorla://new-family-chat"}));
}

// With and without the bus, one application: the name's owner holds the lock too, so a start
// without the bus hands it its links; and a start that owns the name while an application without
// the bus runs hands its links to that one and gives the name up.
TEST_F(SingleInstanceLockTest, ANameOwnerAndAStartWithoutTheBusAreOneApplication) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  {
    SingleInstance owner(bus.connect("bus owner"), kApplicationBusName, folder());
    ASSERT_EQ(owner.claim({}), InstanceClaim::owned);
    Links received;
    owner.setLinkSink(
        [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
    EXPECT_EQ(start("without the bus")->claim({"vorla://new-chat"}), InstanceClaim::forwarded);
    EXPECT_EQ(received, (Links{"vorla://new-chat"}));
  }
  EXPECT_TRUE(nothingLeft());

  auto alone = start("alone");
  ASSERT_EQ(alone->claim({}), InstanceClaim::alone);
  Links received;
  alone->setLinkSink(
      [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
  {
    SingleInstance withBus(bus.connect("with the bus"), kApplicationBusName, folder());
    EXPECT_EQ(withBus.claim({"vorla://share"}), InstanceClaim::forwarded);
    EXPECT_EQ(received, (Links{"vorla://share"}));
    EXPECT_FALSE(bus.connect("probe").interface()->isServiceRegistered(kApplicationBusName).value());
  }
}

// A start that owns the name hands its links to an application without the bus; a third start
// that sends its own to the name meanwhile (the owner's answer still to come) reaches that
// application as well.
TEST_F(SingleInstanceLockTest, LinksSentToTheNameWhileItsOwnerHandsOverReachTheApplication) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  std::filesystem::create_directories(folder());
  QLockFile held(QString::fromStdString(lock().string()));
  ASSERT_TRUE(held.tryLock(0));
  QLocalServer application;
  ASSERT_TRUE(application.listen(QString::fromStdString(socket().string())));
  std::vector<Links> handed;
  QDBusConnection third = bus.connect("third");
  std::unique_ptr<QDBusPendingCallWatcher> thirdCall;
  serveLinks(application, [&](QLocalSocket* peer, const Links& links) {
    handed.push_back(links);
    const auto answer = [peer] { answerTaken(peer); };
    if (handed.size() > 1) return answer();
    // The first hand-over is answered once the third start's links were taken by the name.
    QDBusMessage open = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                                       "org.freedesktop.Application", "Open");
    open << QStringList{"vorla://new-family-chat"} << QVariantMap();
    thirdCall = std::make_unique<QDBusPendingCallWatcher>(third.asyncCall(open));
    QObject::connect(thirdCall.get(), &QDBusPendingCallWatcher::finished, peer, answer);
  });

  SingleInstance withBus(bus.connect("with the bus"), kApplicationBusName, folder());
  try {
    EXPECT_EQ(withBus.claim({"vorla://share"}, 5000), InstanceClaim::forwarded);
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
  ASSERT_TRUE(thirdCall && thirdCall->isFinished());
  EXPECT_FALSE(thirdCall->isError()) << thirdCall->error().message().toStdString();
  EXPECT_EQ(handed, (std::vector<Links>{{"vorla://share"}, {"vorla://new-family-chat"}}));
  EXPECT_FALSE(bus.connect("probe").interface()->isServiceRegistered(kApplicationBusName).value());
}

}  // namespace
}  // namespace vorla::app::single_instance_test
