#pragma once
// What the composer offers: the tools the user can pick for the next message (connectors
// first, then the built-in tools that sign-in, the network and the settings allow), and the
// record that shows a capability id, whether or not it is enabled now.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/account/auth/auth_repo.hpp"
#include "shared/connectors/connector_logos.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/model/agent_tool/tool_capability.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::agent {

class IComposerCapabilities {
 public:
  virtual ~IComposerCapabilities() = default;
  // Blocks on the settings read; sign-in, network and connectors are read once before it.
  // A failure of the settings read passes on.
  virtual std::vector<model::ToolCapability> capabilities() = 0;
  // Never blocks, never fails; absent for an id nothing resolves now.
  virtual std::optional<model::ToolCapability> known(const std::string& capabilityId) const = 0;
};

class ComposerCapabilities final : public IComposerCapabilities {
 public:
  // Without a connectors repository there are no connector capabilities. `logoServiceBase`
  // is the logo service's scheme and host.
  ComposerCapabilities(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                       std::shared_ptr<account::IAuthRepo> authRepo,
                       std::shared_ptr<inference::INetworkStatusRepo> networkStatusService,
                       std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo = nullptr,
                       std::string logoServiceBase = connectors::kDefaultConnectorLogoBase);

  std::vector<model::ToolCapability> capabilities() override;
  std::optional<model::ToolCapability> known(const std::string& capabilityId) const override;

  // The tool record of a connector: its logo from the state's connectors, else the catalogue,
  // else the logo service.
  model::ToolCapability connectorCapability(const connectors::ConnectorsState& state, const std::string& slug,
                                            const std::string& name, const std::string& detail) const;

 private:
  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<inference::INetworkStatusRepo> networkStatusService_;
  std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo_;
  std::string logoServiceBase_;
};

}  // namespace vorla::agent
