#pragma once
// The client of the backend's "connectors" function: the connector catalogue, one connector's
// detail, the capabilities of connectors and connections, the user's connections, starting and
// completing a connection's authorization, disconnecting and the proactive mode. Each call
// takes the signed-in session's access token and makes exactly one exchange; nothing is kept,
// retried or logged between calls.
//
// Failures: `WebToolException` for a reply that does not decode ("invalid_response"), an
// error envelope (at any status) or a status outside 2xx ("http_error"); IllegalArgumentError
// "Required value was null." for a 2xx reply without `data` (but `complete` and `disconnect`);
// IllegalArgumentError "Failed requirement." for a refused authorization address. Transport
// failures, the simulated-offline refusal and cancellation pass unchanged.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/http_client.hpp"
#include "shared/connectors/connector_requests.hpp"
#include "shared/model/dto/connection_records.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::connectors {

// The host of the connector platform's hosted authorization pages, unless the settings name
// another: `connect` accepts an authorization address only on this host.
inline constexpr const char* kDefaultConnectHost = "connect.vorla.app";
// Appended to the backend's address to reach the function.
inline constexpr const char* kConnectorsFunctionPath = "/functions/v1/connectors";

class IConnectorsService {
 public:
  virtual ~IConnectorsService() = default;
  // All block until their one exchange is over.
  virtual model::dto::ConnectorCapabilities capabilities(const std::string& token) = 0;
  // Empty texts stand for no query, no category and the first page; all three are sent.
  virtual model::dto::ConnectorCatalogPage catalog(const std::string& token, const std::string& query,
                                                   const std::string& category, const std::string& cursor) = 0;
  virtual void complete(const std::string& token, const std::string& connectionId, const std::string& sessionUri) = 0;
  virtual model::dto::ConnectionAuthorization connect(const std::string& token, const std::string& connectorId) = 0;
  virtual model::dto::ConnectorConnections connections(const std::string& token) = 0;
  virtual model::dto::Connector detail(const std::string& token, const std::string& connectorId) = 0;
  virtual void disconnect(const std::string& token, const std::string& connectionId) = 0;
  virtual model::dto::ConnectorsSnapshot list(const std::string& token) = 0;
  // The proactive state the backend reports, as it wrote it.
  virtual std::string setProactive(const std::string& token, const std::string& connectionId, bool enabled) = 0;
};

class ConnectorsService final : public IConnectorsService {
 public:
  using CatalogRequest = connectors::CatalogRequest;
  using ConnectorRequest = connectors::ConnectorRequest;
  using ProactiveRequest = connectors::ProactiveRequest;
  using ProactiveResponse = connectors::ProactiveResponse;

  // `httpClient` is resolved on the first exchange and then kept; `endpoint` is the backend's
  // address followed by kConnectorsFunctionPath; `app` gives the version, build and platform
  // headers. The service sets no time-out of its own: the shared client's apply.
  ConnectorsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient, std::string endpoint,
                    services::WebToolAppInfoSource app, std::string connectHost = kDefaultConnectHost);

  model::dto::ConnectorCapabilities capabilities(const std::string& token) override;
  model::dto::ConnectorCatalogPage catalog(const std::string& token, const std::string& query,
                                           const std::string& category, const std::string& cursor) override;
  void complete(const std::string& token, const std::string& connectionId, const std::string& sessionUri) override;
  model::dto::ConnectionAuthorization connect(const std::string& token, const std::string& connectorId) override;
  model::dto::ConnectorConnections connections(const std::string& token) override;
  model::dto::Connector detail(const std::string& token, const std::string& connectorId) override;
  void disconnect(const std::string& token, const std::string& connectionId) override;
  model::dto::ConnectorsSnapshot list(const std::string& token) override;
  std::string setProactive(const std::string& token, const std::string& connectionId, bool enabled) override;

  // Whether `authorization` may be handed on for a connect of `connectorId` to a connect page
  // on `connectHost`. Throws the URL parser's failure for an address that does not parse.
  static bool isAcceptedAuthorization(const model::dto::ConnectionAuthorization& authorization,
                                      const std::string& connectorId, const std::string& connectHost);

 private:
  template <class Response, class Request>
  std::optional<Response> exchange(const Request& request, const std::string& token);
  template <class Response, class Request>
  Response required(const Request& request, const std::string& token);

  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::string endpoint_;
  services::WebToolAppInfoSource app_;
  std::string connectHost_;
};

}  // namespace vorla::connectors
