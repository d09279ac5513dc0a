/*
 * Mirrors the shared agents state for QML, adding display texts and narrowing the family list to
 * the members worth showing. The constructor and the stream opened by observe both feed
 * setUiState, which stores the state, rebuilds the whole map with each agent's setup addresses and
 * then emits uiStateChanged. Actions turn QML strings into C++ values and call the shared view
 * model through fromQml, leaving the stored state alone until a new one arrives. The refresh
 * button takes its own way, through an action that holds the shared view model directly.
 */
#include "app/agents/agents_view_model.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <boost/describe/enum_from_string.hpp>

#include <utility>

#include "app/agents/agents_qml_values.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::app {

using model::AgentSpace;
using sharedviewmodel::AgentIcons;
using sharedviewmodel::AgentLinkRow;
using sharedviewmodel::AgentsError;
using sharedviewmodel::AgentsUiState;
using sharedviewmodel::AvailableAgent;
using sharedviewmodel::MemberAgents;

namespace {

// The context differs from the link screens' "AgentLinkView", so a text used in both places needs
// a translation in each.
QString trAgents(const char* text) { return QCoreApplication::translate("AgentsView", text); }

// The reverse of nameOf, so QML can pass back the names it reads from the map. Only the declared
// name matches: "PERSONAL" gives a value, "Personal" gives nullopt.
template <class E>
std::optional<E> valueOf(const QString& name) {
  E value{};
  if (!boost::describe::enum_from_string(name.toLatin1().constData(), value)) return std::nullopt;
  return value;
}

// The own links, a member's links and detailLink are all built here, so QML can draw them with the
// same code. "name" tells whether the agent has a name, while "title" can always be shown.
QVariantMap rowForQml(const AgentLinkRow& row) {
  return {{"linkId", QString::fromStdString(row.linkId)},
          {"name", optionalText(row.name)},
          {"title", row.name ? QString::fromStdString(*row.name) : trAgents("An agent")},
          {"spacesSummary", agentSpacesSummary(row)},
          {"iconName", QString::fromStdString(row.iconName)},
          {"personal", row.personal()},
          {"family", row.family()},
          {"canTurnOffPersonal", row.canTurnOffSpace(AgentSpace::PERSONAL)},
          {"canTurnOffFamily", row.canTurnOffSpace(AgentSpace::FAMILY)}};
}

// Null when global() throws IllegalStateError or the container has no agents view model. The
// constructor then falls back on the empty state.
std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> processAgents() {
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  if (!container->getOrNull<sharedviewmodel::AgentsSharedViewModel>()) return nullptr;
  return di::Inject().agentsSharedViewModel();
}

}  // namespace

QString availableAgentDisplayName(AvailableAgent agent) {
  switch (agent) {
    case AvailableAgent::CLAUDE:
      return QStringLiteral("Claude");
    case AvailableAgent::CHATGPT:
      return QStringLiteral("ChatGPT");
    case AvailableAgent::GEMINI:
      return QStringLiteral("Google Gemini");
    case AvailableAgent::GROK:
      return QStringLiteral("Grok");
    case AvailableAgent::MCP_CLIENT:
      break;
  }
  return trAgents("Any MCP client");
}

// The check for both spaces must come first, since a row with both would also pass the personal
// check.
QString agentSpacesSummary(const AgentLinkRow& row) {
  if (row.personal() && row.family()) return trAgents("Personal and family notes");
  if (row.personal()) return trAgents("Personal notes");
  return trAgents("Family notes");
}

// Any error other than UPDATE_FAILED gets the wording of a failed unlink, so a new kind of error
// needs its own case here.
std::optional<QString> agentsErrorText(const std::optional<AgentsError>& error) {
  if (!error) return std::nullopt;
  if (*error == AgentsError::UPDATE_FAILED) {
    return trAgents("Its spaces didn’t change. Check your connection and try again.");
  }
  return trAgents("The agent is still linked. Check your connection and try again.");
}

// Hides verified members without links. Of a verified member with no links, an unverified one with
// none and a verified one with two, the last two are shown.
std::vector<MemberAgents> shownFamilyMembers(const std::vector<MemberAgents>& family) {
  std::vector<MemberAgents> shown;
  for (const auto& member : family) {
    if (!member.verified || !member.links.empty()) shown.push_back(member);
  }
  return shown;
}

// Either function may be empty, which gives "" for that address. Otherwise each is called once per
// available agent whenever the map is built.
QVariantMap agentsStateForQml(const AgentsUiState& state,
                              const std::function<std::string(AvailableAgent)>& setupPageUrl,
                              const std::function<std::string(AvailableAgent)>& setupUrl) {
  QVariantList available;
  for (auto agent : state.available) {
    available.push_back(QVariantMap{{"agent", nameOf(agent)},
                                    {"name", availableAgentDisplayName(agent)},
                                    {"icon", QString::fromLatin1(AgentIcons::icon(agent))},
                                    {"setupPageUrl", setupPageUrl ? QString::fromStdString(setupPageUrl(agent)) : QString()},
                                    {"setupUrl", setupUrl ? QString::fromStdString(setupUrl(agent)) : QString()}});
  }
  QVariantList links;
  for (const auto& row : state.links) links.push_back(rowForQml(row));
  QVariantList family;
  for (const auto& member : shownFamilyMembers(state.family)) {
    QVariantList memberLinks;
    for (const auto& row : member.links) memberLinks.push_back(rowForQml(row));
    family.push_back(QVariantMap{
        {"accountId", QString::fromStdString(member.accountId)},
        {"memberName", optionalText(member.memberName)},
        {"title", member.memberName ? QString::fromStdString(*member.memberName) : trAgents("Family member")},
        {"verified", member.verified},
        {"links", memberLinks}});
  }
  // Stays an invalid QVariant when no detail is open. QML tells the two kinds apart by "kind",
  // because "agent" is present only for Setup and "linkId" only for Link.
  QVariant detail;
  if (state.detail) {
    if (const auto* setup = std::get_if<sharedviewmodel::agents_detail::Setup>(&*state.detail)) {
      detail = QVariantMap{{"kind", QStringLiteral("Setup")}, {"agent", nameOf(setup->agent)}};
    } else if (const auto* link = std::get_if<sharedviewmodel::agents_detail::Link>(&*state.detail)) {
      detail = QVariantMap{{"kind", QStringLiteral("Link")}, {"linkId", QString::fromStdString(link->linkId)}};
    }
  }
  // Converted separately from "detail", which carries just the link's id. Readers should test
  // "detailLink" itself for null instead of relying on the kind.
  const auto detailLink = state.detailLink();
  return {{"available", available},
          {"isLoading", state.isLoading},
          {"loadFailed", state.loadFailed},
          {"offline", state.offline},
          {"links", links},
          {"inFamily", state.inFamily},
          {"showsFamily", state.showsFamily()},
          {"family", family},
          {"busyLinkId", optionalText(state.busyLinkId)},
          {"error", state.error ? QVariant(nameOf(*state.error)) : QVariant()},
          {"detail", detail},
          {"detailLink", detailLink ? QVariant(rowForQml(*detailLink)) : QVariant()}};
}

AgentsViewModel::AgentsViewModel(QObject* parent) : AgentsViewModel(processAgents(), parent) {}

AgentsViewModel::AgentsViewModel(std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> shared, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  setUiState(shared_ ? shared_->uiState().value() : AgentsUiState{});
  // Without a shared view model refreshAction_ stays default-constructed, as there is nothing to
  // refresh. The state has been set by then, so the screen can still draw.
  if (!shared_) return;
  // Runs on the default pool; the shared view model lives as long as a refresh in flight.
  refreshAction_ = MacRefreshAction([shared = shared_] { shared->refreshAndAwait(); });
}

AgentsViewModel::~AgentsViewModel() {
  // Cancelling comes first, so the stream stops while the members it updates are still there.
  endObservation();
  end();
}

void AgentsViewModel::setUiState(AgentsUiState state) {
  uiState_ = std::move(state);
  // Both lambdas are used only while the map is built below. Without a shared view model they give
  // "", so the map keeps the same keys.
  auto page = [shared = shared_](AvailableAgent agent) { return shared ? shared->setupPageUrl(agent) : std::string(); };
  auto browser = [shared = shared_](AvailableAgent agent) { return shared ? shared->setupUrl(agent) : std::string(); };
  uiStateForQml_ = agentsStateForQml(uiState_, page, browser);
  // Comes last so that handlers read the new map. It also announces errorText, which is worked out
  // on each read from uiState_.
  Q_EMIT uiStateChanged();
}

// Null means no alert, so QML can test the value itself and need not compare texts.
QVariant AgentsViewModel::errorTextForQml() const {
  const auto text = agentsErrorText(uiState_.error);
  return text ? QVariant(*text) : QVariant();
}

void AgentsViewModel::observe() {
  if (!shared_) return;
  // The callback holds a QPointer and not a bare `this`, so a state that arrives after destruction
  // finds null and is dropped.
  observation_ = sharedStateStream<AgentsUiState>(
      shared_->uiState(), [self = QPointer<AgentsViewModel>(this)](const AgentsUiState& state) {
        if (self) self->setUiState(state);
      });
}

void AgentsViewModel::endObservation() { observation_.cancel(); }

// Calls the shared refresh, whereas refreshAction runs refreshAndAwait, whose end marks the end of
// the button's run.
void AgentsViewModel::refresh() {
  fromQml([&] { if (shared_) shared_->refresh(); });
}

void AgentsViewModel::openLink(const QString& linkId) {
  fromQml([&] { if (shared_) shared_->openLink(linkId.toStdString()); });
}

void AgentsViewModel::openSetup(const QString& agent) {
  const auto value = valueOf<AvailableAgent>(agent);
  // An unknown name ends the call silently, before the shared view model is reached.
  if (!value) return;
  fromQml([&] { if (shared_) shared_->openSetup(*value); });
}

// The space is checked before fromQml, but linkId is passed on as it stands, so whether the link
// exists is for the shared view model to settle.
void AgentsViewModel::setSpace(const QString& linkId, const QString& space, bool enabled) {
  const auto value = valueOf<AgentSpace>(space);
  if (!value) return;
  fromQml([&] { if (shared_) shared_->setSpace(linkId.toStdString(), *value, enabled); });
}

void AgentsViewModel::unlink(const QString& linkId) {
  fromQml([&] { if (shared_) shared_->unlink(linkId.toStdString()); });
}

void AgentsViewModel::clearError() {
  fromQml([&] { if (shared_) shared_->clearError(); });
}

// Like the other actions, this leaves uiState_ as it is. Without a running observe, the screen
// would go on showing the old detail.
void AgentsViewModel::dismiss() {
  fromQml([&] { if (shared_) shared_->dismiss(); });
}

}  // namespace vorla::app
