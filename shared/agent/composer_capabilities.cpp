/*
 * Turns account, network, connector and settings state into the list of tools a user can pick.
 * `capabilities` reads sign-in, network and discovery data, adds the connector hints, then works
 * out a set of enabled tool ids and keeps the native entries that this set reaches. `known` goes
 * the other way, from one id to its record, and branches on the connector prefix. Both build
 * connector records through `connectorCapability`, so ids and logos come out alike. The class
 * holds no state of its own beyond its repositories and the logo base.
 */
#include "shared/agent/composer_capabilities.hpp"

#include <algorithm>
#include <set>

#include "shared/model/agent_tool/native_tool_capabilities.hpp"
#include "shared/model/agent_tools.hpp"

namespace vorla::agent {

namespace {

// `connectorCapability` puts this before the slug and `known` cuts off the same length, so both
// must keep using this one constant.
constexpr std::string_view kConnectorPrefix = "connector:";

// The first connector with that id in the state's list, then in the catalogue; only the first
// match counts, with or without a logo.
const model::dto::Connector* findConnector(const connectors::ConnectorsState& state, const std::string& slug) {
  for (const auto* list : {&state.connectors, &state.catalog.connectors}) {
    for (const auto& connector : *list) {
      if (connector.id == slug) return &connector;
    }
  }
  return nullptr;
}

}  // namespace

ComposerCapabilities::ComposerCapabilities(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                                           std::shared_ptr<account::IAuthRepo> authRepo,
                                           std::shared_ptr<inference::INetworkStatusRepo> networkStatusService,
                                           std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo,
                                           std::string logoServiceBase)
    : settingsRepo_(std::move(settingsRepo)),
      authRepo_(std::move(authRepo)),
      networkStatusService_(std::move(networkStatusService)),
      connectorsRepo_(std::move(connectorsRepo)),
      logoServiceBase_(std::move(logoServiceBase)) {}

model::ToolCapability ComposerCapabilities::connectorCapability(const connectors::ConnectorsState& state,
                                                                const std::string& slug, const std::string& name,
                                                                const std::string& detail) const {
  model::ToolCapability capability;
  capability.id = std::string(kConnectorPrefix) + slug;
  capability.name = name;
  capability.detail = detail;
  capability.iconName = "blocks";
  const auto* connector = findConnector(state, slug);
  // A connector found without a logo takes the same path as one not found. The slug is appended as
  // it stands: "notes" gives the base followed by "/api/notes".
  capability.logoUrl = connector && connector->logoUrl ? *connector->logoUrl : logoServiceBase_ + "/api/" + slug;
  return capability;
}

std::vector<model::ToolCapability> ComposerCapabilities::capabilities() {
  const bool signedIn = std::holds_alternative<account::auth_state::Authenticated>(authRepo_->state().value());
  const bool online = networkStatusService_->isOnline().value();
  const auto discovery = connectorsRepo_ ? connectorsRepo_->discoveryMetadata() : std::nullopt;

  std::vector<model::ToolCapability> result;
  // All three must hold; `discovery` is also empty when there is no connectors repository.
  if (signedIn && online && discovery) {
    for (const auto& hint : discovery->capabilities) {
      result.push_back(connectorCapability(*discovery, hint.id, hint.name, hint.description));
    }
  }

  const auto settings = settingsRepo_->get();
  const bool webToolsAllowed = signedIn && settings.webToolsEnabled;
  const auto& tools = model::AgentTools::instance();
  const std::string& locationId = tools.LOCATION().id;
  std::set<std::string> enabled;
  for (const auto& tool : tools.all()) {
    if (tool.requiresNetwork && !online) continue;
    bool isEnabled = false;
    // This tool's own id in the settings is not looked at: it follows the location tool's id or
    // the web tools. With web tools off and just "resolve_location" stored, it stays disabled.
    if (tool.id == "resolve_location") {
      isEnabled = settings.enabledToolIds.contains(locationId) || webToolsAllowed;
    } else if (!tool.requiresWebTools) {
      isEnabled = settings.enabledToolIds.contains(tool.id);
    } else {
      isEnabled = webToolsAllowed;
    }
    if (isEnabled) enabled.insert(tool.id);
  }

  for (const auto& entry : model::NativeToolCapabilities::instance().all()) {
    // One enabled tool is enough to offer an entry, and an entry without tool ids is not offered.
    const bool offered =
        std::any_of(entry.toolIds.begin(), entry.toolIds.end(), [&](const auto& id) { return enabled.contains(id); });
    if (offered) result.push_back(entry.capability);
  }
  return result;
}

std::optional<model::ToolCapability> ComposerCapabilities::known(const std::string& capabilityId) const {
  if (!capabilityId.starts_with(kConnectorPrefix)) return model::NativeToolCapabilities::instance().find(capabilityId);
  if (!connectorsRepo_) return std::nullopt;
  const std::string slug = capabilityId.substr(kConnectorPrefix.size());
  // The state itself: sign-in and network play no part in naming a capability.
  const auto state = connectorsRepo_->state().value();
  // Hints are tried before connectors, so a hint's name wins over the connector's; the detail is
  // left empty either way.
  for (const auto& hint : state.capabilities) {
    if (hint.id == slug) return connectorCapability(state, slug, hint.name, "");
  }
  if (const auto* connector = findConnector(state, slug)) return connectorCapability(state, slug, connector->name, "");
  return std::nullopt;
}

}  // namespace vorla::agent
