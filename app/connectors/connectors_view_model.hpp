#pragma once
// The connectors screen's view model: the shared connectors view model's state, open connector,
// built-in rows and failed actions mirrored on the main thread, and the screen's wording of
// errors, failed actions and connection statuses. It sends nothing by itself: the screen calls
// the shared view model's actions through it, one call each.
//
// The state is read once at construction, so the first drawing shows real state; the four
// observations (observe, observeSelection, observeFailures, observeBuiltins) run only between
// the screen's start and its end (endObservations, or the view model's destruction). A stream
// that ends leaves its field at its last value.
//
// A failed connect, disconnect or proactive change is shown only for the open connector: one
// without a connector, one while nothing is open and one of another connector are dropped for
// good. A change of the open connector (none to an id and back included) hides the failure.
//
// QML (import Vorla.Connectors): the screen keeps one for its life:
//   ConnectorsViewModel { id: viewModel }
//   viewModel.observe(); ... viewModel.search(query)

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/view_model.hpp"
#include "app/connectors/connector_catalog_column.hpp"
#include "app/connectors/connector_detail_pane.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "platform/qt/id_list_model.hpp"
#include "platform/qt/url_opener.hpp"
#include "shared/connectors/connectors_state.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"

namespace vorla::app {

// The words of a connection's status: "active", "pending", "expired" and "disabled" (exact,
// case-sensitive) have their own, everything else reads "Reconnect required".
QString connectorStatusText(std::string_view status);
// The message of a connectors error.
QString connectorsFailureMessage(connectors::ConnectorsError error);
// The alert title of a failed action, in the application's language.
QString connectorsFailureTitle(connectors::ConnectorAction action);

// The address an authorization may be opened at: `text` parsed as a URI, with the scheme
// exactly "https", a non-empty host and no user part at all (an empty one included); none
// otherwise.
std::optional<std::string> openableAuthorizationAddress(std::string_view text);

// The state as QML reads it: {query, category, tab ("DISCOVER" or "CONNECTED"), categories
// [{id, name, title}], connectors (the loaded catalogue page), catalogLoading, catalogLoaded,
// catalogError, catalogErrorOnMore, hasMore, initialLoading, isRefreshing, detail (a connector
// or null), detailLoading, detailError, signedIn, online, busy, connectingConnectorId,
// disconnectingAccountId, accounts [{id, connectorId, label, status, proactiveOn}],
// authorizationConnectorId, error (the error's name or null)}. A connector is {id, name,
// description, permissions, logoUrl, availability, chatReady, authRequired, proactive};
// absent texts are null. The authorization address is apart: `authorizationUrl`.
QVariantMap connectorsStateForQml(const connectors::ConnectorsState& state);

// The catalogue column's rows (catalogColumnRows) keyed by their ids: a new state changes only
// the rows it touches.
using CatalogColumnModel = platform::IdListModel<CatalogColumnRow>;
CatalogColumnModel* makeCatalogColumnModel(QObject* parent = nullptr);
inline void updateCatalogColumn(CatalogColumnModel& model, const CatalogColumnInput& input) {
  model.apply(catalogColumnRows(input));
}

// QML (import Vorla.Connectors): ConnectorTexts.proactiveExplanation(connector, hasAccount),
// ConnectorTexts.proactiveOffText(name) for a connector ({id, name}, as the rows carry it), and
// ConnectorTexts.announce(text), which speaks to assistive technologies (MacAnnouncements).
class ConnectorTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString proactiveExplanation(const QVariantMap& connector, bool hasAccount) const;
  Q_INVOKABLE QString proactiveOffText(const QString& name) const;
  Q_INVOKABLE void announce(const QString& text) const;
};

class ConnectorsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See connectorsStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  // The pending authorization's address, "" without one; changes only when the text does.
  Q_PROPERTY(QString authorizationUrl READ authorizationUrl NOTIFY authorizationUrlChanged)
  // The open connector's id, or null. A write runs the change rule and stays here.
  Q_PROPERTY(QVariant selectedId READ selectedIdForQml WRITE setSelectedIdFromQml NOTIFY selectedIdChanged)
  // [{id, name, description, iconName, enabled}].
  Q_PROPERTY(QVariantList builtins READ builtinsForQml WRITE setBuiltinsFromQml NOTIFY builtinsChanged)
  // {title, message} or null; writing null (or anything but such a map) hides it.
  Q_PROPERTY(QVariant actionFailure READ actionFailureForQml WRITE setActionFailureFromQml NOTIFY actionFailureChanged)
  // The general error's message, or null.
  Q_PROPERTY(QVariant errorMessage READ errorMessageForQml NOTIFY uiStateChanged)
  // The refresh the refresh control and pull to refresh run: refreshAndAwait, failures ignored.
  Q_PROPERTY(vorla::app::MacRefreshAction refreshAction READ refreshAction CONSTANT)
  // The search field's text as the column matches the saved groups and tools with it.
  Q_PROPERTY(QString columnQuery READ columnQuery WRITE setColumnQuery NOTIFY columnQueryChanged)
  // The catalogue column's rows below the search row (CatalogColumnRow's fields as roles).
  Q_PROPERTY(QAbstractItemModel* catalogRows READ catalogRows CONSTANT)
  // The detail column: ConnectorDetailPane as a map ({content, card, showsRetry}).
  Q_PROPERTY(QVariantMap detailPane READ detailPaneForQml NOTIFY detailPaneChanged)
  // The chosen category's title, "All categories" without one.
  Q_PROPERTY(QString selectedCategoryTitle READ selectedCategoryTitleForQml NOTIFY uiStateChanged)

 public:
  struct ActionFailure {
    QString title;
    QString message;
  };

  // Over the process's shared view model and the installed opener (the desktop's by default).
  // Where the process binds no shared view model (a window test without the shared core) it
  // shows the empty state, follows nothing and ignores every action.
  explicit ConnectorsViewModel(QObject* parent = nullptr);
  ConnectorsViewModel(std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> shared,
                      std::shared_ptr<platform::IUrlOpener> opener, QObject* parent = nullptr);
  ~ConnectorsViewModel() override;

  // The opener the view models made without one use from now on; null restores the desktop's.
  static void setUrlOpenerForProcess(std::shared_ptr<platform::IUrlOpener> opener);

  const connectors::ConnectorsState& uiState() const { return uiState_; }
  const std::optional<std::string>& selectedId() const { return selectedId_; }
  const std::vector<sharedviewmodel::BuiltinConnection>& builtins() const { return builtins_; }
  const std::optional<ActionFailure>& actionFailure() const { return actionFailure_; }
  const std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel>& shared() const { return shared_; }
  std::optional<QString> errorMessage() const;

  // Shows `state` as if the shared view model had published it (a gallery without one).
  void showState(connectors::ConnectorsState state) { setUiState(std::move(state)); }
  // Assigns and runs the change rule: a different value hides the action failure.
  void setSelectedId(std::optional<std::string> id);
  void setActionFailure(std::optional<ActionFailure> failure);
  void setBuiltins(std::vector<sharedviewmodel::BuiltinConnection> rows);

  QVariantMap uiStateForQml() const { return uiStateForQml_; }
  QString authorizationUrl() const { return authorizationUrl_; }
  QVariant selectedIdForQml() const;
  void setSelectedIdFromQml(const QVariant& id);
  QVariantList builtinsForQml() const;
  void setBuiltinsFromQml(const QVariantList& rows);
  QVariant actionFailureForQml() const;
  void setActionFailureFromQml(const QVariant& failure);
  QVariant errorMessageForQml() const;
  MacRefreshAction refreshAction() const { return refreshAction_; }
  QString columnQuery() const { return columnQuery_; }
  void setColumnQuery(const QString& query);
  QAbstractItemModel* catalogRows() const { return catalogRows_; }
  CatalogColumnModel& catalogColumn() const { return *catalogRows_; }
  const ConnectorDetailPane& detailPane() const { return detailPane_; }
  QVariantMap detailPaneForQml() const { return detailPaneForQml_; }
  QString selectedCategoryTitleForQml() const;

  // The four observations; each starts its own (again, when it ran before).
  Q_INVOKABLE void observe();
  Q_INVOKABLE void observeSelection();
  Q_INVOKABLE void observeFailures();
  Q_INVOKABLE void observeBuiltins();
  // Ends the four; the fields keep their values.
  Q_INVOKABLE void endObservations();

  Q_INVOKABLE static QString statusText(const QString& status);

  // Checks `address` (openableAuthorizationAddress) and hands it to the opener: whether it was
  // opened. A refused address never reaches the opener.
  Q_INVOKABLE bool openAuthorization(const QString& address);

  // The shared view model's actions, one call each.
  Q_INVOKABLE void open(const QString& connectorId);
  Q_INVOKABLE void connect(const QString& connectorId);
  Q_INVOKABLE void disconnect(const QString& connectionId);
  Q_INVOKABLE void setProactive(const QString& connectionId, bool enabled);
  Q_INVOKABLE void setBuiltinEnabled(const QString& builtinId, bool enabled);
  Q_INVOKABLE void useInChat(const QString& connectorId);
  Q_INVOKABLE void search(const QString& query);
  Q_INVOKABLE void category(const QString& categoryId);
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void retryCatalog();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void clearError();
  Q_INVOKABLE void cancelAuthorization();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void uiStateChanged();
  void authorizationUrlChanged();
  void selectedIdChanged();
  void builtinsChanged();
  void actionFailureChanged();
  void columnQueryChanged();
  void detailPaneChanged();

 private:
  void updateColumn();
  void updateDetail();
  void setUiState(connectors::ConnectorsState state);
  void handleFailure(const connectors::ConnectorActionFailure& failure);

  std::optional<std::string> selectedId_;
  std::vector<sharedviewmodel::BuiltinConnection> builtins_;
  std::optional<ActionFailure> actionFailure_;
  std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> shared_;
  std::shared_ptr<platform::IUrlOpener> opener_;
  connectors::ConnectorsState uiState_;
  QVariantMap uiStateForQml_;
  QString authorizationUrl_;
  QString columnQuery_;
  CatalogColumnModel* catalogRows_;
  ConnectorDetailPane detailPane_;
  QVariantMap detailPaneForQml_;
  MacRefreshAction refreshAction_;
  // observe, observeSelection, observeFailures, observeBuiltins.
  SharedStateObservation loops_[4];
};

}  // namespace vorla::app
