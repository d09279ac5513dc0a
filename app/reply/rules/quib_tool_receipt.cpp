/*
 * Turns a reply's blocks into the segments and receipts that the views show. The shared layout
 * does the grouping; segments() passes it the activity in its own type and then words each receipt
 * it returns through shownReceipt, which picks the titles by place, group or first step. Titles
 * are English, while the joining of connector names follows the locale. Merging connectors,
 * thinning out sources and naming icons are separate helpers working on the same presentation
 * types. Nothing is kept between calls.
 */
#include "app/reply/rules/quib_tool_receipt.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_set>
#include <utility>

#include "app/mascot/quib_action.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::app::reply {

namespace {

// One source gives "Searched 1 source", two give "Searched 2 sources". The callers handle zero
// themselves with a title that has no number.
std::string countTitle(std::string_view verb, std::size_t n) {
  return std::string(verb) + " " + std::to_string(n) + (n == 1 ? " source" : " sources");
}

std::optional<std::string> groupText(const std::optional<model::QuibReceiptGroup>& group) {
  if (!group) return std::nullopt;
  switch (*group) {
    case model::QuibReceiptGroup::SEARCH:
      return "search";
    case model::QuibReceiptGroup::READING:
      return "reading";
    case model::QuibReceiptGroup::CONNECTORS:
      return "connectors";
    case model::QuibReceiptGroup::THINKING:
      return "thinking";
  }
  return std::nullopt;
}

// Joins names in the English manner when ICU cannot: two give "Mail and Calendar", three give
// "Mail, Calendar, and Notes".
std::string fallbackJoin(const std::vector<LoadedConnectorPresentation>& connectors) {
  std::string joined;
  for (std::size_t i = 0; i < connectors.size(); ++i) {
    if (i > 0) joined += i + 1 == connectors.size() ? (connectors.size() > 2 ? ", and " : " and ") : ", ";
    joined += connectors[i].name;
  }
  return joined;
}

}  // namespace

// Joins the parts that identify what the receipt shows, so a new step, source or tool changes the
// key. Step bodies are not part of it: a change in a body alone leaves the key as it was.
std::string QuibToolReceipt::contentKey() const {
  std::string key = id + title + (failed ? "true" : "false");
  for (const auto& member : memberIDs) key += member;
  for (const auto& source : sources) key += source.url;
  for (const auto& connector : connectors) {
    for (const auto& tool : connector.tools) key += tool.id;
  }
  return key;
}

bool QuibToolReceipt::hasDetails() const {
  // A step counts once its body holds a value, whatever that value is.
  return !connectors.empty() || !sources.empty() ||
         std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.body.has_value(); });
}

std::string searchTitle(std::size_t sources) { return sources == 0 ? "Web search" : countTitle("Searched", sources); }

std::string readingTitle(std::size_t sources) { return sources == 0 ? "Read sources" : countTitle("Read", sources); }

std::string connectorsTitle(const std::vector<LoadedConnectorPresentation>& connectors, const std::string& locale) {
  if (connectors.empty()) return "Connected apps";
  std::vector<icu::UnicodeString> names;
  names.reserve(connectors.size());
  for (const auto& connector : connectors) names.push_back(icu::UnicodeString::fromUTF8(connector.name));
  // ICU functions return at once when handed a status that already reports a failure, so it has to
  // start at zero.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  // The factory hands over ownership, and the unique_ptr frees the formatter on the early returns
  // as well.
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(where, status));
  if (U_FAILURE(status) || !formatter) return fallbackJoin(connectors);
  icu::UnicodeString joined;
  formatter->format(names.data(), static_cast<int32_t>(names.size()), joined, status);
  if (U_FAILURE(status)) return fallbackJoin(connectors);
  std::string text;
  joined.toUTF8String(text);
  return text;
}

// Takes the current list by value and edits that copy. Known connectors keep their position and
// new ones go to the end: Mail with "find", merged with Mail holding "find" and "read" and then
// Calendar, gives Mail with both tools followed by Calendar.
std::vector<LoadedConnectorPresentation> mergeConnectors(std::vector<LoadedConnectorPresentation> current,
                                                         const std::vector<LoadedConnectorPresentation>& incoming) {
  for (const auto& connector : incoming) {
    auto existing = std::find_if(current.begin(), current.end(),
                                 [&](const LoadedConnectorPresentation& c) { return c.id == connector.id; });
    if (existing == current.end()) {
      current.push_back(connector);
      continue;
    }
    std::vector<model::LoadedToolPresentation> tools;
    std::unordered_set<std::string> toolIds;
    // Both pointers must have the same type for the braced list to be deduced, hence as_const on
    // the non-const side. The existing tools come first, so on a shared id their entry is the one
    // kept.
    for (const std::vector<model::LoadedToolPresentation>* list : {&std::as_const(existing->tools), &connector.tools}) {
      for (const auto& tool : *list) {
        if (toolIds.insert(tool.id).second) tools.push_back(tool);
      }
    }
    *existing = LoadedConnectorPresentation{connector.id, connector.name, connector.iconName, connector.logoUrl,
                                            std::move(tools)};
  }
  return current;
}

std::string thoughtCompactTitle(std::optional<std::int64_t> durationMs) {
  if (!durationMs) return "Thought";
  const std::int64_t d = *durationMs;
  // Whole seconds upward without adding to d, which could overflow near the top of the range.
  const std::int64_t seconds = d > 0 ? d / 1000 + (d % 1000 != 0 ? 1 : 0) : 1;
  return std::to_string(seconds) + "s";
}

QuibToolReceipt shownReceipt(const model::QuibReceipt& receipt, const std::string& locale) {
  QuibToolReceipt shown;
  shown.id = receipt.id;
  shown.action = receipt.action;
  shown.failed = receipt.failed;
  shown.connectors = receipt.connectors;
  shown.sources = receipt.sources;
  shown.group = groupText(receipt.group);
  shown.steps.reserve(receipt.steps.size());
  shown.memberIDs.reserve(receipt.steps.size());
  for (const auto& step : receipt.steps) {
    // A step without a title of its own is named after the receipt's action.
    std::string title = step.title ? *step.title : std::string(label(receipt.action));
    shown.steps.push_back(QuibToolReceipt::Step{step.id, std::move(title), step.body, step.failed});
    shown.memberIDs.push_back(step.id);
  }

  // Handled first and returned, because this is the only case where the full and compact titles
  // are worded separately; below, the compact title is a copy.
  if (receipt.group == model::QuibReceiptGroup::THINKING) {
    shown.title = model::thoughtForLabel(receipt.durationMs);
    shown.compactTitle = thoughtCompactTitle(receipt.durationMs);
    return shown;
  }
  // A place outranks the group, so a search receipt that has one is titled by the place and not by
  // its source count.
  if (receipt.place) {
    shown.title = *receipt.place;
  } else if (receipt.group == model::QuibReceiptGroup::SEARCH) {
    shown.title = searchTitle(receipt.sources.size());
  } else if (receipt.group == model::QuibReceiptGroup::READING) {
    shown.title = readingTitle(receipt.sources.size());
  } else if (receipt.group == model::QuibReceiptGroup::CONNECTORS) {
    shown.title = connectorsTitle(receipt.connectors, locale);
  } else if (!shown.steps.empty()) {
    // Reached without a place or one of the groups above. If there are no steps either, the title
    // stays empty.
    shown.title = shown.steps.front().title;
  }
  shown.compactTitle = shown.title;
  return shown;
}

// Copies just the four fields the shared type is given here; the other fields of the chat's
// activity do not reach the layout.
std::optional<model::QuibActivity> layoutActivity(const std::optional<ChatQuibActivity>& activity) {
  if (!activity) return std::nullopt;
  model::QuibActivity shared;
  shared.messageId = activity->messageID;
  shared.id = activity->id;
  shared.action = activity->action;
  shared.detail = activity->detail;
  return shared;
}

std::vector<QuibSegment> segments(const std::vector<ContentBlock>& blocks, std::string_view messageID,
                                  const std::optional<ChatQuibActivity>& activity, const std::string& locale) {
  auto sections =
      model::QuibReplyLayout::sections(blocks, messageID, layoutActivity(activity), model::RichToolCards::ENABLED);
  std::vector<QuibSegment> result;
  result.reserve(sections.size());
  for (auto& section : sections) {
    QuibSegment segment;
    segment.id = section.id;
    segment.receipts.reserve(section.receipts.size());
    for (const auto& receipt : section.receipts) segment.receipts.push_back(shownReceipt(receipt, locale));
    // The sections are a local result, so their content can be moved out instead of copied; id and
    // receipts have already been read by then.
    segment.content = std::move(section.content);
    result.push_back(std::move(segment));
  }
  return result;
}

// Keeps the first source of each host in the given order. Addresses that do not parse or have no
// host, such as a relative path, are dropped.
std::vector<ToolSourcePresentation> uniqueSources(const std::vector<ToolSourcePresentation>& sources) {
  std::vector<ToolSourcePresentation> unique;
  std::unordered_set<std::string> seen;
  for (const auto& source : sources) {
    auto parsed = boost::urls::parse_uri_reference(source.url);
    if (!parsed || parsed->encoded_host().empty()) continue;
    std::string key(parsed->encoded_host());
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto at = key.find("www."); at != std::string::npos; at = key.find("www.", at)) key.erase(at, 4);
    if (seen.insert(key).second) unique.push_back(source);
  }
  return unique;
}

std::string connectorIconImage(std::string_view iconName) {
  std::string name = "ic_" + std::string(iconName);
  // Image names use underscores, so "mail-box" becomes "ic_mail_box".
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace vorla::app::reply
