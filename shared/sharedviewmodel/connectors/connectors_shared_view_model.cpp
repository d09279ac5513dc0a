/*
 * Turns user actions and three followed streams into calls on the connectors repository, with the
 * settings as source of the built-in rows. Work that may take time goes through launch, while
 * quick calls such as search, setTab and clearError run on the caller's thread. Results come back
 * through the repository's state rather than as return values. Entering the screen leads to
 * refresh; leaving it cancels authorization, closes the detail and resets browsing. open, back and
 * refresh share jobsMutex_, which is not recursive, so none of them may be called while it is
 * held.
 */
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/agent_tool/tool_capability.hpp"
#include "shared/model/agent_tools.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::RootStep;

namespace {

constexpr const char* TAG = "ConnectorsSharedViewModel";

// Both the Location row and its switch use this id, so what setLocationEnabled writes is what
// builtinsOf reads back.
const std::string& locationToolId() { return model::AgentTools::instance().LOCATION().id; }

}  // namespace

std::vector<BuiltinConnection> ConnectorsSharedViewModel::builtinsOf(const model::VorlaSettings& settings) {
  return {
      BuiltinConnection{std::string(SEARCH_ID), "Search", "Public web sources, weather, places, and sports.", "globe",
                        settings.webToolsEnabled},
      BuiltinConnection{std::string(LOCATION_ID), "Location", "Use your current location when a request needs it.",
                        "map_pin", settings.enabledToolIds.contains(locationToolId())},
  };
}

ConnectorsSharedViewModel::ConnectorsSharedViewModel(Collaborators k)
    : SharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<ConnectorsSharedViewModel>()),
      repo_(std::move(k.repo)),
      coordinator_(std::move(k.coordinator)),
      settings_(std::move(k.settings)),
      chatCoordinator_(std::move(k.chatCoordinator)),
      toasts_(k.toasts ? *k.toasts : model::ToastManager::shared()),
      tasks_(k.scope) {
  // Started in the body, once the members that the followers reach through `this` are initialised.
  followSettings();
  followNetwork();
  followRoot();
}

// Closed here, while the members that the task bodies use through `this` still exist.
ConnectorsSharedViewModel::~ConnectorsSharedViewModel() { tasks_.close(); }

std::shared_ptr<platform::Job> ConnectorsSharedViewModel::launch(const char* what, std::function<void()> body) {
  // Captures `what` as a bare pointer, so callers must pass a string literal or something else
  // that outlives the task.
  return tasks_.scope().launch([what, body = std::move(body)] {
    try {
      body();
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      lumar::logWarning(TAG, std::string(what) + " failed: " + platform::shortTypeName(std::current_exception()));
    }
  });
}

bool ConnectorsSharedViewModel::shown() const {
  return coordinator_.rootState.value().currentStep == RootStep::CONNECTORS_FLOW;
}

// ---- Followers.

void ConnectorsSharedViewModel::followSettings() {
  if (!settings_) return;
  launch("settings", [this] {
    settings_->observe().collect([&](const model::VorlaSettings& settings) { builtins_.set(builtinsOf(settings)); });
  });
}

void ConnectorsSharedViewModel::followNetwork() {
  // Changes count from the state at the start, not from the follower's first look: a follower
  // that starts late would otherwise take a return to the network before it for where it began.
  launch("network", [this, last = repo_->state().value().online]() mutable {
    // The stream also emits for changes unrelated to the network, hence the comparison. Offline at
    // construction and online at the first look gives last = false against true, which refreshes
    // if the screen shows.
    repo_->state().asFlow().collect([&](const connectors::ConnectorsState& state) {
      if (last == state.online) return;
      last = state.online;
      if (state.online && shown()) refresh();
    });
  });
}

void ConnectorsSharedViewModel::followRoot() {
  launch("root", [this] {
    // Starting from false makes a screen that is already current at the first value count as
    // entered, so it refreshes. Moves between two other screens match neither branch.
    bool wasShown = false;
    coordinator_.rootState.asFlow().collect([&](const flowcoordinator::RootState& state) {
      const bool isShown = state.currentStep == RootStep::CONNECTORS_FLOW;
      if (isShown && !wasShown) {
        refresh();
      } else if (!isShown && wasShown) {
        repo_->cancelAuthorization();
        back();
        repo_->resetBrowsing();
      }
      wasShown = isShown;
    });
  });
}

// ---- Operations.

void ConnectorsSharedViewModel::back() {
  // Held across the cancel, the selection change and the clearing, so an open from another thread
  // falls wholly before or after them and its new selection is not half undone.
  std::lock_guard lock(jobsMutex_);
  if (detailJob_) detailJob_->cancel();
  flow_.back();
  repo_->clearDetail();
}

void ConnectorsSharedViewModel::cancelAuthorization() { repo_->cancelAuthorization(); }

void ConnectorsSharedViewModel::category(const std::string& categoryId) {
  repo_->search(repo_->state().value().query, categoryId);
}

void ConnectorsSharedViewModel::clearError() { repo_->clearError(); }

void ConnectorsSharedViewModel::connect(const std::string& connectorId) {
  launch("connect", [this, connectorId] { repo_->connect(connectorId); });
}

void ConnectorsSharedViewModel::disconnect(const std::string& connectionId) {
  launch("disconnect", [this, connectionId] { repo_->disconnect(connectionId); });
}

void ConnectorsSharedViewModel::dismiss() {
  repo_->cancelAuthorization();
  back();
  if (coordinator_.dismissed) coordinator_.dismissed(RootStep::CONNECTORS_FLOW);
}

void ConnectorsSharedViewModel::loadMore() {
  launch("loadMore", [this] { repo_->loadCatalog(true); });
}

void ConnectorsSharedViewModel::open(const std::string& connectorId) {
  std::lock_guard lock(jobsMutex_);
  // Opening A and then B cancels A's load before B is selected, and detailJob_ then refers to B's
  // load for back to cancel.
  if (detailJob_) detailJob_->cancel();
  flow_.open(connectorId);
  detailJob_ = launch("loadDetail", [this, connectorId] { repo_->loadDetail(connectorId); });
}

void ConnectorsSharedViewModel::refresh() {
  std::lock_guard lock(jobsMutex_);
  // The check and the launch share one lock, so entering the screen just as the network returns
  // starts one task, and the second call simply returns.
  if (refreshJob_ && refreshJob_->isActive()) return;
  refreshJob_ = launch("refresh", [this] {
    // Before the initial load is complete the whole catalogue is refreshed; afterwards the lighter
    // refresh runs, and the catalogue is loaded from its start only if it is still not loaded.
    if (repo_->state().value().initialLoadComplete) {
      repo_->refresh();
      if (!repo_->state().value().catalogLoaded) repo_->loadCatalog(false);
    } else {
      repo_->refreshCatalog();
    }
  });
}

// Runs on the caller's thread outside launch, so an exception from the repository reaches the
// caller instead of the log.
void ConnectorsSharedViewModel::refreshAndAwait() { repo_->refreshCatalog(); }

void ConnectorsSharedViewModel::refreshCatalog() {
  launch("refreshCatalog", [this] { repo_->refreshCatalog(); });
}

void ConnectorsSharedViewModel::retryCatalog() {
  // Repeats the kind of load that failed: an error while loading more passes true, as loadMore
  // does, and otherwise the load starts over with false.
  launch("retryCatalog", [this] { repo_->loadCatalog(repo_->state().value().catalogErrorOnMore); });
}

void ConnectorsSharedViewModel::search(const std::string& query) {
  repo_->search(query, repo_->state().value().category);
}

void ConnectorsSharedViewModel::setBuiltinEnabled(const std::string& builtinId, bool enabled) {
  launch("setBuiltinEnabled", [this, builtinId, enabled] {
    // Also guards setLocationEnabled, which uses settings_ unchecked. An unknown id changes
    // nothing, and turning Search off needs no sign-in.
    if (!settings_) return;
    if (builtinId == SEARCH_ID) {
      // A refusal, shown as the app's other refusals are.
      if (enabled && !repo_->state().value().signedIn) {
        toasts_.showToast(std::string(SIGN_IN_FOR_SEARCH), std::string(REFUSAL_ICON));
        return;
      }
      settings_->setWebToolsEnabled(enabled);
    } else if (builtinId == LOCATION_ID) {
      setLocationEnabled(enabled);
    }
  });
}

void ConnectorsSharedViewModel::setLocationEnabled(bool enabled) {
  // The setter takes the whole set, so the current ids are copied and one is changed, keeping the
  // other tools enabled.
  platform::OrderedSet<std::string> ids = settings_->get().enabledToolIds;
  if (enabled) {
    ids.insert(locationToolId());
  } else {
    ids.erase(locationToolId());
  }
  settings_->setEnabledToolIds(ids);
}

void ConnectorsSharedViewModel::setProactive(const std::string& connectionId, bool enabled) {
  launch("setProactive", [this, connectionId, enabled] { repo_->setProactive(connectionId, enabled); });
}

void ConnectorsSharedViewModel::setTab(bool connected) {
  repo_->setTab(connected ? connectors::ConnectorsTab::CONNECTED : connectors::ConnectorsTab::DISCOVER);
}

void ConnectorsSharedViewModel::useInChat(const std::string& connectorId) {
  if (!shown()) return;
  // Copied because dismiss clears the repository's detail before the mention is built from it. The
  // id must match, so a request for A while B's detail is loaded does nothing.
  const std::optional<model::dto::Connector> detail = repo_->state().value().detail;
  if (!detail || detail->id != connectorId) return;
  const std::vector<model::dto::ConnectedAccount> accounts = repo_->state().value().accounts;
  const bool active = std::any_of(accounts.begin(), accounts.end(), [&](const model::dto::ConnectedAccount& account) {
    return account.connectorId == connectorId && account.status == "active";
  });
  // Checked before dismiss, so the screen stays open when there is no active account or no chat to
  // hand the connector to.
  if (!active || !chatCoordinator_) return;
  dismiss();
  chatCoordinator_->requestMentionCapability(model::ToolCapability{
      std::string(CONNECTOR_MENTION_PREFIX) + detail->id, detail->name, detail->description, "blocks",
      detail->logoUrl});
}

}  // namespace vorla::sharedviewmodel
