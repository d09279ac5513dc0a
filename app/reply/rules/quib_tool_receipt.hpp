#pragma once
// What a reply shows of its finished work: the reply split into segments (the receipts of the
// finished tool calls and thoughts of each, then the block shown in full) and each receipt as
// its chip and details show it (titles, compact title, steps, member ids, group). A mapping over
// the shared reply layout, which groups, merges and skips. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/mascot/chat_quib_activity.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/presentation/quib_reply_layout.hpp"

namespace vorla::app::reply {

using model::ContentBlock;
using model::LoadedConnectorPresentation;
using model::QuibAction;
using model::ToolSourcePresentation;

struct QuibToolReceipt {
  struct Step {
    std::string id;
    std::string title;
    std::optional<std::string> body;
    bool failed = false;

    bool operator==(const Step&) const = default;
  };

  std::string id;
  std::string title;
  QuibAction action = QuibAction::CONNECTION;
  std::optional<std::string> compactTitle;
  bool failed = false;
  std::vector<LoadedConnectorPresentation> connectors;
  std::vector<ToolSourcePresentation> sources;
  std::vector<Step> steps;
  std::vector<std::string> memberIDs;
  std::optional<std::string> group;

  // id, title, "true"/"false", the member ids, the source urls and every connector's tool ids,
  // run together without separators.
  std::string contentKey() const;
  // A connector, a source or a step with a body.
  bool hasDetails() const;

  bool operator==(const QuibToolReceipt&) const = default;
};

// One segment of a reply: the receipts of its finished work and the block that closes it (a
// text block or a tool with a rich card), absent for an open last segment.
struct QuibSegment {
  std::int32_t id = 0;
  std::vector<QuibToolReceipt> receipts;
  std::optional<ContentBlock> content;

  bool operator==(const QuibSegment&) const = default;
};

// "Searched 1 source", "Searched N sources", "Web search" (n = 0); "Read 1 source", "Read N
// sources", "Read sources".
std::string searchTitle(std::size_t sources);
std::string readingTitle(std::size_t sources);
// The names joined by the locale's list formatter ("Mail and Calendar"); "Connected apps" for
// none. `locale` is an ICU locale name, "" for the default one.
std::string connectorsTitle(const std::vector<LoadedConnectorPresentation>& connectors, const std::string& locale = "");
// The incoming connectors merged into `current` by id: a known one takes the incoming id, name,
// icon and logo and gains the tools it lacked (by tool id); a new one is appended.
std::vector<LoadedConnectorPresentation> mergeConnectors(std::vector<LoadedConnectorPresentation> current,
                                                         const std::vector<LoadedConnectorPresentation>& incoming);
// Whole seconds taken upward, at least 1, and "s"; "Thought" without a duration.
std::string thoughtCompactTitle(std::optional<std::int64_t> durationMs);

// The receipt as shown, from the shared layout's receipt.
QuibToolReceipt shownReceipt(const model::QuibReceipt& receipt, const std::string& locale = "");

// The activity in the shared model's terms (the live thought it skips is its message and id).
std::optional<model::QuibActivity> layoutActivity(const std::optional<ChatQuibActivity>& activity);

// Never empty: one segment with id 0 and nothing in it for no blocks.
std::vector<QuibSegment> segments(const std::vector<ContentBlock>& blocks, std::string_view messageID,
                                  const std::optional<ChatQuibActivity>& activity, const std::string& locale = "");

// The sources of a favicon stack, keeping the first of each host: the host lower-cased with
// every "www." removed; an address that does not parse or has no host is left out.
std::vector<ToolSourcePresentation> uniqueSources(const std::vector<ToolSourcePresentation>& sources);
// "ic_" and the icon name with each "-" turned "_".
std::string connectorIconImage(std::string_view iconName);

}  // namespace vorla::app::reply
