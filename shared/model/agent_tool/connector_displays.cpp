/*
 * Indexes the connectors by prefixed id, then walks every block of every message and replaces just
 * those tool uses that have a matching entry. The index points into the caller's metadata, so it
 * must not outlive the call.
 */
#include "shared/model/agent_tool/connector_displays.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace vorla::model {

namespace {

constexpr std::string_view kConnectorPrefix = "connector:";

using ConnectorsById = std::unordered_map<std::string, const dto::Connector*>;

// The block with its connector entries renamed, or absent when no entry has a connector.
std::optional<ContentBlock> rewritten(const ContentBlock& block, const ConnectorsById& connectors) {
  const auto* tool = std::get_if<content_block::ToolUse>(&block);
  if (tool == nullptr || !tool->presentation || !tool->presentation->connectors) return std::nullopt;
  const auto& entries = *tool->presentation->connectors;
  const bool matches = std::any_of(entries.begin(), entries.end(), [&](const LoadedConnectorPresentation& entry) {
    return connectors.contains(entry.id);
  });
  // Absent tells the caller to leave the block alone, which also spares copying it.
  if (!matches) return std::nullopt;

  std::vector<LoadedConnectorPresentation> renamed;
  renamed.reserve(entries.size());
  for (const auto& entry : entries) {
    auto found = connectors.find(entry.id);
    if (found == connectors.end()) {
      // Unmatched entries are carried over too, so the list keeps its length and order.
      renamed.push_back(entry);
      continue;
    }
    const dto::Connector& connector = *found->second;
    // A connector without a logo leaves the stored one: name "B" and no logo over stored "A" with
    // logo L gives "B" with L.
    renamed.push_back(LoadedConnectorPresentation{entry.id, connector.name, entry.iconName,
                                                  connector.logoUrl ? connector.logoUrl : entry.logoUrl, entry.tools});
  }
  content_block::ToolUse copy = *tool;
  copy.presentation->connectors = std::move(renamed);
  return ContentBlock(std::move(copy));
}

}  // namespace

std::vector<ChatMessage> withConnectorDisplays(std::vector<ChatMessage> messages,
                                               const std::vector<dto::Connector>& metadata) {
  if (metadata.empty()) return messages;
  ConnectorsById connectors;
  for (const auto& connector : metadata) {
    // Plain insertion would keep the first of two connectors sharing an id.
    connectors.insert_or_assign(std::string(kConnectorPrefix) + connector.id, &connector);
  }
  for (auto& message : messages) {
    for (auto& block : message.contentBlocks) {
      if (auto changed = rewritten(block, connectors)) block = std::move(*changed);
    }
  }
  return messages;
}

}  // namespace vorla::model
