#pragma once
// The mail apps the code screen offers after a sign-in link was mailed (OpenEmailButton.qml):
// the Gmail web site always, and the desktop's default mail application when one handles
// "mailto:" addresses. One choice opens at once; more show the chooser.

#include <QObject>
#include <QString>
#include <QList>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IWorkspace;
class SettingsStore;
}

namespace vorla::app {

// The Gmail web choice's address and label; settings of the standard suite, with these defaults.
struct GmailWebSettings {
  static constexpr std::string_view ADDRESS_SETTING = "gmail_web_address";
  static constexpr std::string_view LABEL_SETTING = "gmail_web_label";
  std::string address = "https://mail.google.com";
  std::string label = "mail.google.com";

  bool operator==(const GmailWebSettings&) const = default;
  // The stored values, each default kept when missing or not a text.
  static GmailWebSettings load(const platform::SettingsStore& store);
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

class OpenEmailButtonModel;

// One button of the chooser: its client's id and label, and the press that opens it.
class EmailClientChoice : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by OpenEmailButtonModel")
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  EmailClientChoice(QString id, QString label, OpenEmailButtonModel* owner);
  QString id() const { return id_; }
  QString label() const { return label_; }
  // Opens this client through the model that made it.
  Q_INVOKABLE void open();

 private:
  QString id_;
  QString label_;
};

class OpenEmailButtonModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // One EmailClientChoice per available client, in availableClients' order.
  Q_PROPERTY(QQmlListProperty<vorla::app::EmailClientChoice> clients READ qmlClients NOTIFY clientsChanged)
  Q_PROPERTY(bool isChoosingClient READ isChoosingClient WRITE setChoosingClient NOTIFY isChoosingClientChanged)
  Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
  Q_PROPERTY(bool showLaunchError READ showLaunchError WRITE setShowLaunchError NOTIFY showLaunchErrorChanged)

 public:
  // Over the desktop's workspace (or the one set for tests) and the stored Gmail web settings.
  explicit OpenEmailButtonModel(QObject* parent = nullptr);
  OpenEmailButtonModel(std::shared_ptr<platform::IWorkspace> workspace, GmailWebSettings settings,
                       QObject* parent = nullptr);

  const QList<EmailClientChoice*>& clients() const { return choices_; }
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
  QQmlListProperty<EmailClientChoice> qmlClients() { return {this, &choices_}; }
  void openClient(const EmailClient& client);

  std::shared_ptr<platform::IWorkspace> workspace_;
  GmailWebSettings settings_;
  std::vector<EmailClient> clients_;
  QList<EmailClientChoice*> choices_;  // owned (children), one per entry of clients_
  bool isChoosingClient_ = false;
  bool isOpening_ = false;
  bool showLaunchError_ = false;
};

}  // namespace vorla::app
