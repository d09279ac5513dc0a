/*
 * Turns one receipt into the strings and numbers its details sheet shows. detailsTitle and
 * detailsSummary read the receipt alone, and showsDetailsHeader is built from both, so changing
 * either text can also show or hide the header. webSources drops addresses it can't list, while
 * prettyToolOutput falls back to the text it was given. Nothing is kept between calls.
 */
#include "app/reply/rules/receipt_details.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

#include "platform/json/strict_parse.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app::reply {

namespace {

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string withoutWww(std::string host) {
  for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.", at)) host.erase(at, 4);
  return host;
}

}  // namespace

std::string detailsTitle(const QuibToolReceipt& receipt) {
  switch (receipt.action) {
    case QuibAction::WEATHER:
      return "Weather";
    case QuibAction::SEARCH:
      return "Web search";
    case QuibAction::READING:
      return "Sources";
    case QuibAction::CONNECTION:
      return "Connected apps";
    case QuibAction::THINKING:
      return "Reasoning";
    default:
      return receipt.title;
  }
}

// Failures come first, whatever the action. Without them a connection counts the tools of its
// connectors and ignores its steps, while the other actions stay silent below two steps.
std::optional<std::string> detailsSummary(const QuibToolReceipt& receipt) {
  const std::size_t steps = receipt.steps.size();
  const auto failed = static_cast<std::size_t>(
      std::count_if(receipt.steps.begin(), receipt.steps.end(), [](const auto& step) { return step.failed; }));
  if (failed > 0) {
    // At least one step has failed here, so an empty step list can't pass as a complete failure.
    if (failed == steps) return "Didn\u2019t complete";
    return std::to_string(failed) + " of " + std::to_string(steps) + " steps didn\u2019t complete";
  }
  if (receipt.action == QuibAction::CONNECTION) {
    std::size_t tools = 0;
    for (const auto& connector : receipt.connectors) tools += connector.tools.size();
    if (tools == 0) return std::nullopt;
    return counted(tools, "action", "actions") + " available";
  }
  if (steps < 2) return std::nullopt;
  if (receipt.action == QuibAction::THINKING) return "Across " + std::to_string(steps) + " moments in this reply";
  return std::to_string(steps) + " steps";
}

bool showsDetailsHeader(const QuibToolReceipt& receipt) {
  return receipt.title != detailsTitle(receipt) || detailsSummary(receipt).has_value();
}

std::vector<WebSourceRow> webSources(const std::vector<ToolSourcePresentation>& sources) {
  std::vector<WebSourceRow> rows;
  for (const auto& source : sources) {
    auto parsed = boost::urls::parse_uri(source.url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) continue;
    std::optional<std::string> host;
    if (parsed->has_authority() && !parsed->encoded_host().empty()) host = std::string(parsed->encoded_host());
    WebSourceRow row;
    row.url = source.url;
    row.primary = !source.title.empty() ? source.title : host ? *host : source.url;
    if (host) row.secondary = withoutWww(*host);
    row.accessibilityLabel = source.title.empty() ? source.url : source.title;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::size_t shownSourceRows(std::size_t count, bool showsAll) {
  return showsAll || count <= kSourceRowsShown ? count : kSourceRowsShown;
}

std::string prettyToolOutput(std::string_view text) {
  std::string shown(text);
  if (platform::isValidUtf8(text)) {
    try {
      // A bare number or string parses too, but only objects and arrays are reformatted. A parse
      // error leaves `shown` as the untouched copy made above.
      const auto value = platform::parseStrict(text, {.maxDepth = kToolOutputMaxDepth});
      if (value.is_object() || value.is_array()) shown = value.dump(2);
    } catch (const std::exception&) {
      // Not JSON (or too deep): shown as it came.
    }
  }
  // Measured after indenting, so compact JSON below the limit can still be cut once it is
  // unfolded.
  if (platform::utf16Length(shown) > kToolOutputMaxUnits) {
    shown = platform::truncateToUtf16Units(shown, kToolOutputMaxUnits) + "\n\u2026";
  }
  return shown;
}

std::optional<double> fittedSheetHeight(std::optional<double> measured) {
  if (!measured) return std::nullopt;
  return std::min(*measured, kReceiptDetailsMaxHeight);
}

}  // namespace vorla::app::reply
