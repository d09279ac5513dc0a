#pragma once
// The agents pane: the outside agents on the signed-in account's own signed agent list, each
// with the spaces it may reach, and, in a family, the agents on every other member's list and
// whether that list was verified; the five kinds of agent that can be set up, with the
// addresses of their setup pages; the detail of one own link or the setup sheet of one kind;
// moving an own link between the personal and family spaces, and unlinking it. Failed changes
// show as a closed error value; the pane shows no toasts.
//
// Concurrency: the collectors and every task run in the view model's own supervisor scope on
// the default pool; the screen's calls never block. The holders are atomically updated state
// streams, each change one compare-and-set. The latest refresh task sits behind one mutex, so
// two refresh tasks never run at once.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/agents/agent_list_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/family_state.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/agent_link.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"
#include "shared/sharedviewmodel/agents/agents_analytics.hpp"
#include "shared/sharedviewmodel/agents/available_agent.hpp"
#include "shared/sharedviewmodel/root_flow_presence.hpp"

namespace vorla::sharedviewmodel {

// What the pane shows over the list.
namespace agents_detail {
// The setup sheet of one kind of agent.
struct Setup {
  AvailableAgent agent = AvailableAgent::CLAUDE;
  bool operator==(const Setup&) const = default;
};
BOOST_DESCRIBE_STRUCT(Setup, (), (agent))
// The detail of one own link.
struct Link {
  std::string linkId;
  bool operator==(const Link&) const = default;
};
BOOST_DESCRIBE_STRUCT(Link, (), (linkId))
}  // namespace agents_detail

using AgentsDetail = std::variant<agents_detail::Setup, agents_detail::Link>;

// One linked agent as the pane shows it.
struct AgentLinkRow {
  std::string linkId;
  std::optional<std::string> name;  // none while no name is known
  std::set<model::AgentSpace> spaces;
  std::string iconName;

  bool personal() const { return spaces.count(model::AgentSpace::PERSONAL) != 0; }
  bool family() const { return spaces.count(model::AgentSpace::FAMILY) != 0; }
  // The last space of a link cannot be turned off.
  bool canTurnOffSpace(model::AgentSpace space) const { return spaces.count(space) == 0 || spaces.size() > 1; }

  bool operator==(const AgentLinkRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkRow, (), (linkId, name, spaces, iconName))

// The agents of one other family member.
struct MemberAgents {
  std::string accountId;
  std::optional<std::string> memberName;
  std::vector<AgentLinkRow> links;  // empty unless verified
  bool verified = false;

  bool operator==(const MemberAgents&) const = default;
};
BOOST_DESCRIBE_STRUCT(MemberAgents, (), (accountId, memberName, links, verified))

enum class AgentsError {
  UPDATE_FAILED,  // a change of a link's spaces failed
  UNLINK_FAILED,  // an unlink failed
};
BOOST_DESCRIBE_ENUM(AgentsError, UPDATE_FAILED, UNLINK_FAILED)

// Holds agent and member names: never log it.
struct AgentsUiState {
  std::vector<AvailableAgent> available = allAvailableAgents();
  bool isLoading = true;
  bool loadFailed = false;
  std::vector<AgentLinkRow> links;
  bool inFamily = false;
  std::vector<MemberAgents> family;
  std::optional<std::string> busyLinkId;
  std::optional<AgentsError> error;
  std::optional<AgentsDetail> detail;
  bool offline = false;

  // The own row the open link detail names; none for a setup sheet or no detail.
  std::optional<AgentLinkRow> detailLink() const;
  bool showsFamily() const { return inFamily && !loadFailed; }

  bool operator==(const AgentsUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentsUiState, (),
                      (available, isLoading, loadFailed, links, inFamily, family, busyLinkId, error, detail, offline))

class AgentsSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "agents";
  // The product website's origin when the container names none.
  static constexpr std::string_view DEFAULT_WEBSITE_ORIGIN = "https://vorla.app";

  // Everything it is built from, by name. `coordinator`, `linkFlow` and `rootState` may be none.
  struct Collaborators {
    std::shared_ptr<family::IAgentListRepo> agentLists;
    std::shared_ptr<family::IAgentNamesRepo> agentNames;
    platform::StateStream<account::AccountAccessStatePtr> access;
    platform::StateStream<family::FamilyState> familyState;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // Only its dismissal is used.
    std::optional<RootFlowPresence> coordinator;
    std::optional<platform::StateStream<flowcoordinator::AgentLinkFlowState>> linkFlow;
    platform::Scope scope;
    std::optional<platform::StateStream<flowcoordinator::RootState>> rootState;
    platform::StateStream<bool> online;
    // Scheme and host of the website with the agents' setup pages, no path.
    std::string websiteOrigin = std::string(DEFAULT_WEBSITE_ORIGIN);
  };

  // Starts the state collector and, where their streams are given, the followers of the
  // agent-link flow, the root state and the network; starts no refresh.
  explicit AgentsSharedViewModel(Collaborators collaborators);
  ~AgentsSharedViewModel() override;

  platform::StateStream<AgentsUiState> uiState() const { return state_.asStateStream(); }

  // The setup sheet's addresses on the website: the agents page's anchor and the setup page.
  std::string setupUrl(AvailableAgent agent) const;
  std::string setupPageUrl(AvailableAgent agent) const;

  // Each returns at once.
  void refresh();
  // Blocking: one refresh, whatever else runs.
  void refreshAndAwait();
  void openSetup(AvailableAgent agent);
  void openLink(const std::string& linkId);
  // Closes the detail only while it is still `shown`.
  void closeDetail(const AgentsDetail& shown);
  void setSpace(const std::string& linkId, model::AgentSpace space, bool enabled);
  void unlink(const std::string& linkId);
  void clearError();
  void dismiss();

 private:
  using Change = std::function<model::AgentLinks(const std::string& accountId)>;

  AgentsUiState derive();
  void write(const std::string& linkId, AgentsError failure, std::string_view event,
             const lumar::AnalyticsProperties& properties, Change change);
  std::optional<AgentLinkRow> ownRow(const std::string& linkId) const;
  void followLinkFlow(const platform::StateStream<flowcoordinator::AgentLinkFlowState>& flow);
  void followRootState(const platform::StateStream<flowcoordinator::RootState>& root);
  void followNetwork(const platform::StateStream<flowcoordinator::RootState>& root);

  std::shared_ptr<family::IAgentListRepo> agentLists_;
  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  platform::StateStream<account::AccountAccessStatePtr> access_;
  platform::StateStream<family::FamilyState> familyState_;
  std::optional<RootFlowPresence> coordinator_;
  platform::StateStream<bool> online_;
  std::string websiteOrigin_;

  platform::MutableStateStream<std::optional<std::string>> busyLinkId_{std::nullopt};
  platform::MutableStateStream<std::optional<AgentsError>> error_{std::nullopt};
  platform::MutableStateStream<bool> refreshFailed_{false};
  platform::MutableStateStream<std::optional<AgentsDetail>> detail_{std::nullopt};
  platform::MutableStateStream<AgentsUiState> state_{AgentsUiState{}};
  std::mutex refreshMutex_;
  std::shared_ptr<platform::Job> refreshJob_;  // under refreshMutex_
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
