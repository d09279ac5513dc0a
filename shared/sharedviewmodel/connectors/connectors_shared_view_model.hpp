#pragma once
// The connectors screen: the catalogue of outside services whose tools the assistant may
// call, one connector's detail, connecting and disconnecting accounts, the proactive switches
// and the two built-in tools Search and Location. Nearly all of the state is the connectors
// repository's, forwarded unchanged; this keeps which connector's detail is open and the
// built-in rows it derives from the app settings. It refreshes when the screen is entered and
// when the device comes back online while it shows, cleans up when the screen is left, and
// hands a connected connector to the chat composer.
//
// Concurrency: the three followers and every task run in the view model's own supervisor
// scope on the default pool, so the screen and those workers both call refresh and back. The
// latest refresh and detail-load tasks sit behind one mutex: never two refresh tasks at once,
// and back cancels the load of the latest open, from any thread.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/connectors_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/root_flow_presence.hpp"

namespace vorla::sharedviewmodel {

// A tool of the app's own that the screen lists beside the connectors.
struct BuiltinConnection {
  std::string id;  // "search" or "location"
  std::string name;
  std::string description;
  std::string iconName;
  bool enabled = false;

  bool operator==(const BuiltinConnection&) const = default;
};
BOOST_DESCRIBE_STRUCT(BuiltinConnection, (), (id, name, description, iconName, enabled))

class ConnectorsSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "connectors";
  static constexpr std::string_view SEARCH_ID = "search";
  static constexpr std::string_view LOCATION_ID = "location";
  static constexpr std::string_view SIGN_IN_FOR_SEARCH = "Sign in to enable Search.";
  static constexpr std::string_view REFUSAL_ICON = "alert_circle";
  static constexpr std::string_view CONNECTOR_MENTION_PREFIX = "connector:";

  // The two rows of a settings snapshot, Search first.
  static std::vector<BuiltinConnection> builtinsOf(const model::VorlaSettings& settings);

  // Everything it is built from, by name. `settings` and `chatCoordinator` may be null;
  // `toasts` null means the process-wide manager.
  struct Collaborators {
    std::shared_ptr<connectors::IConnectorsRepo> repo;
    RootFlowPresence coordinator;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    platform::Scope scope;
    std::shared_ptr<services::ISettingsRepo> settings;
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatCoordinator;
    model::ToastManager* toasts = nullptr;
  };

  // Starts the built-in list, back-online and root-navigation followers, in this order.
  explicit ConnectorsSharedViewModel(Collaborators collaborators);
  ~ConnectorsSharedViewModel() override;

  // The repository's own streams.
  platform::StateStream<connectors::ConnectorsState> uiState() const { return repo_->state(); }
  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const { return repo_->actionFailures(); }
  platform::StateStream<std::optional<std::string>> selectedId() const { return flow_.selectedId(); }
  platform::StateStream<std::vector<BuiltinConnection>> builtins() const { return builtins_.asStateStream(); }

  // Each returns at once, but refreshAndAwait, which blocks.
  void back();
  void cancelAuthorization();
  void category(const std::string& categoryId);
  void clearError();
  void connect(const std::string& connectorId);
  void disconnect(const std::string& connectionId);
  void dismiss();
  void loadMore();
  void open(const std::string& connectorId);
  void refresh();
  void refreshAndAwait();
  void refreshCatalog();
  void retryCatalog();
  void search(const std::string& query);
  void setBuiltinEnabled(const std::string& builtinId, bool enabled);
  void setProactive(const std::string& connectionId, bool enabled);
  void setTab(bool connected);
  void useInChat(const std::string& connectorId);

 private:
  // Runs `body` as a task whose ordinary failure ends only it, logged by type name.
  std::shared_ptr<platform::Job> launch(const char* what, std::function<void()> body);
  void setLocationEnabled(bool enabled);
  bool shown() const;
  void followSettings();
  void followNetwork();
  void followRoot();

  std::shared_ptr<connectors::IConnectorsRepo> repo_;
  RootFlowPresence coordinator_;
  std::shared_ptr<services::ISettingsRepo> settings_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatCoordinator_;
  model::ToastManager& toasts_;
  flowcoordinator::ConnectorsFlowCoordinator flow_;
  platform::MutableStateStream<std::vector<BuiltinConnection>> builtins_{std::vector<BuiltinConnection>{}};
  std::mutex jobsMutex_;
  std::shared_ptr<platform::Job> detailJob_;   // under jobsMutex_
  std::shared_ptr<platform::Job> refreshJob_;  // under jobsMutex_
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
