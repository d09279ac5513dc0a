#pragma once
// What the connectors client sends to the backend's "connectors" function, and the one answer
// record of its own. Every request names its operation in "action". The request records
// carry connector, connection and session ids and search texts, so their text forms show no
// member value.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::connectors {

// The body of "catalog": all four members are always written, empty texts included.
struct CatalogRequest {
  std::string action = "catalog";
  std::string query;
  std::string category;
  std::string cursor;

  std::string toText() const { return "ConnectorCatalogRequest(REDACTED)"; }
  bool operator==(const CatalogRequest&) const = default;
};

// The body of every other operation but "set_proactive": a member without a text is left out,
// never written as null.
struct ConnectorRequest {
  std::string action;
  std::optional<std::string> connectorId;
  std::optional<std::string> connectionId;
  std::optional<std::string> sessionUri;

  std::string toText() const { return "ConnectorRequest(REDACTED)"; }
  bool operator==(const ConnectorRequest&) const = default;
};

// The body of "set_proactive": `enabled` false is written too.
struct ProactiveRequest {
  std::string action = "set_proactive";
  std::string connectionId;
  bool enabled = false;

  std::string toText() const { return "ConnectorProactiveRequest(REDACTED)"; }
  bool operator==(const ProactiveRequest&) const = default;
};

// The `data` of the answer to "set_proactive": any text, but never missing or null.
struct ProactiveResponse {
  std::string proactive;

  bool operator==(const ProactiveResponse&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProactiveResponse, (), (proactive))

// The `data` of "complete" and "disconnect": a JSON object whose members nobody reads.
struct ConnectorAcknowledgement {
  bool operator==(const ConnectorAcknowledgement&) const = default;
};

inline auto jsonSchema(std::type_identity<CatalogRequest>) {
  using namespace model::codec;
  return recordSchema<CatalogRequest>(
      "connectors.CatalogRequest",  //
      requiredField("action", &CatalogRequest::action), requiredField("query", &CatalogRequest::query),
      requiredField("category", &CatalogRequest::category), requiredField("cursor", &CatalogRequest::cursor));
}

inline auto jsonSchema(std::type_identity<ConnectorRequest>) {
  using namespace model::codec;
  return recordSchema<ConnectorRequest>(
      "connectors.ConnectorRequest",  //
      requiredField("action", &ConnectorRequest::action),
      whenSetField("connectorId", &ConnectorRequest::connectorId),
      whenSetField("connectionId", &ConnectorRequest::connectionId),
      whenSetField("sessionUri", &ConnectorRequest::sessionUri));
}

inline auto jsonSchema(std::type_identity<ProactiveRequest>) {
  using namespace model::codec;
  return recordSchema<ProactiveRequest>(
      "connectors.ProactiveRequest",  //
      requiredField("action", &ProactiveRequest::action),
      requiredField("connectionId", &ProactiveRequest::connectionId),
      requiredField("enabled", &ProactiveRequest::enabled));
}

inline auto jsonSchema(std::type_identity<ProactiveResponse>) {
  using namespace model::codec;
  return recordSchema<ProactiveResponse>("connectors.ProactiveResponse",  //
                                         requiredField("proactive", &ProactiveResponse::proactive));
}

}  // namespace vorla::connectors

namespace vorla::model::codec {

// Any JSON object reads as an acknowledgement; anything else (a number, a text) fails.
template <>
struct ValueCodec<connectors::ConnectorAcknowledgement> {
  static Json encode(const connectors::ConnectorAcknowledgement&, const JsonConfig&) { return Json::object(); }
  static connectors::ConnectorAcknowledgement decode(const Json& json, const JsonConfig&) {
    if (!json.is_object()) detail::throwUnexpectedType("an object", json);
    return {};
  }
};

}  // namespace vorla::model::codec
