/*
 * Turns each connector operation into one request record, whose `action` text names the operation,
 * and sends it through `postWebTool`. The public members build the record and hand it to
 * `required` when the reply must carry data, or to `exchange` when it need not. Both rely on
 * `http` for the shared client, the one field that changes after construction, guarded by
 * `httpMutex_`. `connect` also checks the reply before handing it on.
 */
#include "shared/connectors/connectors_service.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "platform/core/errors.hpp"

namespace vorla::connectors {

using model::dto::ConnectionAuthorization;
using model::dto::Connector;
using model::dto::ConnectorCapabilities;
using model::dto::ConnectorCatalogPage;
using model::dto::ConnectorConnections;
using model::dto::ConnectorsSnapshot;

ConnectorsService::ConnectorsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                     std::string endpoint, services::WebToolAppInfoSource app,
                                     std::string connectHost)
    : httpFactory_(std::move(httpClient)),
      endpoint_(std::move(endpoint)),
      app_(std::move(app)),
      connectHost_(std::move(connectHost)) {}

// The lock is held while the factory runs, so simultaneous first calls build a single client. If
// the factory throws, `http_` stays null and the next call tries again. Callers get their own
// shared pointer, so the exchange itself runs outside the lock.
std::shared_ptr<platform::HttpClient> ConnectorsService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

template <class Response, class Request>
std::optional<Response> ConnectorsService::exchange(const Request& request, const std::string& token) {
  auto client = http();
  // `app_` is called again for each exchange, so the app details are not kept from an earlier one.
  return services::postWebTool<Response>(*client, endpoint_, request, token, std::nullopt, app_());
}

// Callers name `Response`, while `Request` is deduced from the record. Failures thrown by
// `exchange` pass through; only an empty result becomes an error here.
template <class Response, class Request>
Response ConnectorsService::required(const Request& request, const std::string& token) {
  auto data = exchange<Response>(request, token);
  if (!data) throw platform::IllegalArgumentError("Required value was null.");
  return std::move(*data);
}

ConnectorCapabilities ConnectorsService::capabilities(const std::string& token) {
  return required<ConnectorCapabilities>(ConnectorRequest{.action = "discovery_capabilities"}, token);
}

ConnectorCatalogPage ConnectorsService::catalog(const std::string& token, const std::string& query,
                                                const std::string& category, const std::string& cursor) {
  return required<ConnectorCatalogPage>(
      CatalogRequest{.action = "catalog", .query = query, .category = category, .cursor = cursor}, token);
}

// The acknowledgement is dropped, and `exchange` is used instead of `required` because a
// successful reply may come without data. Failures still throw, so a normal return means the
// backend accepted the call.
void ConnectorsService::complete(const std::string& token, const std::string& connectionId,
                                 const std::string& sessionUri) {
  exchange<ConnectorAcknowledgement>(
      ConnectorRequest{.action = "complete", .connectionId = connectionId, .sessionUri = sessionUri}, token);
}

ConnectionAuthorization ConnectorsService::connect(const std::string& token, const std::string& connectorId) {
  auto authorization =
      required<ConnectionAuthorization>(ConnectorRequest{.action = "connect", .connectorId = connectorId}, token);
  // The check stands before the return, so a caller never receives a refused address. An address
  // that does not parse leaves as the parser's own exception, not as this one.
  if (!isAcceptedAuthorization(authorization, connectorId, connectHost_)) throw platform::IllegalArgumentError();
  return authorization;
}

ConnectorConnections ConnectorsService::connections(const std::string& token) {
  return required<ConnectorConnections>(ConnectorRequest{.action = "connection_capabilities"}, token);
}

Connector ConnectorsService::detail(const std::string& token, const std::string& connectorId) {
  return required<Connector>(ConnectorRequest{.action = "detail", .connectorId = connectorId}, token);
}

void ConnectorsService::disconnect(const std::string& token, const std::string& connectionId) {
  exchange<ConnectorAcknowledgement>(ConnectorRequest{.action = "disconnect", .connectionId = connectionId}, token);
}

ConnectorsSnapshot ConnectorsService::list(const std::string& token) {
  return required<ConnectorsSnapshot>(ConnectorRequest{.action = "list"}, token);
}

std::string ConnectorsService::setProactive(const std::string& token, const std::string& connectionId,
                                            bool enabled) {
  return required<ProactiveResponse>(
             ProactiveRequest{.action = "set_proactive", .connectionId = connectionId, .enabled = enabled}, token)
      .proactive;
}

// The host must match as a whole: with `connectHost` "connect.vorla.app", a subdomain of it is
// refused, and so is the right host under plain http. The parsed view points into
// `authorization.url` and is used only while that text is alive.
bool ConnectorsService::isAcceptedAuthorization(const ConnectionAuthorization& authorization,
                                                const std::string& connectorId, const std::string& connectHost) {
  // Without an address there is no page to open, so the connection id must prove the match: for
  // connector "mail" only "noauth_mail" is accepted.
  if (!authorization.url) return authorization.connectionId == "noauth_" + connectorId;
  // Throws boost::system::system_error for an address that does not parse.
  boost::urls::url_view url = boost::urls::parse_uri(*authorization.url).value();
  // An empty user part ("https://@host") is user information too: the page would be reached
  // under an address the platform never hands out.
  return url.scheme_id() == boost::urls::scheme::https &&
         url.host() == connectHost && !url.has_userinfo() && !url.has_password();
}

}  // namespace vorla::connectors
