#pragma once
// What the embedded setup page may do: navigations stay inside only on the page itself (the
// same host, both absent counting as equal, and the same path; scheme, port, query and
// fragment are not compared); a clicked link elsewhere goes to the browser, every other
// navigation elsewhere is dropped. Only "http" and "https" addresses ever reach the browser: a
// clicked "file:" or other link is dropped as well.
//
// QML (import Vorla.Agents), the setup page's web view:
//   AgentSetupPolicy { id: policy; pageUrl: root.url }
//   WebPageView { navigationPolicy: (target, type, mainFrame) => policy.allows(target, type, mainFrame) }

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

#include "platform/qt/url_opener.hpp"

namespace vorla::app {

// Whether a navigation to `target` stays on `page` (host and path equal).
bool agentSetupStaysInside(const QUrl& target, const QUrl& page);
// The address the browser may be handed: "http" or "https" with a host.
bool agentSetupOpenable(const QUrl& address);

class AgentSetupPolicy : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl pageUrl MEMBER pageUrl_ NOTIFY pageUrlChanged)

 public:
  explicit AgentSetupPolicy(QObject* parent = nullptr);

  // The opener every policy uses from now on; null restores the desktop's.
  static void setUrlOpenerForProcess(std::shared_ptr<platform::IUrlOpener> opener);

  // The navigation policy of the page's web view (`type` a WebNavigation value): true lets it
  // go; a refused clicked link with a target is handed to `leave`.
  Q_INVOKABLE bool allows(const QString& target, int type, bool mainFrame);
  // Whether `address` is a valid address with a scheme and a host.
  Q_INVOKABLE static bool isValidAddress(const QString& address);
  // Hands an openable address to the browser; whether it went (one the desktop did not open is
  // told with the toast "Couldn’t open the link.").
  Q_INVOKABLE bool leave(const QString& address);

 Q_SIGNALS:
  void pageUrlChanged();
  // A clicked link left the page (handed to the browser or dropped).
  void left(const QString& address);

 private:
  QUrl pageUrl_;
};

}  // namespace vorla::app
