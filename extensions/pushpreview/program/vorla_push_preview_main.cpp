// vorla-push-preview: the push connector while the application is away. The session bus starts
// it for a push to "ai.vorlaapp.vorla.PushConnector"; it owns that name allowing replacement, so
// the running application takes it over. Each Message is shown through the desktop's
// notification server; "default" on one asks the application (started by the bus when needed)
// to open it. It ends once its notifications are closed, when it has shown nothing, or after an
// hour. NewEndpoint and Unregistered are dropped: the application asks for its token at start.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "extensions/pushpreview/notification_service.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/keychain/default_keychain.hpp"

namespace {

using vorla::ext::NotificationContent;

constexpr const char* kConnectorName = "ai.vorlaapp.vorla.PushConnector";
constexpr const char* kConnectorPath = "/org/unifiedpush/Connector";
constexpr const char* kConnectorXml =
    "<node><interface name='org.unifiedpush.Connector1'>"
    "<method name='Message'><arg type='s' name='token' direction='in'/><arg type='ay' name='message' direction='in'/>"
    "<arg type='s' name='id' direction='in'/></method>"
    "<method name='NewEndpoint'><arg type='s' name='token' direction='in'/><arg type='s' name='endpoint' direction='in'/></method>"
    "<method name='Unregistered'><arg type='s' name='token' direction='in'/></method>"
    "</interface></node>";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kApplicationName = "ai.vorlaapp.vorla";
constexpr const char* kApplicationPath = "/ai/vorlaapp/vorla";
constexpr guint kLifetimeSeconds = 3600;
// The application's own folder name under the user's data home: where no Secret Service runs,
// the keychain is the file there that the application wrote the push-preview secret to.
constexpr const char* kApplicationFolder = "vorla";

struct Service {
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  std::unique_ptr<vorla::ext::NotificationService> notifications;
  // Shown and not closed yet: the server's id and the payload to open it with.
  std::map<guint32, std::string> shown;
  int posting = 0;

  void quitWhenIdle() {
    if (shown.empty() && posting == 0) g_main_loop_quit(loop);
  }
};

void posted(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<std::pair<Service*, std::string>*>(data);
  Service* service = pending->first;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply) {
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    service->shown[id] = std::move(pending->second);
    g_variant_unref(reply);
  }
  delete pending;
  --service->posting;
  service->quitWhenIdle();
}

void show(Service& service, const NotificationContent& content) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kApplicationName));
  ++service.posting;
  g_dbus_connection_call(service.bus, kNotifications, kNotificationsPath, kNotifications, "Notify",
                         g_variant_new("(susssasa{sv}i)", "Vorla", 0u, "", content.title.c_str(), content.body.c_str(),
                                       &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, posted,
                         new std::pair<Service*, std::string>(&service, content.userInfo.dump()));
}

void connectorCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* service = static_cast<Service*>(data);
  if (g_strcmp0(method, "Message") == 0) {
    const gchar* token = nullptr;
    GVariant* bytes = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&s@ay&s)", &token, &bytes, &id);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    const auto content = vorla::ext::contentOfPushMessage(std::string_view(raw ? raw : "", size));
    g_variant_unref(bytes);
    if (content) {
      service->notifications->didReceive(*content, [service](NotificationContent shown) { show(*service, shown); });
    }
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  service->quitWhenIdle();
}

void notificationSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                        GVariant* parameters, gpointer data) {
  auto* service = static_cast<Service*>(data);
  if (g_strcmp0(member, "ActionInvoked") == 0) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    const auto found = service->shown.find(id);
    if (found == service->shown.end() || g_strcmp0(action, "default") != 0) return;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&arguments, "v", g_variant_new_string(found->second.c_str()));
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    // Waits for the answer so the application is asked before this process may end.
    GVariant* reply = g_dbus_connection_call_sync(
        service->bus, kApplicationName, kApplicationPath, "org.freedesktop.Application", "ActivateAction",
        g_variant_new("(sava{sv})", "open-push", &arguments, &platformData), nullptr, G_DBUS_CALL_FLAGS_NONE, 60000,
        nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  } else if (g_strcmp0(member, "NotificationClosed") == 0) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    service->shown.erase(id);
    service->quitWhenIdle();
  }
}

gboolean lifetimeOver(gpointer data) {
  g_main_loop_quit(static_cast<Service*>(data)->loop);
  return G_SOURCE_REMOVE;
}

void nameLost(GDBusConnection*, const gchar*, gpointer data) {
  // The application took the name over (or it could not be owned): nothing more arrives here.
  auto* service = static_cast<Service*>(data);
  if (service->shown.empty() && service->posting == 0) g_main_loop_quit(service->loop);
}

}  // namespace

int main() {
  platform::setApplicationName(kApplicationFolder);
  Service service;
  service.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!service.bus) return 1;
  service.loop = g_main_loop_new(nullptr, FALSE);
  std::shared_ptr<const platform::BundleInfo> bundle;
  try {
    bundle = platform::mainBundle();
  } catch (...) {
    bundle = std::make_shared<const platform::BundleInfo>();
  }
  service.notifications =
      std::make_unique<vorla::ext::NotificationService>(*bundle, platform::defaultKeychainBackend());

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kConnectorXml, nullptr);
  const GDBusInterfaceVTable vtable{connectorCall, nullptr, nullptr, {}};
  const guint object = g_dbus_connection_register_object(service.bus, kConnectorPath, node->interfaces[0], &vtable,
                                                         &service, nullptr, nullptr);
  const guint signals = g_dbus_connection_signal_subscribe(service.bus, kNotifications, kNotifications, nullptr,
                                                           kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           notificationSignal, &service, nullptr);
  const guint owner = g_bus_own_name_on_connection(service.bus, kConnectorName, G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT,
                                                   nullptr, nameLost, &service, nullptr);
  g_timeout_add_seconds(kLifetimeSeconds, lifetimeOver, &service);
  g_main_loop_run(service.loop);

  g_bus_unown_name(owner);
  g_dbus_connection_signal_unsubscribe(service.bus, signals);
  g_dbus_connection_unregister_object(service.bus, object);
  g_dbus_node_info_unref(node);
  g_dbus_connection_flush_sync(service.bus, nullptr, nullptr);
  g_object_unref(service.bus);
  g_main_loop_unref(service.loop);
  return 0;
}
