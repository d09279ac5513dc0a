/*
 * Derives one pane state from the agent lists, names, family state, network flag and the view
 * model's own holders, and runs the refreshes and writes behind it. The screen's calls set a
 * holder or launch a task, and the published state follows from the derivation alone. Background
 * refreshes share one job slot; spaces changes and unlinks share one busy claim. The followers tie
 * this to the app's flow: entering the agents step refreshes, leaving it clears the error and
 * detail, and a completed link closes the setup sheet.
 */
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/agents/ready_account.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"
#include "shared/sharedviewmodel/ordinary_failure.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::RootStep;
using model::AgentListStatus;

namespace {

// Tests for the two bad statuses, so a status added to the enum later counts as verified unless it
// is listed here.
bool verified(AgentListStatus status) {
  return status != AgentListStatus::CONFLICT && status != AgentListStatus::UNVERIFIED;
}

std::optional<std::string> lookUp(const family::AgentNameMap& map, const std::string& key) {
  if (const std::string* found = map.find(key)) return *found;
  return std::nullopt;
}

std::vector<AgentLinkRow> rowsOf(const model::AccountAgentLinks& list, const family::AgentNameMap& names,
                                 const family::AgentNameMap& hosts) {
  std::vector<AgentLinkRow> rows;
  rows.reserve(list.links.size());
  for (const model::LinkedAgent& link : list.links) {
    // A link without a known name or return host still gets its row: the name stays none, and the
    // icon is chosen from a host of none.
    rows.push_back(AgentLinkRow{link.linkId, lookUp(names, link.linkId), link.spaces,
                                std::string(AgentIcons::forReturnHost(lookUp(hosts, link.linkId)))});
  }
  return rows;
}

// A detail naming a link the loaded own rows no longer have.
bool stale(const std::optional<AgentsDetail>& detail, const AgentsUiState& state) {
  // While loading, the rows are empty only because nothing has arrived, so a missing row proves
  // nothing and the detail is kept.
  if (!detail || state.isLoading) return false;
  const auto* link = std::get_if<agents_detail::Link>(&*detail);
  if (!link) return false;
  return std::none_of(state.links.begin(), state.links.end(),
                      [&](const AgentLinkRow& row) { return row.linkId == link->linkId; });
}

}  // namespace

// The detail holds just an id, so looking the row up here gives its current name and spaces rather
// than those at opening time.
std::optional<AgentLinkRow> AgentsUiState::detailLink() const {
  if (!detail) return std::nullopt;
  const auto* link = std::get_if<agents_detail::Link>(&*detail);
  if (!link) return std::nullopt;
  for (const AgentLinkRow& row : links) {
    if (row.linkId == link->linkId) return row;
  }
  return std::nullopt;
}

AgentsSharedViewModel::AgentsSharedViewModel(Collaborators k)
    : SharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<AgentsSharedViewModel>()),
      agentLists_(std::move(k.agentLists)),
      agentNames_(std::move(k.agentNames)),
      access_(std::move(k.access)),
      familyState_(std::move(k.familyState)),
      coordinator_(std::move(k.coordinator)),
      online_(std::move(k.online)),
      websiteOrigin_(std::move(k.websiteOrigin)),
      tasks_(k.scope) {
  // The streams listed here are the ones derive() reads. A new input to derive() belongs in this
  // list too, or its changes would not lead to a new state.
  deriveIn<AgentsUiState>(tasks_.scope(), state_, [this] { return derive(); }, agentLists_->links(),
                          agentNames_->names(), agentNames_->returnHosts(), familyState_,
                          busyLinkId_.asStateStream(), error_.asStateStream(), refreshFailed_.asStateStream(),
                          detail_.asStateStream(), online_);
  if (k.linkFlow) followLinkFlow(*k.linkFlow);
  // The network follower needs the root state to tell whether the pane is showing, so without that
  // stream a returning network starts no refresh.
  if (k.rootState) {
    followRootState(*k.rootState);
    followNetwork(*k.rootState);
  }
}

// The tasks capture this, so their scope is closed before any member is destroyed.
AgentsSharedViewModel::~AgentsSharedViewModel() { tasks_.close(); }

AgentsUiState AgentsSharedViewModel::derive() {
  const std::optional<model::AgentLinks> lists = agentLists_->links().value();
  const family::AgentNameMap names = agentNames_->names().value();
  const family::AgentNameMap hosts = agentNames_->returnHosts().value();
  const family::FamilyState familyState = familyState_.value();

  // The base state, with every row's icon from its return host.
  AgentsUiState state;
  const std::optional<std::string> listsAccount = lists ? std::optional<std::string>(lists->accountId) : std::nullopt;
  // The family state counts only when it belongs to the account the lists belong to, so one
  // account's family is not shown with another's lists during a switch.
  state.inFamily = familyState.accountId == listsAccount && familyState.familyId.has_value() && !familyState.held;
  const std::optional<model::AccountAgentLinks> own = lists ? lists->own() : std::nullopt;
  // Stays false while no lists have arrived. Lists without an own entry, or with an own entry in
  // CONFLICT, count as a failed load and leave the rows empty.
  state.loadFailed = lists && (!own || !verified(own->status));
  if (own && verified(own->status)) state.links = rowsOf(*own, names, hosts);
  if (state.inFamily && lists) {
    for (const model::AccountAgentLinks& entry : lists->accounts) {
      if (entry.own) continue;
      MemberAgents member;
      member.accountId = entry.accountId;
      if (const std::string* named = familyState.names.find(entry.accountId)) member.memberName = *named;
      // A member whose list is not verified is still added, with no links, so the pane can show
      // the member as unverified.
      member.verified = verified(entry.status);
      if (member.verified) member.links = rowsOf(entry, names, hosts);
      state.family.push_back(std::move(member));
    }
  }
  state.isLoading = !lists;
  state.busyLinkId = busyLinkId_.value();
  state.error = error_.value();

  // A failed refresh before the first load.
  if (refreshFailed_.value() && state.isLoading) {
    state.isLoading = false;
    state.loadFailed = true;
  }

  // The detail, unless it names a link that is gone; the holder lets go of it too, unless
  // another detail was opened meanwhile.
  const std::optional<AgentsDetail> detail = detail_.value();
  // An own list that is not verified has no rows, so an open link detail closes then as well; a
  // setup sheet never counts as stale.
  if (stale(detail, state)) {
    detail_.compareAndSet(detail, std::nullopt);
  } else {
    state.detail = detail;
  }

  state.offline = !online_.value();
  return state;
}

std::string AgentsSharedViewModel::setupUrl(AvailableAgent agent) const {
  // The origin is joined as it stands, so a trailing slash in it would double the one before the
  // path.
  return websiteOrigin_ + "/agents#" + std::string(setupSection(agent));
}

std::string AgentsSharedViewModel::setupPageUrl(AvailableAgent agent) const {
  return websiteOrigin_ + "/agents/setup/" + std::string(setupSection(agent));
}

void AgentsSharedViewModel::refresh() {
  // The lock covers both the check and the launch, so two callers cannot both find no active job.
  // A call made during a running refresh is dropped, not queued.
  std::lock_guard lock(refreshMutex_);
  if (refreshJob_ && refreshJob_->isActive()) return;
  refreshJob_ = tasks_.scope().launch([this] { refreshAndAwait(); });
}

void AgentsSharedViewModel::refreshAndAwait() {
  const std::optional<std::string> accountId = readyAccount(access_.value());
  if (!accountId) {
    refreshFailed_.set(true);
    return;
  }
  // Clearing the flag before the fetch brings the loading state back for a retry when nothing has
  // loaded yet.
  refreshFailed_.set(false);
  try {
    const model::AgentLinks links = agentLists_->refresh(*accountId);
    agentNames_->refreshLinks(links);
  } catch (...) {
    // Called inside the handler, where the exception is still current. Ordinary failures,
    // including one from the names refresh, become the flag; others leave the task.
    if (!isOrdinary()) throw;
    refreshFailed_.set(true);
  }
}

void AgentsSharedViewModel::openSetup(AvailableAgent agent) { detail_.set(AgentsDetail{agents_detail::Setup{agent}}); }

void AgentsSharedViewModel::openLink(const std::string& linkId) {
  // An id without an own row is ignored, also while loading; derive() would otherwise drop the
  // detail as stale once loaded.
  if (!ownRow(linkId)) return;
  detail_.set(AgentsDetail{agents_detail::Link{linkId}});
}

void AgentsSharedViewModel::closeDetail(const AgentsDetail& shown) {
  detail_.compareAndSet(std::optional<AgentsDetail>(shown), std::nullopt);
}

std::optional<AgentLinkRow> AgentsSharedViewModel::ownRow(const std::string& linkId) const {
  for (const AgentLinkRow& row : state_.value().links) {
    if (row.linkId == linkId) return row;
  }
  return std::nullopt;
}

void AgentsSharedViewModel::setSpace(const std::string& linkId, model::AgentSpace space, bool enabled) {
  const std::optional<AgentLinkRow> row = ownRow(linkId);
  if (!row) return;
  std::set<model::AgentSpace> spaces = row->spaces;
  if (enabled) {
    spaces.insert(space);
  } else {
    spaces.erase(space);
  }
  // From {PERSONAL}, turning PERSONAL off gives an empty set and turning it on gives the same set,
  // so neither is sent. From {PERSONAL, FAMILY}, turning PERSONAL off sends {FAMILY}.
  if (spaces.empty() || spaces == row->spaces) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties[std::string(AgentsAnalytics::SPACES)] = std::string(AgentsAnalytics::spacesValue(spaces));
  write(linkId, AgentsError::UPDATE_FAILED, AgentsAnalytics::SPACES_CHANGED, properties,
        [this, linkId, spaces](const std::string& accountId) {
          return agentLists_->linkUpdate(accountId, linkId, spaces);
        });
}

void AgentsSharedViewModel::unlink(const std::string& linkId) {
  if (!ownRow(linkId)) return;
  write(linkId, AgentsError::UNLINK_FAILED, AgentsAnalytics::UNLINKED, lumar::AnalyticsProperties::object(),
        [this, linkId](const std::string& accountId) { return agentLists_->linkRemove(accountId, linkId); });
}

void AgentsSharedViewModel::write(const std::string& linkId, AgentsError failure, std::string_view event,
                                  const lumar::AnalyticsProperties& properties, Change change) {
  // Only an early way out; the compare-and-set below decides between two callers that both pass
  // this.
  if (busyLinkId_.value()) return;
  const std::optional<model::AgentLinks> lists = agentLists_->links().value();
  if (!lists) return;
  // One change at a time: the claim is one compare-and-set from none.
  if (!busyLinkId_.compareAndSet(std::nullopt, linkId)) return;
  // Cleared only after the claim, so a call that is turned away leaves the earlier error showing.
  error_.set(std::nullopt);
  // The account is fixed here from the loaded lists, so the change goes to that account even if
  // another becomes current before the task runs.
  tasks_.scope().launch([this, failure, event = std::string(event), properties, change = std::move(change),
                         accountId = lists->accountId] {
    // Frees the claim on every way out, a rethrow included; otherwise later changes would stay
    // blocked. It also holds the claim through the names refresh.
    struct Release {
      platform::MutableStateStream<std::optional<std::string>>& busy;
      ~Release() { busy.set(std::nullopt); }
    } release{busyLinkId_};
    const auto logged = [&](std::string_view outcome) {
      lumar::AnalyticsProperties withOutcome = properties;
      withOutcome[std::string(AgentsAnalytics::OUTCOME)] = std::string(outcome);
      analytics()->logEvent(event, withOutcome);
    };
    model::AgentLinks next;
    try {
      next = change(accountId);
    } catch (...) {
      if (!isOrdinary()) throw;
      logged(AgentsAnalytics::OUTCOME_FAILED);
      error_.set(failure);
      return;
    }
    logged(AgentsAnalytics::OUTCOME_SUCCESS);
    // The change has already succeeded, so an ordinary failure to refresh names neither sets an
    // error nor logs a second outcome.
    try {
      agentNames_->refreshLinks(next);
    } catch (...) {
      if (!isOrdinary()) throw;
    }
  });
}

void AgentsSharedViewModel::clearError() { error_.set(std::nullopt); }

void AgentsSharedViewModel::dismiss() {
  if (coordinator_ && coordinator_->dismissed) coordinator_->dismissed(RootStep::AGENTS_FLOW);
}

void AgentsSharedViewModel::followLinkFlow(const platform::StateStream<flowcoordinator::AgentLinkFlowState>& flow) {
  tasks_.scope().launch([this, flow] {
    flow.asFlow().collect([&](const flowcoordinator::AgentLinkFlowState& state) {
      if (state.currentStep != flowcoordinator::AgentLinkStep::LINKED) return;
      // Only a setup sheet closes when linking completes; an open link detail is returned
      // unchanged.
      detail_.update([](const std::optional<AgentsDetail>& detail) -> std::optional<AgentsDetail> {
        if (detail && std::holds_alternative<agents_detail::Setup>(*detail)) return std::nullopt;
        return detail;
      });
    });
  });
}

void AgentsSharedViewModel::followRootState(const platform::StateStream<flowcoordinator::RootState>& root) {
  tasks_.scope().launch([this, root] {
    // Tracks the edges: the steps other, AGENTS_FLOW, AGENTS_FLOW, other log one opening and clear
    // once. Starting at false makes a pane already showing at the first value count as opened.
    bool wasShown = false;
    root.asFlow().collect([&](const flowcoordinator::RootState& state) {
      const bool shown = state.currentStep == RootStep::AGENTS_FLOW;
      if (shown && !wasShown) {
        analytics()->logEvent(std::string(AgentsAnalytics::PANE_OPENED));
        refresh();
      } else if (!shown && wasShown) {
        error_.set(std::nullopt);
        detail_.set(std::nullopt);
      }
      wasShown = shown;
    });
  });
}

void AgentsSharedViewModel::followNetwork(const platform::StateStream<flowcoordinator::RootState>& root) {
  // The value the view model was built with starts nothing, even when the follower starts late.
  tasks_.scope().launch([this, root, initial = online_.value()] {
    bool first = true;
    online_.asFlow().collect([&](bool online) {
      // Built online, a first value of true is skipped, but a first value of false is a real
      // change and is handled.
      const bool skipped = first && online == initial;
      first = false;
      if (skipped) return;
      // The step is read at the moment of the change; away from the pane nothing is fetched, since
      // opening it refreshes anyway.
      if (online && root.value().currentStep == RootStep::AGENTS_FLOW) refresh();
    });
  });
}

}  // namespace vorla::sharedviewmodel
