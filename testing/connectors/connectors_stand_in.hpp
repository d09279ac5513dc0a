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
// Per action a scripted status and body, error envelope or hold wins over the normal answer;
// every decoded request is logged. The catalogue and the connections are its saved state.

#include <cstdint>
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

  // A few connectors for a client run against the local services: two proactive ones behind an
  // authorization page, one more behind a page, one that needs none.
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
  Reply answer(const std::string& action, const std::string& accountId, const std::string& body);
  const model::dto::Connector* findConnector(const std::string& id) const;

  LocalBackend& backend_;
  Options options_;
  mutable std::mutex mutex_;
  std::vector<model::dto::Connector> catalogue_;
  std::map<std::string, std::vector<model::dto::ConnectedAccount>> connections_;
  std::map<std::string, ActionScript> scripts_;
  std::vector<Call> calls_;
  std::int64_t nextConnection_ = 1;
};

}  // namespace vorla::localservices
