// The application `vorla`:
//   vorla [--services FILE] [--automation SOCKET] [URL | PATH]...
// `--services` (builds configured for the local services) reaches the local stand-ins that
// wrote FILE instead of the build's own services; `--automation` opens the local test
// driver's socket. Paths become absolute file URLs (opened files: a new chat with them). A
// second start in the same session hands its links to the first (or, with none, brings it
// forward) and ends.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/analytics/process_exit_flush.hpp"
#include "app/resources/app_assets.hpp"
#include "app/shell/window/vorla_commands.hpp"
#include "app/shell/automation/automation_server.hpp"
#include "app/shell/main/host_app.hpp"
#include "app/shell/main/opengl_driver_preload.hpp"
#include "app/webview/web_engine_sharing.hpp"
#include "app/shell/main/real_host_app_steps.hpp"
#include "app/shell/main/single_instance.hpp"
#include "app/shell/mac_updater.hpp"
#include "app/shell/presenter/app_intents.hpp"
#include "app/shell/push/mac_push.hpp"
#include "app/shell/push/push_token_bridge.hpp"
#include "app/shell/startup/services_file.hpp"
#include "lumar-ui/lumar_typography.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/quick/composition_commit.hpp"
#include "runner-client/main/vorla_runner_client.h"
#include "shared/desktop/app_facts.hpp"
#include "shared/di/close_container.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/runner_native_call.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace {

using namespace vorla;

// How long the quit waits for the container's close and the pools' running tasks to end.
constexpr std::chrono::milliseconds CONTAINER_CLOSE_BOUND{3000};

int fail(const std::string& message) {
  std::fprintf(stderr, "vorla: %s\n", message.c_str());
  return 1;
}

// The runner client library linked into this program.
di::RunnerLibraryFunctions runnerLibrary() {
  di::RunnerLibraryFunctions functions;
  functions.configure = vorla_runner_configure;
  functions.call = vorla_runner_call;
  functions.free = vorla_runner_free;
  functions.configureGateway = vorla_runner_configure_gateway;
  return functions;
}

app::SharedModuleSettings localServices(const app::LocalServicesSettings& local) {
  di::ServiceSettings services;
  services.backendAddress = local.backendOrigin;
  services.publishableKey = local.publishableKey;
  services.realtimeOrigin = local.realtimeOrigin;
  // The stand-in backend also serves the legal versions.
  services.websiteOrigin = local.backendOrigin;
  services.downloadsOrigin = local.downloadsOrigin;
  // The family's runner is the local runner host the gateway was configured for.
  services.runnerOrigin = local.runner.host;
  services.localStandIns = true;
  // Authorization pages of the local run are the connectors stand-in's.
  services.connectHost = local.connectHost;
  return app::SharedModuleSettings{services, local.analyticsOrigin};
}

// SIGINT and SIGTERM end the event loop as the Quit command does.
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quitSignalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& application) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(quitSignalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // The pools park hundreds of threads (each follower holds one), and glibc gives each busy
  // thread an arena of its own, up to eight per core; memory freed in an arena stays with it.
  // With a 500-turn conversation open, fifteen arenas held about 130 MB that no one used. Four
  // arenas keep freed memory shared. MALLOC_ARENA_MAX, when set, still decides.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 4);
  app::StartOptions options;
  try {
    options = app::parseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const app::StartOptionsError& error) {
    return fail(error.what());
  }
  // Where OpenGL would draw on the processor, the windows draw with Qt Quick's software renderer
  // and load no OpenGL; elsewhere the OpenGL driver loads while the rest starts, before anything
  // else loads a library or starts a thread.
  const auto graphics = app::OpenGlDriverEnvironment::fromProcess();
  const auto drawing = app::windowDrawing(graphics);
  if (drawing == app::WindowDrawing::openGl) app::preloadOpenGlDriver(graphics);

  // The version line and a support mail's environment read the bundle and this machine.
  model::setAppFactsSource(desktop::modelAppFacts);

  // The shared core reaches the runner client library through this table; it is bound
  // before anything can ask the runner.
  di::bindRunnerLibrary(runnerLibrary());

  app::SharedModuleSettings shared;
  if (options.servicesFile) {
    app::LocalServicesSettings local;
    try {
      local = app::readServicesFile(*options.servicesFile);
    } catch (const app::ServicesFileError& error) {
      return fail(error.what());
    }
    try {
      di::configureRunnerGateway(runnerLibrary(), di::RunnerGatewaySettings{local.runner.host, local.runner.listOrigin,
                                                                            local.runner.listAnchor,
                                                                            local.runner.evidenceAuthorityKey,
                                                                            local.runner.listCaPem});
    } catch (const std::exception& error) {
      return fail(error.what());
    }
    shared = localServices(local);
    // The stand-in's update feed and key stand for the bundle's, its certificate under the
    // file's CA.
    app::MacUpdater::useLocalFeed(local.updateFeed, local.updatePublicKey, local.runner.listCaPem);
  }

  // The embedded web pages' engine loads with the first page; windows that draw with OpenGL
  // draw as it needs.
  if (drawing == app::WindowDrawing::software) {
    app::prepareSoftwareDrawing();
  } else {
    app::prepareWebEngineSharing();
  }
  QGuiApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorla"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorla"));
  QGuiApplication::setDesktopFileName(QStringLiteral("ai.vorlaapp.vorla"));
  QGuiApplication::setQuitOnLastWindowClosed(false);
  platform::installQtMainDispatcher(application);
  // The application's and the kit's fonts are registered on a thread of their own while the rest
  // starts: reading them, and the desktop's font configuration with the first, is the costliest
  // part of the first window's text. What first needs them waits for that one registration.
  std::jthread fonts([] {
    lumar::ui::ensureLumarFontsRegistered();
    app::ensureFigtreeFontsRegistered();
  });
  // The OpenGL context the engine's pages share with the windows is made while the rest starts.
  app::startWebEngineSharing();

  std::vector<std::string> urls;
  {
    std::error_code error;
    const auto base = std::filesystem::current_path(error);
    for (const auto& argument : options.deepLinks) urls.push_back(app::linkFromArgument(argument, base));
  }

  // The instance lock goes beside the application's data, its socket in its runtime folder:
  // they are named before it is taken.
  platform::setApplicationName(lumar::kApplicationName);
  app::SingleInstance instance(QDBusConnection::sessionBus());
  try {
    if (instance.claim(urls) == app::InstanceClaim::forwarded) {
      app::finishWebEngineSharing();
      platform::Dispatchers::setMain(nullptr);
      return 0;
    }
  } catch (const std::exception& error) {
    app::finishWebEngineSharing();
    platform::Dispatchers::setMain(nullptr);
    return fail(error.what());
  }
  quitOnSignals(application);

  int status = 0;
  {
    // Step 1: the command line's links, then those a later start forwards, reach the delegate.
    const auto links = [&](app::MacAppDelegate& delegate) {
      if (!urls.empty()) delegate.openURLs(urls);
      instance.setLinkSink([&delegate](const std::vector<std::string>& forwarded) { delegate.openURLs(forwarded); });
    };
    std::optional<app::HostApp> host;
    try {
      host.emplace(app::realHostAppSteps(std::move(shared), links));
      app::MacAppDelegate& delegate = host->delegate();
      // The distributor's answers reach the bridge through the delegate's push callbacks.
      if (app::pushBridgeRegistered()) {
        app::PushTokenBridgeImpl::shared()->setRegistrationRoute([&delegate](const std::optional<std::string>& endpoint) {
          if (endpoint) {
            delegate.didRegisterForRemoteNotifications(*endpoint);
          } else {
            delegate.didFailToRegisterForRemoteNotifications();
          }
        });
      }
      delegate.applicationDidFinishLaunching();
      // The menu bar's Help and Refresh reach the delegate.
      app::VorlaCommands::setDelegate(
          {.showSupportEmailAlert = [&delegate] { delegate.showSupportEmailAlert(); },
           .refreshConversationsIfIdle = [&delegate] { delegate.refreshConversations(); }});
      // The desktop entry's chat actions run the application's intents, in the foreground; any
      // other action is a notification posted while the application was away, opened from the
      // notification list.
      instance.setActionHandler([&delegate](const QString& action, const QVariantList& parameters) {
        if (action == QLatin1String("new-chat") || action == QLatin1String("new-family-chat")) {
          delegate.applicationShouldHandleReopen(delegate.environment().application.hasVisibleWindows());
          app::performIntentAction(action, app::MacWindowPresenter::shared());
          return;
        }
        app::MacPushNotificationDelegate::shared().activateAction(action, parameters);
      });
      // A second start without links is the reopen.
      instance.setActivationHandler([&delegate] {
        delegate.applicationShouldHandleReopen(delegate.environment().application.hasVisibleWindows());
      });
      // Every way out (the Quit command, Ctrl+Q, SIGINT, SIGTERM) ends the loop through quit().
      // What an input method is still composing in a field is typed first, so the drafts kept
      // as the quit ends the work hold it.
      QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&delegate] {
        platform::commitCompositions();
        delegate.applicationWillTerminate();
      });
#if defined(VORLA_LOCAL_SERVICES)
      if (options.automationSocket) app::startAutomationServer(*options.automationSocket);
#endif
    } catch (const std::exception& error) {
      status = fail(error.what());
    }
    // The eager singletons are built once the loop runs; a failure there ends the loop with 1.
    if (status == 0) status = QGuiApplication::exec();
    // The quit has begun: a later start is the application next, not handed to this one (whose
    // windows and handlers go now), and waits for the lock until the data is closed below.
    instance.stopTakingStarts();
  }
  // What must still leave the process leaves first: the analytics clients' queued events go to
  // the host, with a bounded wait so that a host that does not answer cannot hold the quit.
  app::closeClientsWithin(app::EXIT_FLUSH_BOUND, *platform::systemTimerClock());
  // Then the shared core ends its work: the container is closed (its close callbacks run, the
  // graph's scopes end, its objects are released) and the pools' threads end and are joined
  // (one still parked in a wait is left to the process), within a bound so that work that does
  // not end cannot hold the quit either. What must last
  // is already where it is kept (the databases commit each change, the settings and the
  // keychain write through).
  di::closeContainerWithin(CONTAINER_CLOSE_BOUND, *platform::systemTimerClock());
  // The data is closed: the next start may be the application. The socket and the lock are given
  // up here, since no destructor runs after this.
  instance.release();
  // The process ends here, without static destruction: the user interface's objects (the
  // windows, the QML engines, the web engine) are Qt's, which must not be torn down after the
  // application object. std::_Exit runs no exit hook; the one registered, the analytics
  // clients' closing, ran above.
  std::fflush(nullptr);
  std::_Exit(status);
}
