#pragma once
// The platform side of the push registration on this desktop: a UnifiedPush distributor on the
// session bus. The application owns "ai.vorlaapp.vorla.PushConnector" (taken over from any
// holder) with the connector interface the distributor calls; `Register` goes to the first
// distributor name ("org.unifiedpush.Distributor." + anything, in name order). The endpoint the
// distributor hands back is the push token.
//
// The desktop asks for no notification permission: the user's yes is recorded in a settings
// suite of the bridge's own, with the registration's token (a random id), and only once a
// distributor accepted the registration. The status is "granted" while it is recorded and a
// distributor is on the bus, "denied" when it is recorded and none is, else "not_determined".
//
// Every operation may be called from any thread; all but getApnsEnvironment run on the bridge's
// (main) thread and return at once, and their completions and callbacks run there.

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/settings_store.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/desktop/push_token_service.hpp"

namespace vorla::app {

inline constexpr const char* kPushConnectorName = "ai.vorlaapp.vorla.PushConnector";
inline constexpr const char* kPushConnectorPath = "/org/unifiedpush/Connector";
inline constexpr const char* kPushDistributorPrefix = "org.unifiedpush.Distributor.";

class PushConnectorAdaptor;

class PushTokenBridgeImpl final : public QObject, public desktop::PushTokenBridge {
  Q_OBJECT

 public:
  // A push's content as the distributor delivered it, with its id.
  using MessageHook = std::function<void(const QByteArray& message, const QString& id)>;

  static constexpr const char* kGrantedKey = "push.granted";
  static constexpr const char* kTokenKey = "push.registrationToken";

  // The one instance over the session bus, the suite "ai.vorlaapp.vorla.push" and the desktop's
  // applications; made on first use, on the main thread, never released.
  static const std::shared_ptr<PushTokenBridgeImpl>& shared();
  // Blocks briefly: whether a distributor's name is on `bus`.
  static bool distributorOnBus(const QDBusConnection& bus);

  PushTokenBridgeImpl(QDBusConnection bus, std::shared_ptr<platform::SettingsStore> grants,
                      std::shared_ptr<platform::IWorkspace> workspace);
  ~PushTokenBridgeImpl() override;

  void deleteToken(std::function<void()> completion) override;
  // "PRODUCTION": the desktop has no provisioning profile.
  std::optional<std::string> getApnsEnvironment() override { return "PRODUCTION"; }
  void getCurrentToken(std::function<void(std::optional<std::string>)> completion) override;
  void getPermissionStatus(std::function<void(std::string)> completion) override;
  void onTokenRefresh(std::function<void(const std::string&)> callback) override;
  // The desktop's notification settings: GNOME's panel, else KDE's.
  void openNotificationSettings() override;
  void requestPermissionAndGetToken(std::function<void(std::optional<std::string>)> completion) override;

  // The distributor's endpoint arrived.
  void receiveToken(const std::string& endpoint);
  // Where the distributor's answers go: a new endpoint, or none for a refused registration.
  // Unset, they go straight to receiveToken and resumeWaiting; the application delegate routes
  // them through its push registration callbacks. Main thread.
  using RegistrationRoute = std::function<void(const std::optional<std::string>& endpoint)>;
  void setRegistrationRoute(RegistrationRoute route) { registrationRoute_ = std::move(route); }
  // Ends a registration: every waiting request gets `token`.
  void resumeWaiting(const std::optional<std::string>& token);
  // On activation of the application: registers anew while granted, announcing a known token
  // when `announce`.
  void refreshRegistration(bool announce);
  // Where delivered pushes go; unset, they are dropped.
  void setMessageHook(MessageHook hook);

  // Called by the connector interface.
  void routeRegistration(const std::optional<std::string>& endpoint);
  void connectorNewEndpoint(const QString& token, const QString& endpoint);
  void connectorUnregistered(const QString& token);
  void connectorMessage(const QString& token, const QByteArray& message, const QString& id);

 private:
  using Completion = std::function<void(std::optional<std::string>)>;
  // On the bridge's thread.
  void onBridgeThread(std::function<void()> work);
  void withStatus(std::function<void(std::string)> then);
  void withDistributor(std::function<void(std::optional<QString>)> then);
  void tokenOrRegister(Completion completion, bool request);
  void startRegistration(bool request);
  QString registrationToken();
  bool granted() const;

  QDBusConnection bus_;
  std::shared_ptr<platform::SettingsStore> grants_;
  std::shared_ptr<platform::IWorkspace> workspace_;
  PushConnectorAdaptor* connector_ = nullptr;
  std::function<void(const std::string&)> tokenRefresh_;
  std::optional<std::string> currentToken_;
  std::vector<Completion> waiting_;
  RegistrationRoute registrationRoute_;
  // The registration's token before a grant keeps it.
  QString pendingToken_;
  MessageHook messageHook_;
};

// Start-up: hands `bridge()` to the shared core's push-token service only when a distributor is
// on `bus`; otherwise no bridge is registered and this device cannot receive pushes.
bool registerPushTokenBridge(const QDBusConnection& bus,
                             const std::function<std::shared_ptr<desktop::PushTokenBridge>()>& bridge);

}  // namespace vorla::app
