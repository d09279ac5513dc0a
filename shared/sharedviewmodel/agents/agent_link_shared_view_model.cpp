/*
 * Drives the linking of an outside agent from code to approval, by combining the coordinator's
 * step with one screen record tagged by the flow's invocation. Screen calls check the step, claim
 * a busy flag in that record and launch a task; the task does the slow work, writes its result
 * back under the same invocation and then tells the coordinator to move on. The visible state is
 * derived from the flow, the record, the family and the account, so no method writes it directly.
 * Links that open the app wait in a pending slot until the account and the root step allow a
 * start.
 */
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/account_access.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"
#include "shared/sharedviewmodel/agents/ready_account.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"
#include "shared/sharedviewmodel/ordinary_failure.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::AgentLinkFlowState;
using flowcoordinator::AgentLinkStep;
using flowcoordinator::RootStep;
using model::AgentLinkCodes;
using model::AgentLinkFailure;
using model::AgentSpace;

namespace {

constexpr std::size_t NAME_LABEL_BYTES = 64;

// The root steps a received link may interrupt. At other steps the link stays pending.
bool takesUpLinks(RootStep step) {
  return step == RootStep::MAIN || step == RootStep::AGENTS_FLOW || step == RootStep::CONNECTORS_FLOW;
}

}  // namespace

// Each space can be turned off only while the other is really chosen. Without a visible family,
// `canTurnOffSpace(PERSONAL)` is false even if the stored family flag is true.
bool AgentLinkUiState::canTurnOffSpace(AgentSpace space) const {
  if (space == AgentSpace::FAMILY) return personal;
  return showsFamily && family;
}

std::string AgentLinkUiState::iconName() const { return std::string(AgentIcons::forReturnHost(redirectHost)); }

std::int64_t AgentLinkSharedViewModel::systemNowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string AgentLinkSharedViewModel::nameLabel(const std::optional<std::string>& clientName) {
  const std::string trimmed = clientName ? platform::trim(*clientName) : std::string();
  if (trimmed.empty()) return std::string(UNNAMED_AGENT);
  // The limit counts bytes, so 21 three-byte characters (63 bytes) fit and a 22nd does not. The
  // second trim removes a space that the cut may have left at the end.
  const std::string kept = platform::trim(platform::truncateToBytes(trimmed, NAME_LABEL_BYTES));
  return kept.empty() ? std::string(UNNAMED_AGENT) : kept;
}

AgentLinkSharedViewModel::AgentLinkSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<AgentLinkSharedViewModel>()),
      coordinator_(std::move(k.coordinator)),
      requests_(std::move(k.requests)),
      agentLists_(std::move(k.agentLists)),
      agentNames_(std::move(k.agentNames)),
      deviceOwner_(std::move(k.deviceOwner)),
      access_(std::move(k.access)),
      familyState_(std::move(k.familyState)),
      rootState_(std::move(k.rootState)),
      showAgents_(std::move(k.showAgents)),
      nowMillis_(k.nowMillis ? std::move(k.nowMillis) : std::function<std::int64_t()>(systemNowMillis)),
      codes_(std::move(k.codes)),
      tasks_(k.scope) {
  // Recomputes the whole visible state from current values when one of the four sources changes,
  // so a change of account or family shows without a call from the screen.
  deriveIn<AgentLinkUiState>(
      tasks_.scope(), state_,
      [this] { return uiStateOf(coordinator_->currentState(), screen_.value(), familyState_.value(), access_.value()); },
      coordinator_->state(), screen_.asStateStream(), familyState_, access_);
  // The followers start last because their tasks use the members through `this`.
  if (rootState_) followRootState(*rootState_);
  followReceivedLinks();
}

// The tasks hold a bare `this`, so they are closed here, while the streams and collaborators they
// use still exist.
AgentLinkSharedViewModel::~AgentLinkSharedViewModel() { tasks_.close(); }

AgentLinkUiState AgentLinkSharedViewModel::uiStateOf(const AgentLinkFlowState& flow, const Screen& screen,
                                                     const family::FamilyState& family,
                                                     const account::AccountAccessStatePtr& access) {
  AgentLinkUiState state;
  const std::optional<std::string> account = readyAccount(access);
  // The family state may still belong to a previously signed-in account. Comparing the account ids
  // keeps that family from being offered to the new one.
  state.showsFamily = account && family.accountId == account && family.familyId && !family.held;
  // A record left from another invocation is replaced by an empty one, so an old code, request or
  // failure never shows in a new flow.
  const Screen record = screen.invocation && screen.invocation == flow.invocation ? screen : Screen{};
  state.step = flow.currentStep;
  state.path = flow.path();
  state.isBackBlocked = flow.isBackBlocked;
  state.code = record.code;
  state.canLookUp = AgentLinkCodes::normalize(record.code).has_value();
  state.isLookingUp = record.isLookingUp;
  state.lookupFailure = record.lookupFailure;
  if (record.request) {
    state.agentName = record.request->clientName;
    state.redirectHost = record.request->redirectHost;
  }
  state.personal = record.personal;
  // The choice is masked here, not cleared in the record, so it comes back if the family becomes
  // visible again.
  state.family = state.showsFamily && record.family;
  state.spacesLocked = record.spacesLocked;
  state.isApproving = record.isApproving;
  state.isDeclining = record.isDeclining;
  state.approveFailed = record.approveFailed;
  state.expired = record.expired;
  state.alert = record.alert;
  return state;
}

// Takes the record as a parameter so that `setSpace` can judge the very record it is about to
// change, inside the update.
AgentLinkUiState AgentLinkSharedViewModel::currentUiState(const Screen& screen) const {
  return uiStateOf(coordinator_->currentState(), screen, familyState_.value(), access_.value());
}

void AgentLinkSharedViewModel::logWithEntry(std::string_view event, AgentLinkEntryPoint entry) {
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties[std::string(AgentsAnalytics::ENTRY_POINT)] = std::string(code(entry));
  analytics()->logEvent(std::string(event), properties);
}

// Drops the change when the record has passed to another invocation, which is how late tasks
// become harmless. The transform may run again if the record changes under it, so it should only
// compute the new record and assign captured flags, with no logging or coordinator calls.
void AgentLinkSharedViewModel::updateScreen(const std::string& invocation, const Transform& transform) {
  screen_.update([&](const Screen& screen) {
    return screen.invocation && *screen.invocation == invocation ? transform(screen) : screen;
  });
}

void AgentLinkSharedViewModel::updateActiveScreen(const Transform& transform) {
  const std::optional<std::string> invocation = coordinator_->currentState().invocation;
  if (invocation) updateScreen(*invocation, transform);
}

// ---- Starting and typing.

void AgentLinkSharedViewModel::startLinking() { startLinking(std::nullopt, AgentLinkEntryPoint::PANE); }

void AgentLinkSharedViewModel::startLinking(const std::string& scannedText) {
  // The flow has to be started first, because `scanned` ignores text unless the flow is at code
  // entry.
  startLinking(std::nullopt, AgentLinkEntryPoint::PANE);
  scanned(scannedText);
}

void AgentLinkSharedViewModel::startLinking(std::optional<std::string> code, AgentLinkEntryPoint entry) {
  // Only a deep link that carries a code starts through `startFromLink`. A deep link without one
  // starts like a manual entry, with an empty field.
  const std::string invocation =
      entry == AgentLinkEntryPoint::DEEP_LINK && code ? coordinator_->startFromLink() : coordinator_->start();
  if (code) code = codes_.formatInput(*code);
  bool fresh = false;
  screen_.update([&](Screen screen) {
    // Set again on each run, since the update may repeat with a different record.
    fresh = false;
    // The same invocation means the flow was already running: the record is kept, at most its code
    // is replaced, and no second start is logged.
    if (screen.invocation == invocation) {
      if (code) {
        screen.code = *code;
        screen.lookupFailure.reset();
        screen.alert.reset();
      }
      return screen;
    }
    fresh = true;
    // A new invocation begins from a blank record, so no request, space choice or busy flag
    // carries over.
    Screen next;
    next.invocation = invocation;
    next.entry = entry;
    next.code = code.value_or(std::string());
    return next;
  });
  if (fresh) logWithEntry(AgentsAnalytics::LINK_STARTED, entry);
}

void AgentLinkSharedViewModel::setCode(const std::string& code) {
  const std::string text = codes_.formatInput(code);
  updateActiveScreen([&](Screen screen) {
    // Setting the same text again must not wipe the failure the user is reading.
    if (screen.code == text) return screen;
    screen.code = text;
    screen.lookupFailure.reset();
    // Only the lookup alert is about the old code; other alerts stay until they are dismissed or a
    // new action clears them.
    if (screen.alert == AgentLinkAlert::LOOKUP_FAILED) screen.alert.reset();
    return screen;
  });
}

void AgentLinkSharedViewModel::scanned(const std::string& text) {
  // Scans that arrive at a later step or during a lookup are ignored, so a repeated scan cannot
  // replace the code being looked up.
  if (coordinator_->currentState().currentStep != AgentLinkStep::ENTER_CODE) return;
  if (screen_.value().isLookingUp) return;
  const std::optional<std::string> found = codes_.parseUrl(platform::trim(text));
  if (!found) {
    updateActiveScreen([](Screen screen) {
      screen.alert = AgentLinkAlert::SCAN_UNRECOGNIZED;
      return screen;
    });
    return;
  }
  // The code goes through the record, because `lookUp` takes no code and reads it from there.
  setCode(AgentLinkCodes::display(*found));
  lookUp(AgentLinkStep::ENTER_CODE);
}

// ---- Lookup.

void AgentLinkSharedViewModel::lookUp() { lookUp(AgentLinkStep::ENTER_CODE); }

// The same lookup as from code entry, but accepted only at the confirmation step. Passing the step
// makes each action work at its own step alone.
void AgentLinkSharedViewModel::confirmStarted() { lookUp(AgentLinkStep::CONFIRM_STARTED); }

void AgentLinkSharedViewModel::lookUp(AgentLinkStep step) {
  const Screen record = screen_.value();
  const AgentLinkFlowState flow = coordinator_->currentState();
  if (!record.invocation || record.invocation != flow.invocation) return;
  const std::optional<std::string> code = AgentLinkCodes::normalize(record.code);
  // An incomplete code does not normalise, so the call ends here without an alert.
  if (!code || record.isLookingUp || flow.currentStep != step) return;
  const std::string invocation = *record.invocation;
  // The checks above used a snapshot, and two quick calls could both pass them. The one that flips
  // `isLookingUp` in the record goes on; the other stops, so one lookup is logged and launched.
  bool claimed = false;
  updateScreen(invocation, [&](Screen screen) {
    claimed = !screen.isLookingUp;
    if (!claimed) return screen;
    screen.isLookingUp = true;
    screen.lookupFailure.reset();
    screen.alert.reset();
    return screen;
  });
  if (!claimed) return;
  logWithEntry(AgentsAnalytics::CODE_SUBMITTED, record.entry);
  // The task gets copies, so later typing cannot change the code it looks up or the entry point it
  // reports.
  tasks_.scope().launch([this, record, code = *code, invocation] { runLookup(record, code, invocation); });
}

// Turns failures into a value, so `runLookup` has one path for refusals and errors. What
// `isOrdinary()` does not accept is rethrown, not shown as a failed lookup.
AgentLinkSharedViewModel::LookupResult AgentLinkSharedViewModel::lookupResult(const std::string& code) {
  try {
    return requests_->lookup(code);
  } catch (const model::AgentLinkException& refused) {
    return refused.failure();
  } catch (...) {
    if (!isOrdinary()) throw;
    return AgentLinkFailure::FAILED;
  }
}

void AgentLinkSharedViewModel::runLookup(const Screen& record, const std::string& code, const std::string& invocation) {
  const LookupResult result = lookupResult(code);
  const Screen now = screen_.value();
  // The user may have edited the code while the lookup ran. Normalised codes are compared, so a
  // mere difference in formatting does not discard the answer. A discarded answer only clears the
  // busy flag: no alert, no analytics.
  if (now.invocation != invocation || AgentLinkCodes::normalize(now.code) != code) {
    updateScreen(invocation, [](Screen screen) {
      screen.isLookingUp = false;
      return screen;
    });
    return;
  }
  if (const auto* request = std::get_if<model::AgentLinkRequest>(&result)) {
    // The moment of expiry counts as expired: with `expiresAtMs` 1000, a clock at 999 is in time
    // and one at 1000 is not.
    const bool expired = nowMillis_() >= request->expiresAtMs;
    updateScreen(invocation, [&](Screen screen) {
      screen.isLookingUp = false;
      screen.request = *request;
      // Each found request starts with both spaces chosen and unlocked, whatever was chosen for an
      // earlier one.
      screen.personal = true;
      screen.family = true;
      screen.spacesLocked = false;
      screen.approveFailed = false;
      screen.expired = expired;
      return screen;
    });
    // Called after the record is written, so the next step finds its request already there.
    coordinator_->onLookedUp(invocation);
    return;
  }
  const AgentLinkFailure failure = std::get<AgentLinkFailure>(result);
  AgentsAnalytics::linkFailed(*analytics(), record.entry, AgentsAnalytics::STAGE_LOOKUP, failure);
  updateScreen(invocation, [&](Screen screen) {
    screen.isLookingUp = false;
    screen.lookupFailure = failure;
    screen.alert = AgentLinkAlert::LOOKUP_FAILED;
    return screen;
  });
  coordinator_->onLinkedCodeRefused(invocation);
}

// ---- Spaces and approval.

void AgentLinkSharedViewModel::setSpace(AgentSpace space, bool enabled) {
  const AgentLinkFlowState flow = coordinator_->currentState();
  if (!flow.invocation || flow.currentStep != AgentLinkStep::APPROVE) return;
  // The family switch is refused while no family is shown, since `uiStateOf` would mask the choice
  // anyway.
  if (space == AgentSpace::FAMILY && !currentUiState(screen_.value()).showsFamily) return;
  screen_.update([&](Screen screen) {
    if (screen.invocation != flow.invocation) return screen;
    // Judged on the record being updated, not on an earlier snapshot, so two quick switches cannot
    // leave no space chosen. From both on, turning personal off succeeds; turning family off then
    // sees `personal` false and is refused.
    const AgentLinkUiState ui = currentUiState(screen);
    if (ui.spacesLocked || !(enabled || ui.canTurnOffSpace(space))) return screen;
    (space == AgentSpace::PERSONAL ? screen.personal : screen.family) = enabled;
    return screen;
  });
}

void AgentLinkSharedViewModel::approve() {
  const Screen record = screen_.value();
  const AgentLinkFlowState flow = coordinator_->currentState();
  if (!record.invocation || record.invocation != flow.invocation || !record.request) return;
  if (flow.currentStep != AgentLinkStep::APPROVE || record.isApproving || record.isDeclining || record.expired) return;
  const std::string invocation = *record.invocation;
  // Runs before the claim: an expired request or a missing account is reported without locking the
  // spaces or blocking back.
  const std::optional<std::string> accountId = approvingAccount(record, invocation);
  if (!accountId) return;
  const AgentLinkUiState ui = uiStateOf(flow, record, familyState_.value(), access_.value());
  std::set<AgentSpace> spaces;
  // Keeps the set from being empty. If the user left only family chosen and the family then
  // disappears, the result is personal alone.
  if (ui.personal || !ui.showsFamily) spaces.insert(AgentSpace::PERSONAL);
  if (ui.family && ui.showsFamily) spaces.insert(AgentSpace::FAMILY);
  bool claimed = false;
  updateScreen(invocation, [&](Screen screen) {
    claimed = !screen.isApproving && !screen.isDeclining;
    if (!claimed) return screen;
    // Locked together with the claim, so the switches on screen keep matching the `spaces` already
    // taken for this approval.
    screen.spacesLocked = true;
    screen.isApproving = true;
    screen.approveFailed = false;
    screen.alert.reset();
    return screen;
  });
  if (!claimed) return;
  // Back stays blocked while the task runs, which also keeps `followReceivedLinks` from starting
  // another link over this one.
  coordinator_->setBackBlocked(invocation, true);
  tasks_.scope().launch([this, record, invocation, accountId = *accountId, request = *record.request, spaces] {
    runApproval(record, invocation, accountId, request, spaces);
  });
}

std::optional<std::string> AgentLinkSharedViewModel::approvingAccount(const Screen& record,
                                                                      const std::string& invocation) {
  // Needs `record.request` to be set, which `approve` has checked. Expiry is tested first and sets
  // only `expired`, while a missing account also raises an alert.
  if (nowMillis_() >= record.request->expiresAtMs) {
    AgentsAnalytics::linkFailed(*analytics(), record.entry, AgentsAnalytics::STAGE_APPROVE, AgentLinkFailure::EXPIRED);
    updateScreen(invocation, [](Screen screen) {
      screen.expired = true;
      return screen;
    });
    return std::nullopt;
  }
  std::optional<std::string> accountId = readyAccount(access_.value());
  if (!accountId) {
    AgentsAnalytics::linkFailed(*analytics(), record.entry, AgentsAnalytics::STAGE_APPROVE, AgentLinkFailure::FAILED);
    updateScreen(invocation, [](Screen screen) {
      screen.approveFailed = true;
      screen.alert = AgentLinkAlert::APPROVE_FAILED;
      return screen;
    });
  }
  return accountId;
}

// A check that fails with an ordinary error counts as not confirmed, so linking goes on only after
// a positive answer.
bool AgentLinkSharedViewModel::ownerConfirms() {
  try {
    return model::isSatisfied(deviceOwner_->check(std::string(DEVICE_OWNER_REASON)));
  } catch (...) {
    if (!isOrdinary()) throw;
    return false;
  }
}

void AgentLinkSharedViewModel::runApproval(const Screen& record, const std::string& invocation,
                                           const std::string& accountId, const model::AgentLinkRequest& request,
                                           const std::set<AgentSpace>& spaces) {
  if (!ownerConfirms()) {
    updateScreen(invocation, [&](Screen screen) {
      screen.isApproving = false;
      // Puts back what the claim changed. If an earlier attempt had failed, its lock and failure
      // mark return; on a first attempt both go back to false. Nothing is logged, because refusing
      // the owner check is not a failed link.
      screen.spacesLocked = record.spacesLocked;
      screen.approveFailed = record.approveFailed;
      return screen;
    });
    coordinator_->setBackBlocked(invocation, false);
    return;
  }
  const Outcome outcome = link(accountId, request, spaces);
  if (outcome == Outcome::LINKED) {
    lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
    properties[std::string(AgentsAnalytics::ENTRY_POINT)] = std::string(code(record.entry));
    properties[std::string(AgentsAnalytics::SPACES)] = std::string(AgentsAnalytics::spacesValue(spaces));
    analytics()->logEvent(std::string(AgentsAnalytics::LINK_APPROVED), properties);
  } else {
    AgentsAnalytics::linkFailed(*analytics(), record.entry, AgentsAnalytics::STAGE_APPROVE,
                                outcome == Outcome::EXPIRED ? AgentLinkFailure::EXPIRED : AgentLinkFailure::FAILED);
  }
  // `spacesLocked` is left set, so a retry after a failure sends the same spaces. A new successful
  // lookup unlocks them.
  updateScreen(invocation, [&](Screen screen) {
    screen.isApproving = false;
    screen.approveFailed = outcome == Outcome::FAILED;
    screen.expired = outcome == Outcome::EXPIRED;
    screen.alert = outcome == Outcome::FAILED ? std::optional<AgentLinkAlert>(AgentLinkAlert::APPROVE_FAILED)
                                              : std::nullopt;
    return screen;
  });
  // Comes after the record is updated, so the step that follows does not show a running approval.
  // A flow that did not link stays at its step and gets back navigation again.
  if (outcome == Outcome::LINKED) {
    coordinator_->onLinked(invocation);
  } else {
    coordinator_->setBackBlocked(invocation, false);
  }
}

AgentLinkSharedViewModel::Outcome AgentLinkSharedViewModel::link(const std::string& accountId,
                                                                 const model::AgentLinkRequest& request,
                                                                 const std::set<AgentSpace>& spaces) {
  model::AgentLinks links;
  try {
    const std::string label = nameLabel(request.clientName);
    // The name record is written first because the list entry carries its commitment.
    const platform::Bytes agentCommitment =
        agentNames_->writeName(accountId, request.linkId, label, request.redirectHost);
    // Expiry is checked again, since the owner check and the name write can take long enough for a
    // request that was valid in `approve` to run out.
    if (nowMillis_() >= request.expiresAtMs) return Outcome::EXPIRED;
    // Inside the try, so a commitment that cannot be decoded ends as FAILED like other ordinary
    // errors.
    const platform::Bytes credentialCommitment = platform::fromHex(request.credentialCommitment);
    links = agentLists_->linkAdd(accountId, request.linkId, agentCommitment, credentialCommitment, spaces);
  } catch (...) {
    if (!isOrdinary()) throw;
    return Outcome::FAILED;
  }
  // The agent is already in the list here. A failed refresh is swallowed, because reporting FAILED
  // would invite the user to approve a link that exists.
  try {
    agentNames_->refreshLinks(links);
  } catch (...) {
    if (!isOrdinary()) throw;
  }
  return Outcome::LINKED;
}

// ---- Declining and the rest.

void AgentLinkSharedViewModel::decline() {
  const Screen record = screen_.value();
  const AgentLinkFlowState flow = coordinator_->currentState();
  if (!record.invocation || record.invocation != flow.invocation || !record.request) return;
  if (record.isApproving || record.isDeclining) return;
  const std::string invocation = *record.invocation;
  bool claimed = false;
  updateScreen(invocation, [&](Screen screen) {
    // Approving and declining exclude each other through the same record, so whichever claims
    // first wins and the other call does nothing.
    claimed = !screen.isApproving && !screen.isDeclining;
    if (claimed) screen.isDeclining = true;
    return screen;
  });
  if (!claimed) return;
  logWithEntry(AgentsAnalytics::LINK_DECLINED, record.entry);
  coordinator_->setBackBlocked(invocation, true);
  tasks_.scope().launch([this, invocation, requestId = record.request->requestId] {
    // The flow finishes even when the runner cannot be told, so an ordinary network failure does
    // not hold the user on this screen.
    try {
      requests_->decline(requestId);
    } catch (...) {
      if (!isOrdinary()) throw;
    }
    coordinator_->setBackBlocked(invocation, false);
    coordinator_->finish(invocation);
  });
}

void AgentLinkSharedViewModel::dismissAlert() {
  updateActiveScreen([](Screen screen) {
    // `approveFailed` and `expired` stay, since they describe the request and not the alert.
    screen.lookupFailure.reset();
    screen.alert.reset();
    return screen;
  });
}

void AgentLinkSharedViewModel::done() {
  if (const std::optional<std::string> invocation = coordinator_->currentState().invocation) {
    coordinator_->finish(*invocation);
  }
}

flowcoordinator::FlowBackResult AgentLinkSharedViewModel::requestBack() { return coordinator_->requestBack(); }

void AgentLinkSharedViewModel::receiveUrl(const std::string& url) {
  // The slot has three states: none means nothing is waiting, empty text is a link without a
  // usable code, other text is a code. Only the newest link is kept.
  pendingLinkCode_.set(codes_.parseUrl(url).value_or(std::string()));
}

void AgentLinkSharedViewModel::reset() {
  // Cleared first, so the follower cannot take up an old link after the reset. Blanking the record
  // afterwards makes running tasks miss their invocation and change nothing in it.
  pendingLinkCode_.set(std::nullopt);
  if (coordinator_->isActive()) coordinator_->reset();
  screen_.set(Screen{});
}

void AgentLinkSharedViewModel::followRootState(const platform::StateStream<flowcoordinator::RootState>& root) {
  // The value at construction is the first one followed, even when the task starts late.
  tasks_.scope().launch([this, root, wasAtStart = root.value().currentStep == RootStep::AGENTS_FLOW] {
    bool wasPane = wasAtStart;
    root.asFlow().collect([&](const flowcoordinator::RootState& state) {
      const bool pane = state.currentStep == RootStep::AGENTS_FLOW;
      // Acts only on the change away from the agents pane: AGENTS_FLOW to MAIN resets an active
      // flow, MAIN to CONNECTORS_FLOW does not.
      if (!pane && wasPane && coordinator_->isActive()) coordinator_->reset();
      wasPane = pane;
    });
  });
}

void AgentLinkSharedViewModel::followReceivedLinks() {
  const platform::StateStream<flowcoordinator::RootState> root = rootState_ ? *rootState_ : paneRoot_.asStateStream();
  const platform::StateStream<AgentLinkFlowState> flow = coordinator_->state();
  tasks_.scope().launch([this, root, flow] {
    // The signals carry no values; each one makes the block read all current values. A link that
    // came before sign-in therefore waits and is tried again when the account becomes ready, the
    // root step changes or back is unblocked.
    platform::changeSignals({pendingLinkCode_.changeSource(), access_.changeSource(), root.changeSource(),
                             flow.changeSource()})
        .collect([&](const std::monostate&) {
          const std::optional<std::string> pending = pendingLinkCode_.value();
          if (!pending || !readyAccount(access_.value())) return;
          if (!takesUpLinks(root.value().currentStep) || flow.value().isBackBlocked) return;
          // Emptying the slot before starting makes each link start once, although the start
          // itself causes more signals. If a newer link has replaced this one, the exchange fails
          // and that change brings its own signal.
          if (!pendingLinkCode_.compareAndSet(pending, std::nullopt)) return;
          if (rootState_ && rootState_->value().currentStep != RootStep::AGENTS_FLOW && showAgents_) showAgents_();
          // Empty text becomes no code, because `startLinking` picks the kind of start by whether
          // a code is present.
          startLinking(pending->empty() ? std::nullopt : pending, AgentLinkEntryPoint::DEEP_LINK);
        });
  });
}

}  // namespace vorla::sharedviewmodel
