#pragma once
// The agents screen's view model: the shared agents view model's state mirrored on the main
// thread, with the screen's wording (display names, spaces summaries, the error alert) and the
// family card's members. Every action is one call on the shared view model.
//
// The state is read once at construction; `observe` follows the stream between the screen's
// start and `endObservation` (or the view model's end). A stream that ends leaves the last state.
//
// QML (import Vorla.Agents):
//   AgentsViewModel { id: viewModel }
//   viewModel.refresh(); viewModel.observe(); ... viewModel.openLink(linkId)

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/view_model.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"

namespace vorla::app {

// "Claude", "ChatGPT", "Google Gemini", "Grok" as they stand; "Any MCP client" in the
// application's language.
QString availableAgentDisplayName(sharedviewmodel::AvailableAgent agent);
// "Personal and family notes", "Personal notes", or "Family notes" whenever personal is off.
QString agentSpacesSummary(const sharedviewmodel::AgentLinkRow& row);
// The error alert's message: none without an error.
std::optional<QString> agentsErrorText(const std::optional<sharedviewmodel::AgentsError>& error);
// The family card's members: each one that is not verified or has a link, in order.
std::vector<sharedviewmodel::MemberAgents> shownFamilyMembers(const std::vector<sharedviewmodel::MemberAgents>& family);

// The state as QML reads it: {available [{agent (name), name, icon, setupPageUrl, setupUrl}],
// isLoading, loadFailed, offline, links [row], inFamily, showsFamily, family [{accountId,
// memberName (null when absent), title, verified, links [row]}] (the shown members only),
// busyLinkId (or null), error (a name or null), detail ({kind "Setup", agent} or {kind "Link",
// linkId} or null), detailLink (a row or null)}. A row is {linkId, name (null when absent),
// title, spacesSummary, iconName, personal, family, canTurnOffPersonal, canTurnOffFamily}.
// The addresses are `setupPageUrl` and `setupUrl` of each agent ("" when not known).
QVariantMap agentsStateForQml(const sharedviewmodel::AgentsUiState& state,
                              const std::function<std::string(sharedviewmodel::AvailableAgent)>& setupPageUrl,
                              const std::function<std::string(sharedviewmodel::AvailableAgent)>& setupUrl);

class AgentsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See agentsStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  // The error alert's message, or null.
  Q_PROPERTY(QVariant errorText READ errorTextForQml NOTIFY uiStateChanged)
  // The refresh button's run: refreshAndAwait.
  Q_PROPERTY(vorla::app::MacRefreshAction refreshAction READ refreshAction CONSTANT)

 public:
  // Over the process's shared view model (through Inject); where the process binds none it
  // shows the empty state, follows nothing and ignores every action.
  explicit AgentsViewModel(QObject* parent = nullptr);
  AgentsViewModel(std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> shared, QObject* parent = nullptr);
  ~AgentsViewModel() override;

  const sharedviewmodel::AgentsUiState& uiState() const { return uiState_; }
  void setUiState(sharedviewmodel::AgentsUiState state);

  QVariantMap uiStateForQml() const { return uiStateForQml_; }
  QVariant errorTextForQml() const;
  MacRefreshAction refreshAction() const { return refreshAction_; }

  Q_INVOKABLE void observe();
  Q_INVOKABLE void endObservation();

  // The shared view model's actions, one call each. `agent` and `space` are value names.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openLink(const QString& linkId);
  Q_INVOKABLE void openSetup(const QString& agent);
  Q_INVOKABLE void setSpace(const QString& linkId, const QString& space, bool enabled);
  Q_INVOKABLE void unlink(const QString& linkId);
  Q_INVOKABLE void clearError();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> shared_;
  sharedviewmodel::AgentsUiState uiState_;
  QVariantMap uiStateForQml_;
  MacRefreshAction refreshAction_;
  SharedStateObservation observation_;
};

}  // namespace vorla::app
