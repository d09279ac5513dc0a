#pragma once
// What the details sheet of one receipt shows: its title and summary line, whether it has a
// header, the web sources it lists (http and https only) with their lines and spoken label, how
// many rows the source card shows, the display form of a step's output and the sheet's height.
// Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reply/rules/quib_tool_receipt.hpp"

namespace vorla::app::reply {

// The sheet's fixed width and the most it grows to, in points.
inline constexpr double kReceiptDetailsWidth = 520;
inline constexpr double kReceiptDetailsMaxHeight = 620;
// Source rows shown before "Show N more", when there are more than one more.
inline constexpr std::size_t kSourceRowsShown = 6;
// The longest step output shown, in UTF-16 units, before it is cut and "…" follows.
inline constexpr std::size_t kToolOutputMaxUnits = 4000;
// The deepest JSON a step output is unfolded from; deeper text is shown as it came.
inline constexpr std::size_t kToolOutputMaxDepth = 256;

// "Weather", "Web search", "Sources", "Connected apps", "Reasoning" by the action, else the title.
std::string detailsTitle(const QuibToolReceipt& receipt);
// "Didn’t complete", "1 of 3 steps didn’t complete", "4 actions available", "Across 3 moments in
// this reply", "2 steps", or none.
std::optional<std::string> detailsSummary(const QuibToolReceipt& receipt);
// The title differs from the details title, or there is a summary.
bool showsDetailsHeader(const QuibToolReceipt& receipt);

// One listed web source.
struct WebSourceRow {
  std::string url;
  // The title, else the address's host as written (percent-encoded), else the url.
  std::string primary;
  // The host with every "www." removed; none without a host.
  std::optional<std::string> secondary;
  // The title, else the whole url.
  std::string accessibilityLabel;

  bool operator==(const WebSourceRow&) const = default;
};

// The sources whose url is an address with the scheme "http" or "https" (exactly), in order.
std::vector<WebSourceRow> webSources(const std::vector<ToolSourcePresentation>& sources);
// How many of `count` rows the card shows: all while `showsAll` or under 7, else 6.
std::size_t shownSourceRows(std::size_t count, bool showsAll);

// JSON (an object or an array) pretty-printed, "/" unescaped; any other text unchanged; then,
// beyond 4,000 UTF-16 units, the first 4,000 (never half a pair), a line break and "…".
std::string prettyToolOutput(std::string_view text);

// The measured height capped at 620; none before the first measurement.
std::optional<double> fittedSheetHeight(std::optional<double> measured);

}  // namespace vorla::app::reply
