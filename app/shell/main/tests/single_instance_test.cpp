#include "app/shell/main/single_instance.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include <string>
#include <vector>

#include "platform/qt/testing/private_session_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app {
namespace {

using platform::uitest::PrivateSessionBus;
using platform::uitest::waitUntil;
using Links = std::vector<std::string>;

#define REQUIRE_BUS(bus) \
  if ((bus).address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus"

TEST(SingleInstanceTest, ALaterStartForwardsItsLinksToTheFirstAndTheFirstComesForwardWithNone) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  SingleInstance first(bus.connect("first"));
  ASSERT_EQ(first.claim({}), InstanceClaim::owned);

  // Before the first has a sink (its start-up still running) the links wait, in order.
  SingleInstance second(bus.connect("second"));
  EXPECT_EQ(second.claim({"vorla://new-chat", "vorla://share"}), InstanceClaim::forwarded);
  Links received;
  first.setLinkSink([&](const std::string& url) { received.push_back(url); });
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share"}));

  // Once it has one, links go straight through; only vorla: links are taken.
  QDBusMessage open = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                                     "org.freedesktop.Application", "Open");
  open << QStringList{"https://example.com/x", "vorla://new-family-chat", "file:///etc/passwd"} << QVariantMap();
  const QDBusMessage reply = bus.connect("sender").call(open, QDBus::BlockWithGui, 5000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share", "vorla://new-family-chat"}));

  int activations = 0;
  first.setActivationHandler([&] { ++activations; });
  SingleInstance third(bus.connect("third"));
  EXPECT_EQ(third.claim({}), InstanceClaim::forwarded);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(received.size(), 3u);
}

TEST(SingleInstanceTest, TheNameFreedByAnEndedFirstIsTakenByTheNext) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  {
    SingleInstance first(bus.connect("first"));
    ASSERT_EQ(first.claim({}), InstanceClaim::owned);
  }
  QDBusConnection::disconnectFromBus("first");
  SingleInstance next(bus.connect("next"));
  EXPECT_EQ(next.claim({"vorla://new-chat"}), InstanceClaim::owned);
}

TEST(SingleInstanceTest, WithoutASessionBusTheApplicationRunsAlone) {
  SingleInstance alone(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere"));
  EXPECT_EQ(alone.claim({"vorla://new-chat"}), InstanceClaim::alone);
  QDBusConnection::disconnectFromBus("nowhere");
}

// The program itself, started as a second instance against a first that this test plays.
TEST(VorlaProgramTest, ASecondStartHandsItsLinksToTheFirstAndEndsWithZero) {
  PrivateSessionBus bus;
  REQUIRE_BUS(bus);
  SingleInstance first(bus.connect("first"));
  ASSERT_EQ(first.claim({}), InstanceClaim::owned);
  Links received;
  first.setLinkSink([&](const std::string& url) { received.push_back(url); });

  QTemporaryDir home;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", home.path());
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) environment.remove(name);
  program.setProcessEnvironment(environment);
  program.start(VORLA_PROGRAM, {"vorla://new-chat", "vorla://share"});
  ASSERT_TRUE(program.waitForStarted(10000));
  // The first answers on this thread: keep its events turning while the program waits.
  const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
  if (!ended) program.kill(), program.waitForFinished(5000);
  ASSERT_TRUE(ended) << "the second start did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(received, (Links{"vorla://new-chat", "vorla://share"}));
}

}  // namespace
}  // namespace vorla::app
