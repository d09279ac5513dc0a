/*
 * Mirrors the shared connectors view model into a QObject for QML and passes QML's commands back
 * to it. Values arrive through four observed streams; each goes to a setter or handler that stores
 * it, rebuilds what depends on it and then emits a change signal. The catalog column and the
 * detail pane are derived from the state and the selection, so they are refreshed before the
 * signals that announce those. Commands return no new state: their effects come back through the
 * streams. Without a shared view model, commands and observers do nothing.
 */
#include "app/connectors/connectors_view_model.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <mutex>
#include <utility>

#include "platform/core/errors.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using connectors::ConnectorAction;
using connectors::ConnectorActionFailure;
using connectors::ConnectorsError;
using connectors::ConnectorsState;
using sharedviewmodel::BuiltinConnection;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// None becomes an invalid QVariant, which QML sees as undefined, so it stays distinct from an
// empty text.
QVariant optionalText(const std::optional<std::string>& text) {
  if (!text) return {};
  return qs(*text);
}

// The way back from QML: undefined and null both give none. Other values go through toString, so
// the number 7 becomes "7".
std::optional<std::string> textOf(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

QVariantMap connectorForQml(const model::dto::Connector& connector) {
  return {{"id", qs(connector.id)},
          {"name", qs(connector.name)},
          {"description", qs(connector.description)},
          {"permissions", qs(connector.permissions)},
          {"logoUrl", optionalText(connector.logoUrl)},
          {"availability", qs(connector.availability)},
          {"chatReady", connector.chatReady},
          {"authRequired", connector.authRequired},
          {"proactive", connector.proactive}};
}

// The switch has no default, so a compiler can warn when an enumerator is added. OFFLINE and any
// unlisted value reach the last return.
QString errorName(ConnectorsError error) {
  switch (error) {
    case ConnectorsError::UNAVAILABLE:
      return QStringLiteral("UNAVAILABLE");
    case ConnectorsError::NOT_CONFIGURED:
      return QStringLiteral("NOT_CONFIGURED");
    case ConnectorsError::AUTH_REQUIRED:
      return QStringLiteral("AUTH_REQUIRED");
    case ConnectorsError::OFFLINE:
      break;
  }
  return QStringLiteral("OFFLINE");
}

std::mutex openerMutex;
std::shared_ptr<platform::IUrlOpener> installedOpener;  // under openerMutex

// The process's shared connectors view model, or none where the process has no container or the
// container binds none (a window test without the shared core). A failing factory still fails.
std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> processConnectors() {
  platform::Container* container = nullptr;
  try {
    // Only the error for a missing container becomes none; other errors go on to the caller.
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  // Asked first because a missing binding gives null here.
  if (!container->getOrNull<sharedviewmodel::ConnectorsSharedViewModel>()) return nullptr;
  return di::Inject().connectorsSharedViewModel();
}

std::shared_ptr<platform::IUrlOpener> processOpener() {
  // Held while the default opener is made, so two threads cannot each install one.
  std::lock_guard lock(openerMutex);
  if (!installedOpener) installedOpener = std::make_shared<platform::DesktopUrlOpener>();
  return installedOpener;
}

}  // namespace

// The comparison is exact: any other text, including "" or "Active", reads as "Reconnect
// required".
QString connectorStatusText(std::string_view status) {
  if (status == "active") return QStringLiteral("Connected");
  if (status == "pending") return QStringLiteral("Waiting for authorization");
  if (status == "expired") return QStringLiteral("Authorization expired");
  if (status == "disabled") return QStringLiteral("Connection disabled");
  return QStringLiteral("Reconnect required");
}

// Shown both for the state's error and as the body of an action failure, where
// connectorsFailureTitle supplies the heading.
QString connectorsFailureMessage(ConnectorsError error) {
  switch (error) {
    case ConnectorsError::UNAVAILABLE:
      return QStringLiteral("Connectors couldn’t be updated. Please try again.");
    case ConnectorsError::NOT_CONFIGURED:
      return QStringLiteral("Connectors are not available yet.");
    case ConnectorsError::AUTH_REQUIRED:
      return QStringLiteral("Sign in again to manage connectors.");
    case ConnectorsError::OFFLINE:
      break;
  }
  return QStringLiteral("You’re offline. Reconnect and try again.");
}

// PROACTIVE leaves the switch and takes the last return, as does a value not listed.
QString connectorsFailureTitle(ConnectorAction action) {
  switch (action) {
    case ConnectorAction::CONNECT:
      return QCoreApplication::translate("ConnectorsView", "Couldn’t connect");
    case ConnectorAction::DISCONNECT:
      return QCoreApplication::translate("ConnectorsView", "Couldn’t disconnect");
    case ConnectorAction::PROACTIVE:
      break;
  }
  return QCoreApplication::translate("ConnectorsView", "Couldn’t change Proactive");
}

// Returns the text unchanged when it may be opened, since it is parsed but not rewritten. An https
// address without a host, such as "https:path", is refused; a port is allowed here, unlike in logo
// addresses.
std::optional<std::string> openableAuthorizationAddress(std::string_view text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view address = *parsed;
  if (address.scheme() != "https") return std::nullopt;
  if (!address.has_authority() || address.encoded_host().empty()) return std::nullopt;
  // "https://@host" carries an empty user part: refused as well.
  if (address.has_userinfo() || address.has_password()) return std::nullopt;
  return std::string(address.buffer());
}

// Flattens the state into plain values under fixed key names that QML reads by text, so renaming a
// key here breaks its readers without a compile error. The authorization address is not among
// them: setUiState publishes it as a property of its own.
QVariantMap connectorsStateForQml(const ConnectorsState& state) {
  QVariantList categories;
  for (const auto& category : state.catalog.categories) {
    categories.push_back(
        QVariantMap{{"id", qs(category.id)}, {"name", qs(category.name)}, {"title", qs(category.title())}});
  }
  QVariantList connectors;
  for (const auto& connector : state.catalog.connectors) connectors.push_back(connectorForQml(connector));
  QVariantList accounts;
  for (const auto& account : state.accounts) {
    accounts.push_back(QVariantMap{{"id", qs(account.id)},
                                   {"connectorId", qs(account.connectorId)},
                                   {"label", qs(account.label)},
                                   {"status", qs(account.status)},
                                   {"proactiveOn", account.proactiveOn()}});
  }
  // "hasMore" is derived: it is true while the catalog holds a cursor for a next page. Optional
  // fields without a value become undefined in QML.
  return {{"query", qs(state.query)},
          {"category", qs(state.category)},
          {"tab", state.tab == connectors::ConnectorsTab::CONNECTED ? QStringLiteral("CONNECTED")
                                                                    : QStringLiteral("DISCOVER")},
          {"categories", categories},
          {"connectors", connectors},
          {"catalogLoading", state.catalogLoading},
          {"catalogLoaded", state.catalogLoaded},
          {"catalogError", state.catalogError},
          {"catalogErrorOnMore", state.catalogErrorOnMore},
          {"hasMore", state.catalog.nextCursor.has_value()},
          {"initialLoading", state.initialLoading()},
          {"isRefreshing", state.isRefreshing},
          {"detail", state.detail ? QVariant(connectorForQml(*state.detail)) : QVariant()},
          {"detailLoading", state.detailLoading},
          {"detailError", state.detailError},
          {"signedIn", state.signedIn},
          {"online", state.online},
          {"busy", state.busy},
          {"connectingConnectorId", optionalText(state.connectingConnectorId)},
          {"disconnectingAccountId", optionalText(state.disconnectingAccountId)},
          {"accounts", accounts},
          {"authorizationConnectorId", optionalText(state.authorizationConnectorId)},
          {"error", state.error ? QVariant(errorName(*state.error)) : QVariant()}};
}

// Rows are identified by their own `key`, not by their position in the list.
CatalogColumnModel* makeCatalogColumnModel(QObject* parent) {
  return new CatalogColumnModel([](const CatalogColumnRow& row) { return row.key; }, {}, parent);
}

ConnectorsViewModel::ConnectorsViewModel(QObject* parent)
    : ConnectorsViewModel(processConnectors(), processOpener(), parent) {}

// Accepts a null `shared`; a null `opener` makes openAuthorization return false.
ConnectorsViewModel::ConnectorsViewModel(std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> shared,
                                         std::shared_ptr<platform::IUrlOpener> opener, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)), opener_(std::move(opener)),
      catalogRows_(makeCatalogColumnModel(this)) {
  // Both are built before the null check, so QML finds a column and a pane even without a shared
  // view model.
  updateColumn();
  updateDetail();
  if (!shared_) return;
  // Takes the current state at once, so the first reading does not depend on observe() having been
  // called.
  setUiState(shared_->uiState().value());
  // Run on the Default pool; the shared view model lives as long as a refresh in flight.
  refreshAction_ = MacRefreshAction([shared = shared_] {
    try {
      shared->refreshAndAwait();
    } catch (const platform::CancellationError&) {
      // Caught ahead of the general handler, which would otherwise swallow a cancellation as a
      // failed refresh.
      throw;
    } catch (const std::exception&) {
      // The refresh button ignores a failed refresh: the state shows what went wrong.
    }
  });
}

// The loops are cancelled first, while the members their callbacks write to still exist.
ConnectorsViewModel::~ConnectorsViewModel() {
  endObservations();
  end();
}

// Reaches only view models made later with the default constructor, since each keeps the opener it
// was given. Null brings the desktop opener back at the next use.
void ConnectorsViewModel::setUrlOpenerForProcess(std::shared_ptr<platform::IUrlOpener> opener) {
  std::lock_guard lock(openerMutex);
  installedOpener = std::move(opener);
}

std::optional<QString> ConnectorsViewModel::errorMessage() const {
  if (!uiState_.error) return std::nullopt;
  return connectorsFailureMessage(*uiState_.error);
}

// The order matters. The state and its QML form are replaced first, then the column and pane are
// derived from them, and the signals come last, so a handler reads values that belong together.
void ConnectorsViewModel::setUiState(ConnectorsState state) {
  uiState_ = std::move(state);
  uiStateForQml_ = connectorsStateForQml(uiState_);
  // No authorization and one that has no address yet both give an empty text.
  const QString url = uiState_.authorization && uiState_.authorization->url ? qs(*uiState_.authorization->url)
                                                                           : QString();
  // Compared before the old value is overwritten. When several states in a row carry the same
  // address, only the first emits authorizationUrlChanged, so a handler that opens the page does
  // not do so again.
  const bool urlChanged = url != authorizationUrl_;
  authorizationUrl_ = url;
  updateColumn();
  updateDetail();
  Q_EMIT uiStateChanged();
  if (urlChanged) Q_EMIT authorizationUrlChanged();
}

// An equal text returns early, so a two-way binding cannot echo for ever. The query stays in this
// object and filters only the column; search() is the one that reaches the shared view model.
void ConnectorsViewModel::setColumnQuery(const QString& query) {
  if (query == columnQuery_) return;
  columnQuery_ = query;
  updateColumn();
  Q_EMIT columnQueryChanged();
}

// Has to run after a change to any of its inputs: the state, the selection, the built-in rows or
// the query. It updates the existing model in place, so QML keeps the same model object.
void ConnectorsViewModel::updateColumn() {
  const std::string query = columnQuery_.toStdString();
  std::optional<std::string> message;
  if (const auto text = errorMessage()) message = text->toStdString();
  updateCatalogColumn(*catalogRows_, CatalogColumnInput{uiState_, selectedId_, builtins_, query, std::move(message)});
}

void ConnectorsViewModel::updateDetail() {
  auto pane = connectorDetailPane(uiState_, selectedId_);
  // An unchanged pane emits nothing. The empty-map test lets the first call through even when the
  // new pane equals the default one; otherwise QML would be left with an empty map.
  if (pane == detailPane_ && !detailPaneForQml_.isEmpty()) return;
  detailPane_ = std::move(pane);
  detailPaneForQml_ = platform::toQml(detailPane_).toMap();
  Q_EMIT detailPaneChanged();
}

QString ConnectorsViewModel::selectedCategoryTitleForQml() const {
  return QString::fromStdString(selectedCategoryTitle(uiState_));
}

// Only id and name are copied from the map and the other fields keep their defaults. If the
// explanation comes to depend on another field, it must be copied here as well.
QString ConnectorTexts::proactiveExplanation(const QVariantMap& connector, bool hasAccount) const {
  model::dto::Connector record;
  record.id = connector.value("id").toString().toStdString();
  record.name = connector.value("name").toString().toStdString();
  return QString::fromStdString(vorla::app::proactiveExplanation(record, hasAccount));
}

QString ConnectorTexts::proactiveOffText(const QString& name) const {
  return QString::fromStdString(vorla::app::proactiveOffText(name.toStdString()));
}

void ConnectorTexts::announce(const QString& text) const { MacAnnouncements::announce(text); }

// A new selection drops the failure shown for the previous one. Selecting the same id again
// returns early and so keeps it.
void ConnectorsViewModel::setSelectedId(std::optional<std::string> id) {
  if (id == selectedId_) return;
  selectedId_ = std::move(id);
  updateColumn();
  updateDetail();
  Q_EMIT selectedIdChanged();
  setActionFailure(std::nullopt);
}

// Clearing what is already clear is silent, but setting a failure always emits, even with the same
// texts, so a repeated failure is announced again.
void ConnectorsViewModel::setActionFailure(std::optional<ActionFailure> failure) {
  if (!failure && !actionFailure_) return;
  actionFailure_ = std::move(failure);
  Q_EMIT actionFailureChanged();
}

// There is no comparison with the old rows: each call rebuilds the column and emits.
void ConnectorsViewModel::setBuiltins(std::vector<BuiltinConnection> rows) {
  builtins_ = std::move(rows);
  updateColumn();
  Q_EMIT builtinsChanged();
}

// A failure is shown only for the connector selected when it arrives. With "a" selected, a failure
// for "b" is dropped, and so is one without a connector id.
void ConnectorsViewModel::handleFailure(const ConnectorActionFailure& failure) {
  if (!failure.connectorId || !selectedId_ || *selectedId_ != *failure.connectorId) return;
  setActionFailure(ActionFailure{connectorsFailureTitle(failure.action), connectorsFailureMessage(failure.error)});
}

QVariant ConnectorsViewModel::selectedIdForQml() const { return optionalText(selectedId_); }

// Changes the selection in this object only; the shared view model is not told.
void ConnectorsViewModel::setSelectedIdFromQml(const QVariant& id) { setSelectedId(textOf(id)); }

// The keys must match those read in setBuiltinsFromQml, which turns the same maps back into rows.
QVariantList ConnectorsViewModel::builtinsForQml() const {
  QVariantList rows;
  for (const auto& row : builtins_) {
    rows.push_back(QVariantMap{{"id", qs(row.id)},
                               {"name", qs(row.name)},
                               {"description", qs(row.description)},
                               {"iconName", qs(row.iconName)},
                               {"enabled", row.enabled}});
  }
  return rows;
}

// Nothing is rejected: a missing key reads as an empty text or false, and an entry that is not a
// map becomes a row of such defaults.
void ConnectorsViewModel::setBuiltinsFromQml(const QVariantList& rows) {
  std::vector<BuiltinConnection> read;
  for (const auto& value : rows) {
    const QVariantMap row = value.toMap();
    read.push_back(BuiltinConnection{row.value("id").toString().toStdString(),
                                     row.value("name").toString().toStdString(),
                                     row.value("description").toString().toStdString(),
                                     row.value("iconName").toString().toStdString(), row.value("enabled").toBool()});
  }
  setBuiltins(std::move(read));
}

QVariant ConnectorsViewModel::actionFailureForQml() const {
  if (!actionFailure_) return {};
  return QVariantMap{{"title", actionFailure_->title}, {"message", actionFailure_->message}};
}

void ConnectorsViewModel::setActionFailureFromQml(const QVariant& failure) {
  const QVariantMap map = failure.toMap();
  // Null, undefined or a map lacking either key clears the failure; a title alone is not shown.
  if (failure.isNull() || !map.contains("title") || !map.contains("message")) {
    setActionFailure(std::nullopt);
    return;
  }
  setActionFailure(ActionFailure{map.value("title").toString(), map.value("message").toString()});
}

QVariant ConnectorsViewModel::errorMessageForQml() const {
  const auto message = errorMessage();
  return message ? QVariant(*message) : QVariant();
}

// Uses slot 0 of loops_; the other three observers have slots 1 to 3, and endObservations cancels
// them all. The QPointer reads null once this object is destroyed, so a late value is dropped.
void ConnectorsViewModel::observe() {
  if (!shared_) return;
  loops_[0] = sharedStateStream<ConnectorsState>(
      shared_->uiState(), [self = QPointer<ConnectorsViewModel>(this)](const ConnectorsState& state) {
        if (self) self->setUiState(state);
      });
}

void ConnectorsViewModel::observeSelection() {
  if (!shared_) return;
  loops_[1] = sharedStateStream<std::optional<std::string>>(
      shared_->selectedId(), [self = QPointer<ConnectorsViewModel>(this)](const std::optional<std::string>& id) {
        // Goes through the same setter as a selection made in QML, so it also refreshes the pane
        // and clears the failure.
        if (self) self->setSelectedId(id);
      });
}

// Failures are matched against the selection held here, so one that arrives before its connector
// is selected is not kept for later.
void ConnectorsViewModel::observeFailures() {
  if (!shared_) return;
  loops_[2] = sharedStateStream<ConnectorActionFailure>(
      shared_->actionFailures(), [self = QPointer<ConnectorsViewModel>(this)](const ConnectorActionFailure& failure) {
        if (self) self->handleFailure(failure);
      });
}

void ConnectorsViewModel::observeBuiltins() {
  if (!shared_) return;
  loops_[3] = sharedStateStream<std::vector<BuiltinConnection>>(
      shared_->builtins(), [self = QPointer<ConnectorsViewModel>(this)](const std::vector<BuiltinConnection>& rows) {
        if (self) self->setBuiltins(rows);
      });
}

// Stops further updates but leaves the last values in place for QML to read.
void ConnectorsViewModel::endObservations() {
  for (auto& loop : loops_) loop.cancel();
}

QString ConnectorsViewModel::statusText(const QString& status) {
  return connectorStatusText(status.toStdString());
}

bool ConnectorsViewModel::openAuthorization(const QString& address) {
  const auto openable = openableAuthorizationAddress(address.toStdString());
  if (!openable || !opener_) return false;
  // Starts false, so the answer is true only when the opener reports success. A refused address
  // never gets as far as the opener.
  bool opened = false;
  fromQml([&] { opened = opener_->open(*openable); });
  return opened;
}

void ConnectorsViewModel::open(const QString& connectorId) {
  fromQml([&] { if (shared_) shared_->open(connectorId.toStdString()); });
}

// This name and disconnect hide the QObject functions of the same name inside the class, so signal
// connections made in a member need the QObject:: prefix.
void ConnectorsViewModel::connect(const QString& connectorId) {
  fromQml([&] { if (shared_) shared_->connect(connectorId.toStdString()); });
}

void ConnectorsViewModel::disconnect(const QString& connectionId) {
  fromQml([&] { if (shared_) shared_->disconnect(connectionId.toStdString()); });
}

void ConnectorsViewModel::setProactive(const QString& connectionId, bool enabled) {
  fromQml([&] { if (shared_) shared_->setProactive(connectionId.toStdString(), enabled); });
}

// Does not touch builtins_ itself: the row shown changes when the builtins stream delivers new
// rows.
void ConnectorsViewModel::setBuiltinEnabled(const QString& builtinId, bool enabled) {
  fromQml([&] { if (shared_) shared_->setBuiltinEnabled(builtinId.toStdString(), enabled); });
}

void ConnectorsViewModel::useInChat(const QString& connectorId) {
  fromQml([&] { if (shared_) shared_->useInChat(connectorId.toStdString()); });
}

void ConnectorsViewModel::search(const QString& query) {
  fromQml([&] { if (shared_) shared_->search(query.toStdString()); });
}

void ConnectorsViewModel::category(const QString& categoryId) {
  fromQml([&] { if (shared_) shared_->category(categoryId.toStdString()); });
}

void ConnectorsViewModel::loadMore() {
  fromQml([&] { if (shared_) shared_->loadMore(); });
}

void ConnectorsViewModel::retryCatalog() {
  fromQml([&] { if (shared_) shared_->retryCatalog(); });
}

// Calls the shared refresh() directly, while refreshAction_ runs refreshAndAwait() on a pool.
void ConnectorsViewModel::refresh() {
  fromQml([&] { if (shared_) shared_->refresh(); });
}

// Concerns the shared state's error. The failure shown for a selected connector is kept apart in
// actionFailure_ and is not cleared here.
void ConnectorsViewModel::clearError() {
  fromQml([&] { if (shared_) shared_->clearError(); });
}

void ConnectorsViewModel::cancelAuthorization() {
  fromQml([&] { if (shared_) shared_->cancelAuthorization(); });
}

void ConnectorsViewModel::dismiss() {
  fromQml([&] { if (shared_) shared_->dismiss(); });
}

}  // namespace vorla::app
