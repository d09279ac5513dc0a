#pragma once
// The backend's "connectors" function on the local backend: POST "/functions/v1/connectors"
// with the user's bearer token (checked by the backend's `acceptsAccessToken`; the function
// takes no publishable key), the body decoded with the connectors client's own request records
// and answered in the function's envelope:
// - "catalog": the catalogue filtered by query (in the name, ignoring ASCII case) and category,
//   in pages of `pageSize` whose cursor is the offset of the next page;
// - "detail": one connector of the catalogue;
// - "list", "connect", "complete", "disconnect", "set_proactive", "discovery_capabilities",
//   "connection_capabilities": the calling account's connections. A connect of a connector
//   that needs authorization answers an address on the connect host and an "initiated"
//   connection that "complete" makes "active"; any other gets "noauth_" + its id, active.
//   Each authorization it opens carries a session of its own (random, issued here and told to
//   `onAuthorization`), which the page hands back to the application in its callback link;
//   "complete" refuses any session this function did not issue for that connection.
// Per action a scripted status and body, error envelope or hold wins over the normal answer;
// every decoded request is logged. The catalogue and the connections are its saved state.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/dto/connection_records.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::localservices {

class ConnectorsStandIn : public SavedState {
 public:
  static constexpr const char* kPath = "/functions/v1/connectors";

  struct Options {
    // The host of the authorization pages that "connect" answers with.
    std::string connectHost = "connect.vorla.test";
    int pageSize = 20;
  };

  // An authorization page this function opened: the connector's name and the link the page
  // would send the user back with, "vorla://connectors/verify#" + the session.
  struct AuthorizationIssued {
    std::string name;
    std::string callback;
  };
  using AuthorizationListener = std::function<void(const AuthorizationIssued&)>;

  // What a test puts in place of an action's normal answer.
  struct ActionScript {
    int status = 200;
    // Sent as it is (any text, also not JSON).
    std::optional<std::string> body;
    // Sent as {"error":{"code":..,"message":..}} when no body is given.
    std::optional<std::pair<std::string, std::string>> error;
    // The request is held (the server's hold) before it is answered.
    bool hold = false;
  };

  struct Call {
    std::string action;
    std::optional<std::string> accountId;
    std::string body;
  };

  // The connectors of a client run against the local services, enough for two pages in several
  // categories. First: two proactive ones behind an authorization page ("mail", "calendar"), one
  // more behind a page ("notes"), one that needs none ("weather"); then the proactive ones with
  // the mail and calendar subjects ("gmail", "googlecalendar"), one that needs setting up, one
  // not available yet, and more to page through.
  static std::vector<model::dto::Connector> sampleCatalogue();

  // Installs the route on `backend`, which must outlive this object and stop serving before it
  // goes. The catalogue starts empty.
  explicit ConnectorsStandIn(LocalBackend& backend, Options options);
  explicit ConnectorsStandIn(LocalBackend& backend) : ConnectorsStandIn(backend, Options{}) {}
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~ConnectorsStandIn() override;

  const Options& options() const { return options_; }

  void setCatalogue(std::vector<model::dto::Connector> catalogue);
  std::vector<model::dto::Connector> catalogue() const;
  // The connections of an account, as "list" gives them.
  std::vector<model::dto::ConnectedAccount> connections(const std::string& accountId) const;
  void setConnections(const std::string& accountId, std::vector<model::dto::ConnectedAccount> connections);

  // Called (on a server thread, outside the lock) for each authorization "connect" opens.
  void onAuthorization(AuthorizationListener listener);
  // The session issued for a connection's authorization, if any.
  std::optional<std::string> sessionOf(const std::string& connectionId) const;

  void script(const std::string& action, ActionScript script);
  // Answers `action` with {"data": data} until cleared: an answer the function would not give
  // (a proactive state outside "on", "off", "pending"; capability or connection lists too long
  // or with entries that break the client's rules).
  void scriptData(const std::string& action, const nlohmann::ordered_json& data, bool hold = false);
  void clearScript(const std::string& action);

  // The requests whose body decoded, in order.
  std::vector<Call> calls() const;
  void clearCalls();

  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

 private:
  Reply handle(const LoggedRequest& request);
  Reply answer(const std::string& action, const std::string& accountId, const std::string& body,
               std::optional<AuthorizationIssued>& issued);
  const model::dto::Connector* findConnector(const std::string& id) const;

  LocalBackend& backend_;
  Options options_;
  mutable std::mutex mutex_;
  std::vector<model::dto::Connector> catalogue_;
  std::map<std::string, std::vector<model::dto::ConnectedAccount>> connections_;
  std::map<std::string, ActionScript> scripts_;
  // Issued sessions by connection id.
  std::map<std::string, std::string> sessions_;
  AuthorizationListener authorizationListener_;
  std::vector<Call> calls_;
  std::int64_t nextConnection_ = 1;
};

}  // namespace vorla::localservices
