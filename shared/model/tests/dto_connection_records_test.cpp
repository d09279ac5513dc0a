/*
 * Covers decoding, encoding and text output of the account, authorization and capability records.
 * Lists are read leniently: a bad element is dropped and a value that is not an array reads as
 * empty. A record decoded on its own fails with JsonError when a required key is unusable. Two
 * readers differ only in whether they write fields that hold their default value.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/connection_records.hpp"

namespace vorla::model::dto::dto_connection_records_test {
namespace {

using codec::Json;
using codec::JsonConfig;
using codec::RecordJson;

const RecordJson webTools(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
const RecordJson withDefaults(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = true});

// Leaves out the optional proactive key, so tests can also use it to see what absence means.
Json accountJson(const std::string& id) {
  return Json{{"id", id}, {"connectorId", "gmail"}, {"label", "me@example.com"}, {"status", "ACTIVE"}};
}

TEST(DtoConnection, ProactiveOn) {
  struct Case {
    std::optional<std::string> proactive;
    bool on;
  };
  // The match is exact and case-sensitive: "on" and "pending" count as on, while "ON", the empty
  // string and an absent value do not.
  for (const auto& c : {Case{"on", true}, Case{"pending", true}, Case{"off", false}, Case{"ON", false},
                        Case{"", false}, Case{std::nullopt, false}}) {
    EXPECT_EQ((ConnectedAccount{.id = "a", .proactive = c.proactive}.proactiveOn()), c.on)
        << c.proactive.value_or("null");
  }
  EXPECT_FALSE(webTools.decodeFromJson<ConnectedAccount>(accountJson("a")).proactiveOn());
}

TEST(DtoConnection, SnapshotDropsOnlyTheBadAccount) {
  Json noStatus = accountJson("bad");
  // Without status this element cannot be decoded. It sits between two good ones, so the result
  // also shows that reading goes on after a failure and keeps the order.
  noStatus.erase("status");
  Json snapshot = {
      {"connectors", Json::array({{{"id", "gmail"}, {"name", "Gmail"}, {"description", "d"}, {"permissions", "p"}}})},
      {"connections", Json::array({accountJson("a"), noStatus, accountJson("b")})}};
  auto decoded = webTools.decodeFromJson<ConnectorsSnapshot>(snapshot);
  ASSERT_EQ(decoded.connections.size(), 2u);
  EXPECT_EQ(decoded.connections[0].id, "a");
  EXPECT_EQ(decoded.connections[1].id, "b");
  ASSERT_EQ(decoded.connectors.size(), 1u);
  EXPECT_EQ(decoded.connectors[0].id, "gmail");

  // Null and an object both stand where an array is expected, and neither makes the snapshot fail.
  for (const Json& value : {Json(nullptr), Json::object()}) {
    EXPECT_TRUE(webTools.decodeFromJson<ConnectorsSnapshot>(Json{{"connections", value}}).connections.empty());
  }
  // Leniency stops at the outermost value: a top-level array or text that is not JSON still
  // throws.
  EXPECT_THROW(webTools.decodeFromString<ConnectorsSnapshot>("[]"), platform::JsonError);
  EXPECT_THROW(webTools.decodeFromString<ConnectorsSnapshot>("not json"), platform::JsonError);
}

TEST(DtoConnection, Authorization) {
  auto onlyId = webTools.decodeFromString<ConnectionAuthorization>(R"({"connectionId":"c1"})");
  EXPECT_EQ(onlyId, (ConnectionAuthorization{"c1", std::nullopt}));
  // A missing, null or wrongly typed connectionId is an error, whereas the missing url above
  // simply reads as nullopt.
  for (const char* text : {R"({"url":"https://auth"})", R"({"connectionId":null})", R"({"connectionId":{}})"}) {
    EXPECT_THROW(webTools.decodeFromString<ConnectionAuthorization>(text), platform::JsonError) << text;
  }
  EXPECT_EQ(webTools.encodeToString(ConnectionAuthorization{"c1", "https://auth"}),
            R"({"connectionId":"c1","url":"https://auth"})");
}

TEST(DtoConnection, RedactedTextForms) {
  ConnectedAccount account{"acc-1", "gmail", "me@example.com", "ACTIVE", "on"};
  ConnectionAuthorization authorization{"conn-1", "https://auth.example/grant"};
  EXPECT_EQ(platform::toText(account), "ConnectedAccount(REDACTED)");
  EXPECT_EQ(platform::toText(authorization), "ConnectionAuthorization(REDACTED)");
  // Printing the snapshot goes through the text form of each account, so the redaction must hold
  // for nested values too.
  ConnectorsSnapshot snapshot{{}, {account, account}};
  EXPECT_EQ(platform::toText(snapshot),
            "ConnectorsSnapshot(connectors=[], connections=[ConnectedAccount(REDACTED), ConnectedAccount(REDACTED)])");
}

TEST(DtoConnection, CapabilitiesAndConnections) {
  ConnectorCapability capability{"c", "Send", "Sends mail", std::nullopt};
  EXPECT_EQ(webTools.encodeToString(capability), R"({"id":"c","name":"Send","description":"Sends mail"})");
  // The same absent toolkit is left out by webTools and written as an explicit null here.
  EXPECT_EQ(withDefaults.encodeToString(capability),
            R"({"id":"c","name":"Send","description":"Sends mail","toolkit":null})");
  capability.toolkit = "gmail";
  EXPECT_EQ(webTools.encodeToString(capability),
            R"({"id":"c","name":"Send","description":"Sends mail","toolkit":"gmail"})");
  EXPECT_EQ(platform::toText(ConnectorCapabilities{{capability}}),
            "ConnectorCapabilities(capabilities=[ConnectorCapability(id=c, name=Send, description=Sends mail, "
            "toolkit=gmail)])");

  // Of the three elements only the first survives: its unknown "extra" key is skipped, the second
  // lacks required keys and 7 is not an object.
  auto connections = webTools.decodeFromString<ConnectorConnections>(
      R"({"connections":[{"connectionId":"1","connectorId":"gmail","name":"Gmail","label":"work",)"
      R"("description":"d","extra":true},{"connectionId":"2"},7]})");
  ASSERT_EQ(connections.connections.size(), 1u);
  EXPECT_EQ(platform::toText(connections),
            "ConnectorConnections(connections=[ConnectorConnection(connectionId=1, connectorId=gmail, name=Gmail, "
            "label=work, description=d, toolkit=null)])");
  // An empty list equals the default, so the key itself disappears from the output.
  EXPECT_EQ(webTools.encodeToString(ConnectorConnections{}), "{}");
  EXPECT_EQ(webTools.decodeFromString<ConnectorCapabilities>(R"({"capabilities":"none"})"), ConnectorCapabilities{});
}

}  // namespace
}  // namespace vorla::model::dto::dto_connection_records_test
