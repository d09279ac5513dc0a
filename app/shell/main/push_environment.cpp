/*
 * Fills a table of callbacks and two bus services through which the push code reaches the rest of
 * the process. The session bus is tried first, and the notification server and the launcher badge
 * are set only if it opens and share that one connection. The other entries are mostly lambdas
 * that look up their target when called, so building the table creates neither the router nor the
 * notes' view model. The push-token bridge is the exception: whether it is offered is settled
 * once, here.
 */
#include "app/shell/main/push_environment.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <string>

#include "app/shell/main/real_host_app_steps.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/push/push_token_bridge.hpp"
#include "platform/async/operators.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/di/container.hpp"
#include "platform/log/system_log.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/services/push/push_preview_keys.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {


MacPushEnvironment processPushEnvironment() {
  MacPushEnvironment e;
  std::shared_ptr<platform::DBusConnection> bus;
  try {
    bus = platform::DBusConnection::session();
  } catch (const platform::DBusError&) {
    // No session bus: nothing is posted and no badge is shown.
  }
  if (bus) {
    e.notifications = std::make_shared<platform::DesktopNotifications>(
        bus, platform::DesktopNotifications::Options{kPushAppName, kPushDesktopEntry});
    e.badge = std::make_shared<platform::LauncherBadge>(bus, kPushLauncherUri);
  }
  e.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  e.openData = [](const platform::Json& info) { return di::Inject().pushOpenRouter()->openData(info); };
  e.receivedData = [](const platform::Json& info) { return di::Inject().pushOpenRouter()->receivedData(info); };
  e.openPreview = [](const platform::Json& info) -> std::optional<OpenedPreview> {
    // No preview comes back in three cases: the push lacks usable arguments, the container has no
    // reader, or the reader cannot open the sealed content.
    const auto arguments = previewArguments(info);
    if (!arguments) return std::nullopt;
    auto reader = platform::Container::global().getOrNull<services::PushPreviewReader>();
    if (!reader) return std::nullopt;
    auto preview = reader->open(arguments->spaceId, arguments->objectId, arguments->recordKind, arguments->code,
                                arguments->sealed);
    if (!preview) return std::nullopt;
    return OpenedPreview{preview->title, preview->body};
  };
  e.showMainWindow = [] { MacWindowPresenter::shared().showMainWindow(); };
  e.log = [](const std::string& line) {
    static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "Push"};
    logger.notice(line);
  };
  e.startDeliveredPushCleanup = [](std::function<void()> cancelAll, std::function<void(const std::string&)> cancel) {
    di::Inject().startDeliveredPushCleanup(std::move(cancelAll), std::move(cancel));
  };
  // Only where start-up registered the bridge (a distributor was on the bus then): otherwise the
  // bridge is never made, so it neither takes the connector's name nor registers with a
  // distributor that appears later, whose pushes nothing would take.
  if (pushBridgeRegistered()) {
    e.refreshRegistration = [](bool announce) { PushTokenBridgeImpl::shared()->refreshRegistration(announce); };
  }
  // Maps each notes state to the number of its waiting chats: a state with three of them gives 3.
  e.waitingChatCounts = [] {
    auto states = di::Inject().notesSharedViewModel()->uiState();
    return platform::map(states.asFlow(),
                         [](const sharedviewmodel::NotesUiState& state) { return state.waitingChats.size(); });
  };
  // A steady clock, so that intervals measured with it do not jump when the system time is
  // changed.
  e.now = [] { return std::chrono::steady_clock::now(); };
  e.postToMain = [](std::function<void()> work) {
    // Queued even when the caller is already on the main thread: the work runs on a later turn of
    // the event loop, never inside the call that posts it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  };
  e.observeActivation = [](std::function<void()> handler) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    // The handler runs on a change to active, not at once for an application that is active
    // already. With the application as context, the connection ends with it; each call adds
    // another one.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [handler](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) handler();
    });
  };
  return e;
}

}  // namespace vorla::app
