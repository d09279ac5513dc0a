/*
 * Works out which mail clients to offer and opens the picked one, either by launching a desktop
 * application or by opening an address. press() refreshes the list, then opens a sole client or
 * raises the chooser, whose buttons come back to the model by client id. The client list and the
 * button objects are rebuilt together and keep the same order. The outcome of an opening ends up
 * in showLaunchError.
 */
#include "app/signin/email_client.hpp"


#include "platform/qt/main_thread_guard.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {
namespace {

// One slot shared by the test setter and the default constructor; null means no override.
std::shared_ptr<platform::IWorkspace>& workspaceOverride() {
  static std::shared_ptr<platform::IWorkspace> workspace;
  return workspace;
}

GmailWebSettings storedGmailWebSettings() {
  const auto store = platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite);
  // Without a store the built-in defaults apply.
  return store ? GmailWebSettings::load(*store) : GmailWebSettings{};
}

}  // namespace

// The two settings are independent: with only a label stored, that label is shown over the default
// address.
GmailWebSettings GmailWebSettings::load(const platform::SettingsStore& store) {
  GmailWebSettings settings;
  if (auto address = store.getString(std::string(ADDRESS_SETTING))) settings.address = *address;
  if (auto label = store.getString(std::string(LABEL_SETTING))) settings.label = *label;
  return settings;
}

// open() finds a client by this id, so two clients offered together must not share one. The
// application is not part of it.
std::string EmailClient::id() const {
  switch (kind) {
    case Kind::defaultMail: return "defaultMail";
    case Kind::appleMail: return "appleMail";
    case Kind::gmailApp: return "gmailApp";
    case Kind::gmailWeb: return "gmailWeb";
  }
  // Reached only if kind holds a value outside the enumeration; the switch has no default case,
  // which lets a compiler warn about a kind left out.
  return {};
}

std::string EmailClient::buttonLabel(const GmailWebSettings& settings) const {
  switch (kind) {
    case Kind::defaultMail: return "Default mail app";
    case Kind::appleMail: return "Apple Mail";
    case Kind::gmailApp: return "Gmail app";
    case Kind::gmailWeb: return settings.label;
  }
  return {};
}

std::string EmailClient::url(const GmailWebSettings& settings) const {
  switch (kind) {
    case Kind::defaultMail: return application;
    case Kind::appleMail: return "message://";
    case Kind::gmailApp: return "googlegmail://";
    case Kind::gmailWeb: return settings.address;
  }
  return {};
}

std::vector<EmailClient> EmailClient::availableClients(const platform::IWorkspace& workspace) {
  // The list starts with Gmail web and is therefore never empty. Without a "mailto:" handler it
  // has one entry, which press() opens directly; with a handler it has two and the chooser
  // appears.
  std::vector<EmailClient> clients{gmailWeb()};
  if (const auto handler = workspace.defaultHandler("mailto")) clients.push_back(defaultMail(handler->desktopId));
  return clients;
}

bool openEmailClient(platform::IWorkspace& workspace, const EmailClient& client, const GmailWebSettings& settings) {
  // Must branch before url() is used, because for this kind url() returns a desktop id and not an
  // address.
  if (client.kind == EmailClient::Kind::defaultMail) return workspace.launch(client.application);
  return workspace.openUrl(client.url(settings));
}

OpenEmailButtonModel::OpenEmailButtonModel(QObject* parent)
    : OpenEmailButtonModel(workspaceOverride() ? workspaceOverride() : std::make_shared<platform::GioWorkspace>(),
                           storedGmailWebSettings(), parent) {}

OpenEmailButtonModel::OpenEmailButtonModel(std::shared_ptr<platform::IWorkspace> workspace, GmailWebSettings settings,
                                           QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), settings_(std::move(settings)) {}

// Read when a model is constructed, so a model that already exists keeps its workspace.
void OpenEmailButtonModel::setWorkspaceForTesting(std::shared_ptr<platform::IWorkspace> workspace) {
  workspaceOverride() = std::move(workspace);
}

// The owner becomes the QObject parent, which both ties the lifetimes together and lets open()
// find the model again.
EmailClientChoice::EmailClientChoice(QString id, QString label, OpenEmailButtonModel* owner)
    : QObject(owner), id_(std::move(id)), label_(std::move(label)) {}

void EmailClientChoice::open() {
  if (auto* owner = qobject_cast<OpenEmailButtonModel*>(parent())) owner->open(id_);
}

void OpenEmailButtonModel::setChoosingClient(bool choosing) {
  if (isChoosingClient_ == choosing) return;
  isChoosingClient_ = choosing;
  Q_EMIT isChoosingClientChanged();
}

void OpenEmailButtonModel::setShowLaunchError(bool show) {
  if (showLaunchError_ == show) return;
  showLaunchError_ = show;
  Q_EMIT showLaunchErrorChanged();
}

void OpenEmailButtonModel::refresh() {
  platform::runGuarded([&] {
    auto next = EmailClient::availableClients(*workspace_);
    // Compares kind and application. An unchanged list keeps its button objects and emits nothing,
    // while a new default mail application rebuilds them even though id and label stay the same.
    if (next == clients_) return;
    clients_ = std::move(next);
    // Clearing the list drops only the pointers, so this copy is what later reaches the old
    // objects to delete them.
    const auto old = choices_;
    choices_.clear();
    for (const auto& client : clients_) {
      choices_.append(new EmailClientChoice(QString::fromStdString(client.id()),
                                            QString::fromStdString(client.buttonLabel(settings_)), this));
    }
    // Emitted once both lists are complete, so a listener never reads a half-built one.
    Q_EMIT clientsChanged();
    // The chooser's buttons may still hold the old ones until they are rebuilt.
    for (auto* choice : old) choice->deleteLater();
  });
}

void OpenEmailButtonModel::press() {
  refresh();
  if (clients_.size() == 1) {
    openClient(clients_.front());
  } else {
    setChoosingClient(true);
  }
}

void OpenEmailButtonModel::open(const QString& id) {
  // The chooser closes first, even when the id matches no client and nothing is opened.
  setChoosingClient(false);
  for (const auto& client : clients_) {
    if (QString::fromStdString(client.id()) == id) {
      openClient(client);
      return;
    }
  }
}

void OpenEmailButtonModel::openClient(const EmailClient& client) {
  // Raised around the opening call alone and lowered again before the error flag is set, so the
  // alert does not appear while isOpening is still true.
  isOpening_ = true;
  Q_EMIT isOpeningChanged();
  // The failure itself is neither shown nor logged: the alert gives the advice.
  const bool opened = platform::runGuarded([&] { return openEmailClient(*workspace_, client, settings_); }, false);
  isOpening_ = false;
  Q_EMIT isOpeningChanged();
  // A success also clears the flag left by an earlier failure. A second failure with the flag
  // still set emits no change, because the setter ignores equal values.
  setShowLaunchError(!opened);
}

}  // namespace vorla::app
