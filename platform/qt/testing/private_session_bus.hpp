#pragma once
// A session bus of one's own for one test: dbus-daemon started on its own, ended with the
// object, with the connections made to it. address() is empty when no daemon could be started
// (the test should skip then).

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::uitest {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) return;
    process_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!process_.waitForStarted(5000)) return;
    waitUntil([&] { return process_.canReadLine(); });
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    process_.terminate();
    process_.waitForFinished(5000);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const QString& address() const { return address_; }
  // A connection of its own, named `name`; disconnected when the bus ends.
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess process_;
  QString address_;
  QStringList names_;
};

}  // namespace platform::uitest
