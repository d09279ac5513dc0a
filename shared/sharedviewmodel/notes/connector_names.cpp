/*
 * Builds the table of connector names by laying three lists over one another, then looks up the
 * name for a note's sources in it.
 */
#include "shared/sharedviewmodel/notes/connector_names.hpp"

#include <algorithm>

namespace vorla::sharedviewmodel {

namespace {

template <class Entry>
void addNames(ConnectorNameTable& table, const std::vector<Entry>& entries) {
  // Overwriting makes the order of the addNames calls the precedence: a key named "Mail" by a
  // capability and "Work mail" by a state connector ends as "Work mail".
  for (const Entry& entry : entries) table.insert_or_assign(entry.toolkit.value_or(entry.id), entry.name);
}

}  // namespace

ConnectorNameTable connectorNamesState(const connectors::ConnectorsState& state) {
  ConnectorNameTable table;
  addNames(table, state.capabilities);
  addNames(table, state.catalog.connectors);
  addNames(table, state.connectors);
  return table;
}

std::optional<std::string> connectorSourceName(const std::vector<note::NoteSource>& sources,
                                               const ConnectorNameTable& names) {
  const auto source = std::find_if(sources.begin(), sources.end(), [](const note::NoteSource& s) {
    return s.type == note::NoteSourceKind::CONNECTOR_RECORD;
  });
  // Only the first connector record counts; when it has no toolkit, later records are not tried.
  if (source == sources.end() || !source->toolkit) return std::nullopt;
  const auto name = names.find(*source->toolkit);
  if (name == names.end()) return std::nullopt;
  return name->second;
}

}  // namespace vorla::sharedviewmodel
