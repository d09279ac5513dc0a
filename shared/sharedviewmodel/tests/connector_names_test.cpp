/*
 * Checks how connector display names are gathered into one table, and how a note's sources lead to
 * a single name through it. The first test merges three lists of a connectors state into a table
 * keyed by toolkit, or by id where there is no toolkit. The second takes a toolkit from the
 * sources, in their order, and looks it up in such a table. Both compare whole results, so a
 * surplus or absent entry fails as well as a wrong name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/notes/connector_names.hpp"

namespace vorla::sharedviewmodel::connector_names_test {
namespace {

using model::dto::Connector;
using model::dto::ConnectorCapability;
using note::NoteSource;
using note::NoteSourceKind;

// Fields that are not named here keep their defaults, so a case differs just in id, name and
// toolkit.
Connector connector(std::string id, std::string name, std::optional<std::string> toolkit) {
  return Connector{.id = std::move(id), .name = std::move(name), .toolkit = std::move(toolkit)};
}

ConnectorCapability capability(std::string id, std::string name, std::optional<std::string> toolkit) {
  return ConnectorCapability{.id = std::move(id), .name = std::move(name), .toolkit = std::move(toolkit)};
}

// A name from state.connectors replaces one stored under the same key from either other list. For
// googlecalendar, "Calendar (catalogue)" gives way to "Google Calendar" and a single row is left.
TEST(ConnectorNamesState, ConnectorsWinOverCapabilitiesAndTheStatesOverTheCatalogues) {
  struct Case {
    const char* name;
    std::vector<ConnectorCapability> capabilities;
    std::vector<Connector> catalog;
    std::vector<Connector> connectors;
    ConnectorNameTable table;
  };
  const Case cases[] = {
      {"empty state", {}, {}, {}, {}},
      {"a capability and a connector of one key",
       {capability("cap-1", "Mail (capability)", "gmail")},
       {},
       {connector("c-1", "Gmail", "gmail")},
       {{"gmail", "Gmail"}}},
      {"one key in the catalogue and the state",
       {},
       {connector("c-1", "Calendar (catalogue)", "googlecalendar")},
       {connector("c-2", "Google Calendar", "googlecalendar")},
       {{"googlecalendar", "Google Calendar"}}},
      {"a connector without a toolkit is keyed by its id",
       {capability("cap-1", "Notes", std::nullopt)},
       {connector("c-9", "Drive", std::nullopt)},
       {},
       {{"c-9", "Drive"}, {"cap-1", "Notes"}}},
      {"a later entry of a list replaces an earlier one",
       {capability("a", "First", "slack"), capability("b", "Second", "slack")},
       {},
       {},
       {{"slack", "Second"}}},
  };
  for (const auto& c : cases) {
    connectors::ConnectorsState state;
    state.capabilities = c.capabilities;
    state.catalog.connectors = c.catalog;
    state.connectors = c.connectors;
    EXPECT_EQ(connectorNamesState(state), c.table) << c.name;
  }
}

// The search ends at the first connector record, whether or not that record yields a name. With
// slack before gmail the result is empty, although gmail is in the table.
TEST(ConnectorSourceName, OnlyTheFirstConnectorRecordSourceCounts) {
  const ConnectorNameTable names{{"gmail", "Gmail"}, {"googlecalendar", "Google Calendar"}};
  const NoteSource message{.conversationId = "c1", .messageIds = {"m1"}};
  auto record = [](std::optional<std::string> toolkit) {
    return NoteSource{.type = NoteSourceKind::CONNECTOR_RECORD, .toolkit = std::move(toolkit), .id = "r"};
  };
  // A source without a type names a toolkit, but is passed over.
  const NoteSource untyped{.toolkit = "gmail"};
  struct Case {
    const char* name;
    std::vector<NoteSource> sources;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no sources", {}, std::nullopt},
      {"only the second is a connector record", {message, record("googlecalendar")}, "Google Calendar"},
      {"an untyped source first", {untyped, record("googlecalendar")}, "Google Calendar"},
      {"the first has no toolkit", {record(std::nullopt), record("gmail")}, std::nullopt},
      {"an unknown toolkit", {record("slack"), record("gmail")}, std::nullopt},
      {"no connector record", {message, untyped}, std::nullopt},
  };
  // The case name is printed on a mismatch, since the loop shares one line for all cases.
  for (const auto& c : cases) EXPECT_EQ(connectorSourceName(c.sources, names), c.expected) << c.name;
}

}  // namespace
}  // namespace vorla::sharedviewmodel::connector_names_test
