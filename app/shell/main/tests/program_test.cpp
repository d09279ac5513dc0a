// The `vorla` program as a person meets it: refusals at start (a clear message on stderr and
// exit status 1, before any window or service is touched), a run against the local stand-ins
// that a quit ends cleanly, started again on the same data, its first window up without the web
// pages' engine, on a display that OpenGL would draw on the processor its first window drawn
// without loading OpenGL, and a second start that hands its links to the first (over the session
// bus, or without one by the instance lock) or says it cannot; the lock given up at every quit,
// one that an ended run left taken over, and one instance with and without the bus, and with and
// without a runtime folder.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/main/single_instance.hpp"
#include "app/shell/startup/services_file.hpp"
#include "platform/hotkey/testing/private_xvfb.hpp"
#include "platform/qt/testing/private_session_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::program_test {
namespace {

using Links = std::vector<std::string>;
using platform::uitest::waitUntil;

// The program's environment in a test: offscreen, its data under `home`, on the session bus
// at `bus` ("disabled:" for none).
QProcessEnvironment programEnvironment(const QString& home, const QString& bus) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBUS_SESSION_BUS_ADDRESS", bus);
  environment.insert("HOME", home);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) environment.remove(name);
  // A runtime folder of its own too (where the instance socket goes), private as the session's is.
  const QString runtime = QDir(home).filePath("runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  environment.insert("XDG_RUNTIME_DIR", runtime);
  return environment;
}

struct ProgramRun {
  int exitCode = -1;
  std::string standardError;
};

ProgramRun runProgram(const QStringList& arguments) {
  QProcess program;
  QTemporaryDir home;
  program.setProcessEnvironment(programEnvironment(home.path(), "disabled:"));
  program.start(VORLA_PROGRAM, arguments);
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished(5000);
    return {};
  }
  return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
          program.readAllStandardError().toStdString()};
}

TEST(VorlaProgramTest, RefusesABadStartWithAMessageNamingTheFaultAndStatusOne) {
  QTemporaryDir folder;
  const auto write = [&](const char* name, const std::string& text) {
    const std::string path = folder.filePath(name).toStdString();
    std::ofstream(path) << text;
    return QString::fromStdString(path);
  };
  struct Case {
    const char* what;
    QStringList arguments;
    std::string expected;  // in the message
  };
  std::vector<Case> cases = {
      {"an unknown option", {"--what"}, "--what"},
      // Every URL and path is taken (opened); what starts with "-" and is not an option is not.
      {"an unknown short option", {"-x"}, "-x"},
  };
  if (acceptsLocalServices()) {
    cases.push_back({"a malformed services file", {"--services", write("malformed.json", "{\"format\": 1,")}, "JSON"});
    cases.push_back({"an unknown field", {"--services", write("unknown.json", "{\"format\": 1, \"mystery\": true}")},
                     "\"mystery\""});
    cases.push_back({"a missing file", {"--services", folder.filePath("absent.json")}, "absent.json"});
  } else {
    cases.push_back({"services in a build without them", {"--services", write("any.json", "{}")}, "--services"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find(c.expected), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.rfind("vorla: ", 0), 0u) << run.standardError;
  }
}

// Whether the program has a thread named `name` (as the kernel keeps it: 15 bytes).
bool hasThread(qint64 pid, const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name.substr(0, 15)) return true;
  }
  return false;
}

// The local stand-ins over a temporary folder's state, the services file they wrote, and the
// program's home folder in the same folder; the stand-ins end with the object.
struct StandIns {
  QTemporaryDir folder;
  QProcess services;
  QString servicesFile;

  void start() {
    services.start(VORLA_LOCAL_SERVICES_PROGRAM, {"--state", folder.filePath("state")});
    ASSERT_TRUE(services.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return services.canReadLine(); }, std::chrono::seconds(60)));
    servicesFile = QJsonDocument::fromJson(services.readLine()).object().value("services").toString();
    ASSERT_FALSE(servicesFile.isEmpty());
    QDir().mkpath(home());
  }
  QString home() const { return folder.filePath("home"); }
  ~StandIns() {
    services.terminate();
    services.waitForFinished(10000);
  }
};

// Sends the program what the session's end or Ctrl+C sends (it ends the event loop as the Quit
// command does); whether it ended.
bool quitEnds(QProcess& program) {
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(60000);
  if (!ended) program.kill(), program.waitForFinished(5000);
  return ended;
}

TEST(VorlaProgramTest, RunsAgainstTheLocalStandInsAndAQuitEndsItCleanlyTwice) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());

  // Alone: no session bus.
  const QProcessEnvironment environment = programEnvironment(standIns.home(), "disabled:");

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(VORLA_PROGRAM, {"--services", standIns.servicesFile});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The connectivity thread starts at the twelfth step: the start-up has got that far.
    const bool started = waitUntil(
        [&] { return program.state() != QProcess::Running || hasThread(program.processId(), "ai.vorla.connectivity"); },
        std::chrono::seconds(120));
    ASSERT_TRUE(started);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(quitEnds(program)) << "the program did not end after the quit";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

// Whether the program has mapped a library whose file name holds `name`.
bool hasMapped(qint64 pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The program's test driver's answer at `socket` to `command`; empty when it gives none.
QJsonObject ask(const QString& socket, const QJsonObject& command) {
  QLocalSocket driver;
  driver.connectToServer(socket);
  if (!driver.waitForConnected(1000)) return {};
  driver.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
  if (!driver.waitForBytesWritten(1000)) return {};
  while (!driver.canReadLine()) {
    if (!driver.waitForReadyRead(10000)) return {};
  }
  return QJsonDocument::fromJson(driver.readLine()).object();
}

// Whether the program's test driver at `socket` says its first frame was shown.
bool firstFrameShown(const QString& socket) { return ask(socket, {{"cmd", "firstFrame"}}).value("shown").toBool(); }

// Starts the program in `environment` against the stand-ins, its test driver at `socket`, and
// waits until the driver says its first frame was shown.
::testing::AssertionResult startsToItsFirstFrame(QProcess& program, const QProcessEnvironment& environment,
                                                  const StandIns& standIns, const QString& socket) {
  program.setProcessEnvironment(environment);
  program.start(VORLA_PROGRAM, {"--services", standIns.servicesFile, "--automation", socket});
  if (!program.waitForStarted(10000)) return ::testing::AssertionFailure() << "the program did not start";
  const bool shown = waitUntil(
      [&] { return program.state() != QProcess::Running || firstFrameShown(socket); }, std::chrono::seconds(120));
  if (program.state() != QProcess::Running)
    return ::testing::AssertionFailure() << "the program ended: " << program.readAllStandardError().toStdString();
  if (!shown) return ::testing::AssertionFailure() << "no first frame within 120 s";
  return ::testing::AssertionSuccess();
}

// The web pages' engine loads with the first page: the first window comes up without it.
TEST(VorlaProgramTest, ShowsItsFirstWindowWithoutLoadingTheWebEngine) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());

  QProcess program;
  const QString socket = standIns.folder.filePath("driver.sock");
  ASSERT_TRUE(startsToItsFirstFrame(program, programEnvironment(standIns.home(), "disabled:"), standIns, socket));
  EXPECT_TRUE(hasMapped(program.processId(), "libQt6Quick.so"));
  EXPECT_FALSE(hasMapped(program.processId(), "libQt6WebEngine"));
  // Of the image plugins, the first frame loaded only the one of its own pictures.
  EXPECT_TRUE(hasMapped(program.processId(), "imageformats/libqsvg.so"));
  EXPECT_FALSE(hasMapped(program.processId(), "imageformats/libqjpeg.so"));

  ASSERT_TRUE(quitEnds(program)) << "the program did not end after the quit";
}

// On a display that Mesa's OpenGL would draw on the processor (here, as asked for on a virtual X
// display), Qt Quick's software renderer draws the first window: neither Mesa's driver nor the
// LLVM it compiles shaders with is loaded, and the window shows the first screen.
TEST(VorlaProgramTest, WhereOpenGlWouldDrawOnTheProcessorTheFirstWindowIsDrawnWithoutIt) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
#ifndef VORLA_XVFB
  GTEST_SKIP() << "Xvfb is not installed";
#else
  std::optional<platform::testing::PrivateXvfb> display;
  try {
    display.emplace(VORLA_XVFB);
  } catch (const std::exception& error) {
    GTEST_SKIP() << error.what();
  }
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());

  QProcessEnvironment environment = programEnvironment(standIns.home(), "disabled:");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", QString::fromStdString(display->display()));
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    environment.remove(name);
  QProcess program;
  const QString socket = standIns.folder.filePath("driver.sock");
  ASSERT_TRUE(startsToItsFirstFrame(program, environment, standIns, socket));
  EXPECT_FALSE(hasMapped(program.processId(), "_dri.so"));
  EXPECT_FALSE(hasMapped(program.processId(), "libLLVM"));

  // The story's first page: its title and picture on the window's background, not an empty window.
  const QString shot = standIns.folder.filePath("first-window.png");
  ASSERT_TRUE(ask(socket, {{"cmd", "screenshot"}, {"path", shot}}).value("ok").toBool());
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 50u) << "the window shows " << colours.size() << " colours";

  ASSERT_TRUE(quitEnds(program)) << "the program did not end after the quit";
#endif
}

// The program's data folder (where the instance lock goes) and its runtime folder (where the
// socket goes) under `home`, in programEnvironment.
std::filesystem::path dataFolder(const QString& home) {
  return std::filesystem::path(home.toStdString()) / ".local/share/vorla";
}
std::filesystem::path runtimeFolder(const QString& home) {
  return std::filesystem::path(home.toStdString()) / "runtime/vorla";
}

// The program itself, started as a second instance against a first that this test plays.
TEST(VorlaProgramTest, ASecondStartHandsItsLinksToTheFirstAndEndsWithZero) {
  platform::uitest::PrivateSessionBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
  QTemporaryDir home;
  SingleInstance first(bus.connect("first"), kApplicationBusName, dataFolder(home.path()), runtimeFolder(home.path()));
  ASSERT_EQ(first.claim({}), InstanceClaim::owned);
  Links received;
  first.setLinkSink([&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });

  QProcess program;
  program.setProcessEnvironment(programEnvironment(home.path(), bus.address()));
  // A path is handed over as the absolute file URL it names from where the program started.
  program.setWorkingDirectory(home.path());
  program.start(VORLA_PROGRAM, {"vorla://new-chat", "notes.pdf", "https://vorla.example/join/a"});
  ASSERT_TRUE(program.waitForStarted(10000));
  // The first answers on this thread: keep its events turning while the program waits.
  const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
  if (!ended) program.kill(), program.waitForFinished(5000);
  ASSERT_TRUE(ended) << "the second start did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const std::string notes = QUrl::fromLocalFile(QDir(home.path()).filePath("notes.pdf")).toString().toStdString();
  EXPECT_EQ(received, (Links{"vorla://new-chat", notes, "https://vorla.example/join/a"}));
}

// Runs the program in `environment` as a later start, to its end (its events turning meanwhile,
// as the first may answer on this thread).
ProgramRun runLaterStart(const QProcessEnvironment& environment, const QStringList& arguments) {
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(VORLA_PROGRAM, arguments);
  EXPECT_TRUE(program.waitForStarted(10000));
  const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
  if (!ended) program.kill(), program.waitForFinished(5000);
  EXPECT_TRUE(ended) << "the later start did not end";
  return ProgramRun{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                    program.readAllStandardError().toStdString()};
}

// Without a session bus: the program as a second start against a first that this test plays by
// the instance lock in the program's data folder and its socket in the runtime folder, then
// against an owner it cannot reach.
TEST(VorlaProgramTest, WithoutASessionBusASecondStartHandsItsLinksToTheFirstOrSaysItCannot) {
  QTemporaryDir home;
  const std::filesystem::path folder = dataFolder(home.path());
  const auto second = [&](const QStringList& arguments) {
    return runLaterStart(programEnvironment(home.path(), "disabled:"), arguments);
  };
  {
    SingleInstance first(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "first"),
                         kApplicationBusName, folder, runtimeFolder(home.path()));
    ASSERT_EQ(first.claim({}), InstanceClaim::alone);
    Links received;
    first.setLinkSink(
        [&](const std::vector<std::string>& urls) { received.insert(received.end(), urls.begin(), urls.end()); });
    const ProgramRun run = second({"vorla://new-chat", "https://vorla.example/join/a"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(received, (Links{"vorla://new-chat", "https://vorla.example/join/a"}));
  }
  QDBusConnection::disconnectFromBus("first");

  // The lock is held by a process that does not listen: the start says so and fails.
  QLockFile held(QString::fromStdString((folder / kInstanceLockFile).string()));
  ASSERT_TRUE(held.tryLock(0));
  const ProgramRun run = second({"vorla://new-chat"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardError.rfind("vorla: ", 0), 0u) << run.standardError;
  EXPECT_NE(run.standardError.find("cannot be reached"), std::string::npos) << run.standardError;
}

// Starts `program` (the program itself, or a command that runs it) in `environment` and waits until
// it is the application: its start-up has got to the twelfth step, past the instance's claim.
::testing::AssertionResult runsAsTheApplication(QProcess& program, const QProcessEnvironment& environment,
                                                const QString& command, const QStringList& arguments) {
  program.setProcessEnvironment(environment);
  program.start(command, arguments);
  if (!program.waitForStarted(10000)) return ::testing::AssertionFailure() << "the program did not start";
  waitUntil([&] { return program.state() != QProcess::Running || hasThread(program.processId(), "ai.vorla.connectivity"); },
            std::chrono::seconds(120));
  if (program.state() != QProcess::Running)
    return ::testing::AssertionFailure() << "the program ended: " << program.readAllStandardError().toStdString();
  if (!hasThread(program.processId(), "ai.vorla.connectivity"))
    return ::testing::AssertionFailure() << "the start-up did not get to its twelfth step within 120 s";
  return ::testing::AssertionSuccess();
}

// Whether `folder` holds neither the instance lock nor its socket or link (in the runtime folder
// the socket is named after the data folder: "instance-HASH.socket").
::testing::AssertionResult holdsNoLock(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind("instance", 0) == 0)
      return ::testing::AssertionFailure() << entry.path().string() << " is left";
  }
  return ::testing::AssertionSuccess();
}

// In a container: no session bus and no runtime folder, so the lock lies in the kept data folder,
// and each run has a new host name or is process 1 again. A lock that an ended run left there,
// naming another host or the program's own process id, is taken over: the program runs, a later
// start hands it its links, and the quit leaves neither lock nor socket.
TEST(VorlaProgramTest, WithoutASessionBusALockThatAnEndedRunLeftIsTakenOverAndEveryQuitGivesItUp) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());
  const struct {
    const char* what;
    // The lock an ended run left; empty: the program writes it as its own process's, with no
    // machine id, before it starts in the same process.
    QByteArray left;
  } cases[] = {
      {"another host's, with no machine id", "4242\nvorla\nanother-host\n"},
      {"naming the program's own process id", {}},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString home = standIns.folder.filePath(QString("home-%1").arg(++row));
    QProcessEnvironment environment = programEnvironment(home, "disabled:");
    environment.remove("XDG_RUNTIME_DIR");
    const std::filesystem::path folder = dataFolder(home);
    std::filesystem::create_directories(folder);
    const QString lock = QString::fromStdString((folder / kInstanceLockFile).string());
    QString command = VORLA_PROGRAM;
    QStringList arguments = {"--services", standIns.servicesFile};
    if (c.left.isEmpty()) {
      arguments = QStringList{"-c", R"sh(printf '%s\nvorla\n%s\n' "$$" "$(uname -n)" > "$0" && exec "$@")sh", lock, command} +
                  arguments;
      command = "/bin/sh";
    } else {
      QFile file(lock);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.left);
    }

    QProcess first;
    ASSERT_TRUE(runsAsTheApplication(first, environment, command, arguments));
    const ProgramRun later = runLaterStart(environment, {"--services", standIns.servicesFile, "vorla://new-chat"});
    EXPECT_EQ(later.exitCode, 0) << later.standardError;
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_TRUE(quitEnds(first)) << "the program did not end after the quit";
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(holdsNoLock(folder));
  }
}

// Two starts at once (a double click on the launcher) that both find a lock an ended run left:
// both wait for an owner that never answers, then both would take the lock over at about the
// same moment. One becomes the application and the other hands it its link and ends.
TEST(VorlaProgramTest, TwoStartsThatMeetALeftLockAtOnceEndAsOneApplication) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const QString home = standIns.folder.filePath(QString("together-%1").arg(round));
    QProcessEnvironment environment = programEnvironment(home, "disabled:");
    environment.remove("XDG_RUNTIME_DIR");
    const std::filesystem::path folder = dataFolder(home);
    std::filesystem::create_directories(folder);
    QFile left(QString::fromStdString((folder / kInstanceLockFile).string()));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("4242\nvorla\nanother-host\n");
    left.close();

    QProcess starts[2];
    for (int i = 0; i < 2; ++i) {
      starts[i].setProcessEnvironment(environment);
      starts[i].start(VORLA_PROGRAM, {"--services", standIns.servicesFile, i == 0 ? "vorla://new-chat" : "vorla://share"});
    }
    for (auto& start : starts) ASSERT_TRUE(start.waitForStarted(10000));
    // One ends once it has handed over; the other gets on with its start-up.
    const bool oneEnded = waitUntil(
        [&] { return starts[0].state() == QProcess::NotRunning || starts[1].state() == QProcess::NotRunning; },
        std::chrono::seconds(120));
    ASSERT_TRUE(oneEnded) << "neither start ended";
    QProcess& ended = starts[0].state() == QProcess::NotRunning ? starts[0] : starts[1];
    QProcess& application = &ended == &starts[0] ? starts[1] : starts[0];
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().toStdString();
    waitUntil([&] { return application.state() != QProcess::Running || hasThread(application.processId(), "ai.vorla.connectivity"); },
              std::chrono::seconds(120));
    ASSERT_EQ(application.state(), QProcess::Running) << application.readAllStandardError().toStdString();
    ASSERT_TRUE(quitEnds(application)) << "the program did not end after the quit";
    EXPECT_EQ(application.exitCode(), 0) << application.readAllStandardError().toStdString();
    EXPECT_TRUE(holdsNoLock(folder));
  }
}

// A shell without the session bus (ssh -X, no DBUS_SESSION_BUS_ADDRESS) while the application runs
// on the bus: the later start hands its links to it, and the quit leaves no lock behind.
TEST(VorlaProgramTest, AnInstanceOnTheSessionBusAndAStartWithoutTheBusAreOneInstance) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  platform::uitest::PrivateSessionBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());

  QProcess first;
  ASSERT_TRUE(runsAsTheApplication(first, programEnvironment(standIns.home(), bus.address()), VORLA_PROGRAM,
                                   {"--services", standIns.servicesFile}));
  const ProgramRun later = runLaterStart(programEnvironment(standIns.home(), "disabled:"),
                                         {"--services", standIns.servicesFile, "vorla://new-chat"});
  EXPECT_EQ(later.exitCode, 0) << later.standardError;
  EXPECT_EQ(first.state(), QProcess::Running);
  ASSERT_TRUE(quitEnds(first)) << "the program did not end after the quit";
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_TRUE(holdsNoLock(dataFolder(standIns.home())));
  EXPECT_TRUE(holdsNoLock(runtimeFolder(standIns.home())));
}

// A start with a runtime folder and one without ($XDG_RUNTIME_DIR unset: sudo -iu, cron, a
// container sharing the home), neither on a session bus, on one home's data end as one
// application, whichever came first: the later hands its link over and ends with 0. Where the
// application's socket is out of the later start's reach (a container that shares only the home;
// here the socket's folder moved away meanwhile), the later says which process holds the lock and
// ends with 1. Every quit leaves neither lock nor socket.
TEST(VorlaProgramTest, StartsWithAndWithoutARuntimeFolderOnOneDataFolderEndAsOneApplication) {
  if (!acceptsLocalServices()) GTEST_SKIP() << "this build does not take the local services";
  StandIns standIns;
  ASSERT_NO_FATAL_FAILURE(standIns.start());
  const struct {
    const char* what;
    bool firstHasTheRuntimeFolder;
    bool reachable;
  } cases[] = {
      {"the first with the runtime folder", true, true},
      {"the first without it", false, true},
      {"the first's runtime folder out of the later's reach", true, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString home = standIns.folder.filePath(QString("runtime-%1").arg(++row));
    const QProcessEnvironment withRuntime = programEnvironment(home, "disabled:");
    QProcessEnvironment without = withRuntime;
    without.remove("XDG_RUNTIME_DIR");
    const QStringList arguments = {"--services", standIns.servicesFile};

    QProcess first;
    ASSERT_TRUE(runsAsTheApplication(first, c.firstHasTheRuntimeFolder ? withRuntime : without, VORLA_PROGRAM, arguments));
    // The socket's folder only: the rest of the runtime folder is the first's.
    const std::filesystem::path runtime = runtimeFolder(home);
    const std::filesystem::path away = runtime.string() + "-away";
    if (!c.reachable) std::filesystem::rename(runtime, away);
    const ProgramRun later =
        runLaterStart(c.firstHasTheRuntimeFolder ? without : withRuntime, arguments + QStringList{"vorla://new-chat"});
    if (!c.reachable) std::filesystem::rename(away, runtime);
    if (c.reachable) {
      EXPECT_EQ(later.exitCode, 0) << later.standardError;
    } else {
      EXPECT_EQ(later.exitCode, 1) << later.standardError;
      // After Qt's warning about the runtime folder it has not.
      EXPECT_NE(later.standardError.find("vorla: The application already runs for this user"), std::string::npos)
          << later.standardError;
      EXPECT_NE(later.standardError.find("process " + std::to_string(first.processId())), std::string::npos)
          << later.standardError;
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_TRUE(quitEnds(first)) << "the program did not end after the quit";
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(holdsNoLock(dataFolder(home)));
    EXPECT_TRUE(holdsNoLock(runtimeFolder(home)));
  }
}

}  // namespace
}  // namespace vorla::app::program_test
