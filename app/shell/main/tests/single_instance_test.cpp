#include "app/shell/main/single_instance.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <string>
#include <vector>

#include "platform/qt/testing/private_session_bus.hpp"

namespace vorla::app::single_instance_test {
namespace {

using platform::uitest::PrivateSessionBus;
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
  SingleInstance third(bus.connect("third"));
  EXPECT_EQ(third.claim({}), InstanceClaim::forwarded);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(received.size(), 5u);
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

}  // namespace
}  // namespace vorla::app::single_instance_test
