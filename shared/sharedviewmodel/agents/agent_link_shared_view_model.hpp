#pragma once
// Linking an outside agent to the signed-in account. The agent is known by a one-time link
// code, typed by the user, scanned from a code image holding an agent link, or inside an agent
// link that opened the app. The code is looked up at the runner; the request it names (the
// agent's name, the host it returns to, whether it has expired) is shown; the user chooses the
// spaces the agent may reach and approves, after the device owner confirms: the agent's name
// record is written and a signed entry for it added to the account's agent list. Declining
// tells the runner. The steps and back navigation are the agent-link flow coordinator's; this
// keeps one screen record for the flow's current invocation.
//
// Concurrency: the lookup, approval and decline tasks and the three followers run in the view
// model's own supervisor scope on the default pool; the screen's calls never block. Every
// change of the screen record is one compare-and-set guarded by the invocation, so a task of
// an invocation that is no longer current changes nothing. A received link is taken up by one
// compare-and-set. No code, link or request is ever logged.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/agents/agent_link_requests.hpp"
#include "shared/family/agents/agent_list_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/family_state.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/agent_link.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/sharedviewmodel/agents/agents_analytics.hpp"

namespace vorla::sharedviewmodel {

enum class AgentLinkAlert {
  LOOKUP_FAILED,      // the code was refused or the lookup failed
  APPROVE_FAILED,     // no ready account, or linking failed
  SCAN_UNRECOGNIZED,  // a scanned text held no agent link
};
BOOST_DESCRIBE_ENUM(AgentLinkAlert, LOOKUP_FAILED, APPROVE_FAILED, SCAN_UNRECOGNIZED)

struct AgentLinkUiState {
  flowcoordinator::AgentLinkStep step = flowcoordinator::AgentLinkStep::IDLE;
  std::vector<flowcoordinator::AgentLinkStep> path;
  bool isBackBlocked = false;
  std::string code;
  bool canLookUp = false;
  bool isLookingUp = false;
  std::optional<model::AgentLinkFailure> lookupFailure;
  std::optional<std::string> agentName;
  std::optional<std::string> redirectHost;
  bool personal = true;
  bool family = true;  // chosen and shown: false whenever showsFamily is false
  bool showsFamily = false;
  bool spacesLocked = false;
  bool isApproving = false;
  bool isDeclining = false;
  bool approveFailed = false;
  bool expired = false;
  std::optional<AgentLinkAlert> alert;

  // One space always stays chosen.
  bool canTurnOffSpace(model::AgentSpace space) const;
  // The agent's icon by its return host.
  std::string iconName() const;

  bool operator==(const AgentLinkUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkUiState, (),
                      (step, path, isBackBlocked, code, canLookUp, isLookingUp, lookupFailure, agentName, redirectHost,
                       personal, family, showsFamily, spacesLocked, isApproving, isDeclining, approveFailed, expired,
                       alert))

class AgentLinkSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "agentLink";
  // The name label of an agent whose request names no client.
  static constexpr std::string_view UNNAMED_AGENT = "An agent";
  // The reason the device-owner check shows.
  static constexpr std::string_view DEVICE_OWNER_REASON = "Confirm it\u2019s you before linking an agent.";

  enum class Outcome { LINKED, EXPIRED, FAILED };

  // Everything it is built from, by name. `rootState` may be none.
  struct Collaborators {
    std::shared_ptr<flowcoordinator::AgentLinkFlowCoordinator> coordinator;
    std::shared_ptr<family::IAgentLinkRequestsRepo> requests;
    std::shared_ptr<family::IAgentListRepo> agentLists;
    std::shared_ptr<family::IAgentNamesRepo> agentNames;
    std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner;
    platform::StateStream<account::AccountAccessStatePtr> access;
    platform::StateStream<family::FamilyState> familyState;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    std::optional<platform::StateStream<flowcoordinator::RootState>> rootState;
    // Brings the agents pane up.
    std::function<void()> showAgents;
    // Milliseconds since the epoch; the system clock.
    std::function<std::int64_t()> nowMillis = systemNowMillis;
    platform::Scope scope;
    model::AgentLinkCodes codes;
  };

  static std::int64_t systemNowMillis();
  // The label written for a request's client name: trimmed, whole characters within 64 bytes
  // of UTF-8, trimmed again; UNNAMED_AGENT when nothing is left.
  static std::string nameLabel(const std::optional<std::string>& clientName);

  // Starts the state task, the root-state follower (with a root state) and the received-link
  // task; starts no lookup.
  explicit AgentLinkSharedViewModel(Collaborators collaborators);
  ~AgentLinkSharedViewModel() override;

  platform::StateStream<AgentLinkUiState> uiState() const { return state_.asStateStream(); }

  // Each returns at once and never fails towards the caller.
  void startLinking();
  void startLinking(const std::string& scannedText);
  void scanned(const std::string& text);
  void setCode(const std::string& code);
  void lookUp();
  void confirmStarted();
  void setSpace(model::AgentSpace space, bool enabled);
  void approve();
  void decline();
  void dismissAlert();
  void done();
  flowcoordinator::FlowBackResult requestBack();
  // Keeps the code of the agent link (empty text for a link without one) until it is taken up.
  void receiveUrl(const std::string& url);
  void reset() override;

 private:
  struct Screen {
    std::optional<std::string> invocation;
    AgentLinkEntryPoint entry = AgentLinkEntryPoint::PANE;
    std::string code;
    bool isLookingUp = false;
    std::optional<model::AgentLinkFailure> lookupFailure;
    std::optional<model::AgentLinkRequest> request;
    bool personal = true;
    bool family = true;
    bool spacesLocked = false;
    bool isApproving = false;
    bool isDeclining = false;
    bool approveFailed = false;
    bool expired = false;
    std::optional<AgentLinkAlert> alert;

    bool operator==(const Screen&) const = default;
  };
  using Transform = std::function<Screen(Screen)>;
  using LookupResult = std::variant<model::AgentLinkRequest, model::AgentLinkFailure>;

  void startLinking(std::optional<std::string> code, AgentLinkEntryPoint entry);
  void lookUp(flowcoordinator::AgentLinkStep step);
  LookupResult lookupResult(const std::string& code);
  void runLookup(const Screen& record, const std::string& code, const std::string& invocation);
  void runApproval(const Screen& record, const std::string& invocation, const std::string& accountId,
                   const model::AgentLinkRequest& request, const std::set<model::AgentSpace>& spaces);
  Outcome link(const std::string& accountId, const model::AgentLinkRequest& request,
               const std::set<model::AgentSpace>& spaces);
  bool ownerConfirms();
  std::optional<std::string> approvingAccount(const Screen& record, const std::string& invocation);
  // The record after `transform`, when the record belongs to `invocation`; one compare-and-set.
  void updateScreen(const std::string& invocation, const Transform& transform);
  void updateActiveScreen(const Transform& transform);
  static AgentLinkUiState uiStateOf(const flowcoordinator::AgentLinkFlowState& flow, const Screen& screen,
                                    const family::FamilyState& family, const account::AccountAccessStatePtr& access);
  AgentLinkUiState currentUiState(const Screen& screen) const;
  void logWithEntry(std::string_view event, AgentLinkEntryPoint entry);
  void followRootState(const platform::StateStream<flowcoordinator::RootState>& root);
  void followReceivedLinks();

  std::shared_ptr<flowcoordinator::AgentLinkFlowCoordinator> coordinator_;
  std::shared_ptr<family::IAgentLinkRequestsRepo> requests_;
  std::shared_ptr<family::IAgentListRepo> agentLists_;
  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner_;
  platform::StateStream<account::AccountAccessStatePtr> access_;
  platform::StateStream<family::FamilyState> familyState_;
  std::optional<platform::StateStream<flowcoordinator::RootState>> rootState_;
  std::function<void()> showAgents_;
  std::function<std::int64_t()> nowMillis_;
  model::AgentLinkCodes codes_;

  platform::MutableStateStream<Screen> screen_{Screen{}};
  platform::MutableStateStream<AgentLinkUiState> state_{AgentLinkUiState{}};
  platform::MutableStateStream<std::optional<std::string>> pendingLinkCode_{std::nullopt};
  // Stands in for the root state when none is given: the agents pane.
  platform::MutableStateStream<flowcoordinator::RootState> paneRoot_{
      flowcoordinator::RootState{flowcoordinator::RootStep::AGENTS_FLOW, std::nullopt}};
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
