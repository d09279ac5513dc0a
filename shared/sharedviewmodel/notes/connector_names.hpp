#pragma once
// The display names of connectors, for telling which connector a note came from: the table
// made from the connectors state, the name for a note's sources, and the stream of tables the
// container hands to the notes view model.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/connectors/connectors_state.hpp"
#include "shared/note/note_payload.hpp"

namespace vorla::sharedviewmodel {

// Connector key (its toolkit, else its id) to display name.
using ConnectorNameTable = std::map<std::string, std::string>;

// The capabilities' names with the catalogue page's connectors laid over them, then the
// state's connectors: a later entry replaces an earlier one of the same key.
ConnectorNameTable connectorNamesState(const connectors::ConnectorsState& state);

// The name of the toolkit of the first source that is a connector record; none when there is
// no such source, it has no toolkit, or the table does not know it.
std::optional<std::string> connectorSourceName(const std::vector<note::NoteSource>& sources,
                                               const ConnectorNameTable& names);

// The tables of names, one per connectors state.
struct ConnectorNames {
  platform::Flow<ConnectorNameTable> names;
};

}  // namespace vorla::sharedviewmodel
