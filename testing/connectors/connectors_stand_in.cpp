#include "testing/connectors/connectors_stand_in.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "shared/connectors/connector_requests.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;
using model::dto::ConnectedAccount;
using model::dto::Connector;

// The function refuses members it does not know, so a client that sends one is caught here.
const model::codec::RecordJson& requestJson() {
  static const model::codec::RecordJson codec(model::codec::JsonConfig{.ignoreUnknownKeys = false});
  return codec;
}

const model::codec::RecordJson& replyJson() {
  static const model::codec::RecordJson codec(model::codec::JsonConfig{.ignoreUnknownKeys = true, .explicitNulls = false});
  return codec;
}

Reply failure(int status, const std::string& code, const std::string& message) {
  return jsonReply(status, {{"error", {{"code", code}, {"message", message}}}});
}

Reply data(const Json& value) { return jsonReply(200, {{"data", value}}); }

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::vector<Connector> ConnectorsStandIn::sampleCatalogue() {
  auto make = [](std::string id, std::string name, std::string category, bool authRequired, bool proactive) {
    Connector c;
    c.id = id;
    c.name = std::move(name);
    c.description = "A local stand-in connector (" + id + ").";
    c.permissions = "Reads what you ask the assistant to read.";
    c.categories = {{category, category}};
    c.chatReady = true;
    c.authRequired = authRequired;
    c.proactive = proactive;
    c.toolkit = std::move(id);
    return c;
  };
  std::vector<Connector> catalogue = {
      make("mail", "Mail", "communication", true, true), make("calendar", "Calendar", "productivity", true, true),
      make("notes", "Notes", "productivity", true, false), make("weather", "Weather", "other", false, false),
      make("gmail", "Inbox", "communication", true, true), make("googlecalendar", "Agenda", "productivity", true, true)};
  auto setUp = make("crm", "Customer Records", "sales", true, false);
  setUp.availability = "setup_required";
  auto later = make("fax", "Fax Line", "communication", true, false);
  later.availability = "unavailable";
  catalogue.push_back(std::move(setUp));
  catalogue.push_back(std::move(later));
  const std::vector<std::pair<const char*, const char*>> more = {
      {"Files", "productivity"},      {"Documents", "productivity"},   {"Spreadsheets", "productivity"},
      {"Tasks", "productivity"},      {"Chat Rooms", "communication"}, {"Contacts", "communication"},
      {"Code Host", "developer tools"}, {"Issue Tracker", "developer tools"}, {"Build Server", "developer tools"},
      {"Design Board", "design"},     {"Photos", "media"},             {"Music", "media"},
      {"Podcasts", "media"},          {"Maps", "travel"},              {"Trips", "travel"},
      {"Banking", "finance"},         {"Invoices", "finance"},         {"Recipes", "lifestyle"}};
  for (const auto& [name, category] : more) {
    std::string id = lowered(name);
    std::replace(id.begin(), id.end(), ' ', '_');
    catalogue.push_back(make(id, name, category, true, false));
  }
  return catalogue;
}

ConnectorsStandIn::~ConnectorsStandIn() { std::lock_guard lock(mutex_); }

ConnectorsStandIn::ConnectorsStandIn(LocalBackend& backend, Options options)
    : backend_(backend), options_(std::move(options)) {
  backend_.server().route("POST", kPath, [this](const LoggedRequest& request) { return handle(request); });
}

Reply ConnectorsStandIn::handle(const LoggedRequest& request) {
  // The function carries the user's token and no publishable key: it checks the token itself.
  const std::string bearer = "Bearer ";
  const auto authorization = request.header("Authorization").value_or("");
  if (!authorization.starts_with(bearer) || !backend_.acceptsAccessToken(authorization.substr(bearer.size()))) {
    return failure(401, "auth_required", "Sign in required.");
  }
  const auto accountId = backend_.accountOf(authorization.substr(bearer.size()));

  std::string action;
  try {
    action = Json::parse(request.body).at("action").get<std::string>();
  } catch (const std::exception&) {
    return failure(400, "invalid_request", "The request is not readable.");
  }
  try {
    if (action == "catalog") {
      (void)requestJson().decodeFromString<connectors::CatalogRequest>(request.body);
    } else if (action == "set_proactive") {
      (void)requestJson().decodeFromString<connectors::ProactiveRequest>(request.body);
    } else {
      (void)requestJson().decodeFromString<connectors::ConnectorRequest>(request.body);
    }
  } catch (const std::exception&) {
    return failure(400, "invalid_request", "The request is not readable.");
  }

  std::optional<ActionScript> script;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{action, accountId, request.body});
    if (auto it = scripts_.find(action); it != scripts_.end()) script = it->second;
  }
  if (script) {
    if (script->hold) backend_.server().hold();
    if (script->body) return Reply{script->status, *script->body};
    if (script->error) return failure(script->status, script->error->first, script->error->second);
  }
  std::optional<AuthorizationIssued> issued;
  AuthorizationListener listener;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    reply = answer(action, accountId.value_or(""), request.body, issued);
    listener = authorizationListener_;
  }
  if (issued && listener) listener(*issued);
  return reply;
}

void ConnectorsStandIn::onAuthorization(AuthorizationListener listener) {
  std::lock_guard lock(mutex_);
  authorizationListener_ = std::move(listener);
}

std::optional<std::string> ConnectorsStandIn::sessionOf(const std::string& connectionId) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(connectionId);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

const Connector* ConnectorsStandIn::findConnector(const std::string& id) const {
  auto it = std::find_if(catalogue_.begin(), catalogue_.end(), [&](const Connector& c) { return c.id == id; });
  return it == catalogue_.end() ? nullptr : &*it;
}

Reply ConnectorsStandIn::answer(const std::string& action, const std::string& accountId, const std::string& body,
                                std::optional<AuthorizationIssued>& issued) {
  auto& mine = connections_[accountId];
  auto findConnection = [&](const std::string& id) {
    return std::find_if(mine.begin(), mine.end(), [&](const ConnectedAccount& c) { return c.id == id; });
  };

  if (action == "catalog") {
    const auto request = requestJson().decodeFromString<connectors::CatalogRequest>(body);
    std::vector<Connector> matching;
    std::vector<model::dto::ConnectorCategory> categories;
    for (const auto& connector : catalogue_) {
      for (const auto& category : connector.categories) {
        if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
      }
      if (!request.query.empty() && lowered(connector.name).find(lowered(request.query)) == std::string::npos) continue;
      if (!request.category.empty() &&
          std::none_of(connector.categories.begin(), connector.categories.end(),
                       [&](const auto& c) { return c.id == request.category; })) {
        continue;
      }
      matching.push_back(connector);
    }
    std::size_t offset = 0;
    if (!request.cursor.empty()) {
      try {
        offset = std::stoul(request.cursor);
      } catch (const std::exception&) {
        return failure(400, "invalid_cursor", "The cursor is not one this function gave.");
      }
    }
    model::dto::ConnectorCatalogPage page;
    page.categories = std::move(categories);
    page.total = static_cast<std::int32_t>(matching.size());
    const auto end = std::min(matching.size(), offset + static_cast<std::size_t>(options_.pageSize));
    for (std::size_t i = std::min(offset, matching.size()); i < end; ++i) page.connectors.push_back(matching[i]);
    if (end < matching.size()) page.nextCursor = std::to_string(end);
    return data(replyJson().encodeToJson(page));
  }

  if (action == "set_proactive") {
    const auto request = requestJson().decodeFromString<connectors::ProactiveRequest>(body);
    auto it = findConnection(request.connectionId);
    if (it == mine.end()) return failure(404, "not_found", "No such connection.");
    it->proactive = request.enabled ? "on" : "off";
    return data({{"proactive", *it->proactive}});
  }

  const auto request = requestJson().decodeFromString<connectors::ConnectorRequest>(body);
  if (action == "detail") {
    const auto* connector = findConnector(request.connectorId.value_or(""));
    if (!connector) return failure(404, "not_found", "No such connector.");
    return data(replyJson().encodeToJson(*connector));
  }
  if (action == "list") {
    model::dto::ConnectorsSnapshot snapshot;
    snapshot.connections = mine;
    for (const auto& connection : mine) {
      const auto* connector = findConnector(connection.connectorId);
      if (connector && std::find(snapshot.connectors.begin(), snapshot.connectors.end(), *connector) ==
                           snapshot.connectors.end()) {
        snapshot.connectors.push_back(*connector);
      }
    }
    Json connections = Json::array();
    for (const auto& connection : mine) connections.push_back(replyJson().encodeToJson(connection));
    return data({{"connectors", replyJson().encodeToJson(snapshot.connectors)}, {"connections", connections}});
  }
  if (action == "connect") {
    const auto* connector = findConnector(request.connectorId.value_or(""));
    if (!connector) return failure(404, "not_found", "No such connector.");
    ConnectedAccount connection{.connectorId = connector->id, .label = connector->name};
    if (connector->proactive) connection.proactive = "off";
    if (!connector->authRequired) {
      connection.id = "noauth_" + connector->id;
      connection.status = "active";
      if (findConnection(connection.id) == mine.end()) mine.push_back(connection);
      return data({{"connectionId", connection.id}});
    }
    connection.id = "conn_" + std::to_string(nextConnection_++);
    connection.status = "initiated";
    mine.push_back(connection);
    const std::string session = platform::toHex(platform::randomBytes(16));
    sessions_[connection.id] = session;
    issued = AuthorizationIssued{connector->name, "vorla://connectors/verify#" + session};
    return data({{"connectionId", connection.id},
                 {"url", "https://" + options_.connectHost + "/authorize/" + connection.id}});
  }
  if (action == "complete" || action == "disconnect") {
    auto it = findConnection(request.connectionId.value_or(""));
    if (it == mine.end()) return failure(404, "not_found", "No such connection.");
    if (action == "complete") {
      const auto session = sessions_.find(it->id);
      if (session == sessions_.end() || request.sessionUri != session->second) {
        return failure(400, "invalid_session", "The session is not one this function gave for this connection.");
      }
      sessions_.erase(session);
      it->status = "active";
    } else {
      sessions_.erase(it->id);
      mine.erase(it);
    }
    return data(Json::object());
  }
  if (action == "discovery_capabilities" || action == "connection_capabilities") {
    Json entries = Json::array();
    std::vector<std::string> seen;
    for (const auto& connection : mine) {
      const auto* connector = findConnector(connection.connectorId);
      if (connection.status != "active" || !connector) continue;
      if (action == "discovery_capabilities") {
        if (std::find(seen.begin(), seen.end(), connector->id) != seen.end()) continue;
        seen.push_back(connector->id);
        entries.push_back(replyJson().encodeToJson(
            model::dto::ConnectorCapability{connector->id, connector->name, connector->description, connector->toolkit}));
      } else {
        entries.push_back(replyJson().encodeToJson(model::dto::ConnectorConnection{
            connection.id, connector->id, connector->name, connection.label, connector->description, connector->toolkit}));
      }
    }
    return data({{action == "discovery_capabilities" ? "capabilities" : "connections", entries}});
  }
  return failure(400, "unknown_action", "The action is not one this function knows.");
}

void ConnectorsStandIn::setCatalogue(std::vector<Connector> catalogue) {
  std::lock_guard lock(mutex_);
  catalogue_ = std::move(catalogue);
}

std::vector<Connector> ConnectorsStandIn::catalogue() const {
  std::lock_guard lock(mutex_);
  return catalogue_;
}

std::vector<ConnectedAccount> ConnectorsStandIn::connections(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(accountId);
  return it == connections_.end() ? std::vector<ConnectedAccount>{} : it->second;
}

void ConnectorsStandIn::setConnections(const std::string& accountId, std::vector<ConnectedAccount> connections) {
  std::lock_guard lock(mutex_);
  connections_[accountId] = std::move(connections);
}

void ConnectorsStandIn::script(const std::string& action, ActionScript script) {
  std::lock_guard lock(mutex_);
  scripts_[action] = std::move(script);
}

void ConnectorsStandIn::scriptData(const std::string& action, const nlohmann::ordered_json& data, bool hold) {
  script(action, ActionScript{.body = Json{{"data", data}}.dump(), .hold = hold});
}

void ConnectorsStandIn::clearScript(const std::string& action) {
  std::lock_guard lock(mutex_);
  scripts_.erase(action);
}

std::vector<ConnectorsStandIn::Call> ConnectorsStandIn::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void ConnectorsStandIn::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

nlohmann::ordered_json ConnectorsStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json connections = Json::object();
  for (const auto& [account, list] : connections_) {
    Json entries = Json::array();
    for (const auto& connection : list) entries.push_back(replyJson().encodeToJson(connection));
    connections[account] = entries;
  }
  Json sessions = Json::object();
  for (const auto& [connection, session] : sessions_) sessions[connection] = session;
  return Json{{"catalogue", replyJson().encodeToJson(catalogue_)},
              {"connections", connections},
              {"next_connection", nextConnection_},
              {"sessions", sessions}};
}

void ConnectorsStandIn::loadState(const nlohmann::ordered_json& state) {
  std::vector<Connector> catalogue;
  std::map<std::string, std::vector<ConnectedAccount>> connections;
  std::int64_t next = 1;
  std::map<std::string, std::string> sessions;
  try {
    catalogue = replyJson().decodeFromJson<std::vector<Connector>>(state.at("catalogue"));
    for (const auto& [account, list] : state.at("connections").items())
      connections[account] = replyJson().decodeFromJson<std::vector<ConnectedAccount>>(list);
    next = state.at("next_connection").get<std::int64_t>();
    // Saved before sessions were issued: none pending.
    if (state.contains("sessions")) sessions = state.at("sessions").get<std::map<std::string, std::string>>();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the connectors do not read: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  catalogue_ = std::move(catalogue);
  connections_ = std::move(connections);
  nextConnection_ = next;
  sessions_ = std::move(sessions);
}

}  // namespace vorla::localservices
