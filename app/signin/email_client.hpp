#pragma once
// The mail apps the code screen offers after a sign-in link was mailed (OpenEmailButton.qml):
// the Gmail web site always, and the desktop's default mail application when one handles
// "mailto:" addresses. One choice opens at once; more show the chooser.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
class IWorkspace;
}

namespace vorla::app {

// The Gmail web choice's address and label; settings, with these defaults.
struct GmailWebSettings {
  std::string address = "https://mail.google.com";
  std::string label = "mail.google.com";
};

struct EmailClient {
  enum class Kind { defaultMail, appleMail, gmailApp, gmailWeb };
  Kind kind = Kind::gmailWeb;
  std::string application;  // defaultMail: the desktop id of the "mailto:" handler

  static EmailClient defaultMail(std::string desktopId) { return {Kind::defaultMail, std::move(desktopId)}; }
  static EmailClient gmailWeb() { return {Kind::gmailWeb, {}}; }

  std::string id() const;
  std::string buttonLabel(const GmailWebSettings& settings) const;
  // The address opened; for defaultMail the application's desktop id (launched, no address).
  std::string url(const GmailWebSettings& settings) const;

  bool operator==(const EmailClient&) const = default;

  // [gmailWeb], then defaultMail when the workspace names a "mailto:" handler.
  static std::vector<EmailClient> availableClients(const platform::IWorkspace& workspace);
};

// Opens `client` through `workspace`, bringing it to the front: true when it opened.
bool openEmailClient(platform::IWorkspace& workspace, const EmailClient& client, const GmailWebSettings& settings);

class OpenEmailButtonModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Each entry: {"id", "label"}, in availableClients' order.
  Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)
  Q_PROPERTY(bool isChoosingClient READ isChoosingClient WRITE setChoosingClient NOTIFY isChoosingClientChanged)
  Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
  Q_PROPERTY(bool showLaunchError READ showLaunchError WRITE setShowLaunchError NOTIFY showLaunchErrorChanged)

 public:
  // Over the desktop's workspace (or the one set for tests).
  explicit OpenEmailButtonModel(QObject* parent = nullptr);
  OpenEmailButtonModel(std::shared_ptr<platform::IWorkspace> workspace, GmailWebSettings settings,
                       QObject* parent = nullptr);

  QVariantList clients() const;
  const std::vector<EmailClient>& clientList() const { return clients_; }
  bool isChoosingClient() const { return isChoosingClient_; }
  void setChoosingClient(bool choosing);
  bool isOpening() const { return isOpening_; }
  bool showLaunchError() const { return showLaunchError_; }
  void setShowLaunchError(bool show);

  // On appearing and when the app becomes active.
  Q_INVOKABLE void refresh();
  // The button: refresh, then open the only choice or show the chooser.
  Q_INVOKABLE void press();
  // A chooser button.
  Q_INVOKABLE void open(const QString& id);

  // Tests only: the workspace of models made from QML (null: the desktop's).
  static void setWorkspaceForTesting(std::shared_ptr<platform::IWorkspace> workspace);

 Q_SIGNALS:
  void clientsChanged();
  void isChoosingClientChanged();
  void isOpeningChanged();
  void showLaunchErrorChanged();

 private:
  void openClient(const EmailClient& client);

  std::shared_ptr<platform::IWorkspace> workspace_;
  GmailWebSettings settings_;
  std::vector<EmailClient> clients_;
  bool isChoosingClient_ = false;
  bool isOpening_ = false;
  bool showLaunchError_ = false;
};

}  // namespace vorla::app
