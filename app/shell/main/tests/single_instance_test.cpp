#include "app/shell/main/single_instance.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLockFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <filesystem>
#include <memory>
#include <stdexcept>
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

// Without a session bus: the instance lock in a folder of the test's own.
class SingleInstanceLockTest : public ::testing::Test {
 protected:
  ~SingleInstanceLockTest() override {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  }
  std::unique_ptr<SingleInstance> start(const QString& name) {
    names_ << name;
    return std::make_unique<SingleInstance>(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name), kApplicationBusName,
        folder());
  }
  std::filesystem::path folder() const { return home_.filePath("runtime").toStdString(); }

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

  // The lock and the socket go with the first: the next start is the application.
  first.reset();
  EXPECT_EQ(start("next")->claim({"vorla://new-chat"}), InstanceClaim::alone);
}

TEST_F(SingleInstanceLockTest, AStartThatCannotReachTheLocksOwnerFails) {
  // An owner that holds the lock and does not listen.
  std::filesystem::create_directories(folder());
  QLockFile held(QString::fromStdString((folder() / kInstanceLockFile).string()));
  ASSERT_TRUE(held.tryLock(0));
  auto later = start("later");
  try {
    later->claim({"vorla://new-chat"}, 200);
    ADD_FAILURE() << "the claim did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be reached"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vorla::app::single_instance_test
