/*
 * Builds the user context that goes with a runner request and writes it as JSON. A context starts
 * in current(), which takes date and zone from the device and leaves mentions, notes and the
 * answered part empty; copy() then makes a second context with those filled in. Both go through
 * the one constructor, so its checks on note ids hold for each context before toJson reads it.
 */
#include "shared/runner/user_context.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/errors.hpp"
#include "platform/time/local_date_time.hpp"
#include "shared/model/preferred_name.hpp"
#include "shared/runner/checks.hpp"

namespace vorla::runner {

namespace {

using checks::require;

// ASCII ranges spelled out, so the result does not depend on the locale.
bool isZoneChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
         c == '+' || c == ':' || c == '-';
}

}  // namespace

// The checks read the members, because the parameters have already been moved from.
RunnerUserContext::RunnerUserContext(std::string localDate, std::string timeZone,
                                     std::optional<std::string> preferredName, bool webTools,
                                     std::set<RunnerDeviceTool> deviceTools,
                                     std::vector<std::string> mentionedConnectors, std::vector<std::string> noteIds,
                                     std::optional<model::AnsweredNotePart> answering,
                                     std::vector<RunnerStoredMention> mentions)
    : localDate_(std::move(localDate)),
      timeZone_(std::move(timeZone)),
      preferredName_(std::move(preferredName)),
      webTools_(webTools),
      deviceTools_(std::move(deviceTools)),
      mentionedConnectors_(std::move(mentionedConnectors)),
      noteIds_(std::move(noteIds)),
      answering_(std::move(answering)),
      mentions_(std::move(mentions)) {
  require(noteIds_.size() <= MAX_NOTE_IDS);
  for (std::size_t i = 0; i < noteIds_.size(); ++i) {
    // Each id is looked for only among those after it, which finds any duplicate pair once. The
    // size check above comes first and bounds this quadratic search.
    require(std::find(noteIds_.begin() + static_cast<std::ptrdiff_t>(i) + 1, noteIds_.end(), noteIds_[i]) ==
            noteIds_.end());
  }
  // An answered part must belong to one of the listed notes, so a caller that sets answering has
  // to pass its note id too.
  if (answering_) {
    require(std::find(noteIds_.begin(), noteIds_.end(), answering_->noteId()) != noteIds_.end());
  }
}

bool RunnerUserContext::fitsTimeZonePattern(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), isZoneChar);
}

// Gives nothing for a zone id that does not fit the pattern, instead of altering it.
std::optional<std::string> RunnerUserContext::deviceTimeZone(const platform::TimeZone& timeZone) {
  std::string id = timeZone.id();
  if (!fitsTimeZonePattern(id)) return std::nullopt;
  return id;
}

// Without a usable zone id there is no context at all, whereas a refused name only drops the name.
std::optional<RunnerUserContext> RunnerUserContext::current(const std::optional<std::string>& preferredName,
                                                            platform::Instant now,
                                                            const platform::TimeZone& timeZone, bool webTools,
                                                            std::set<RunnerDeviceTool> deviceTools) {
  auto id = deviceTimeZone(timeZone);
  if (!id) return std::nullopt;
  std::optional<std::string> name;
  if (preferredName) {
    try {
      name = model::PreferredName::normalize(*preferredName);
    } catch (const std::invalid_argument&) {
      // A refused name is simply not sent; the rest of the context still is.
    }
  }
  // The date is the calendar day in the given zone, so one instant can give different dates in two
  // zones.
  const auto local = platform::localDateTime(now, timeZone);
  // Zero padding keeps the width fixed: 7 March 2025 becomes 2025-03-07.
  std::string date = fmt::format("{:04}-{:02}-{:02}", local.year, local.month, local.day);
  return RunnerUserContext(std::move(date), std::move(*id), std::move(name), webTools, std::move(deviceTools), {}, {},
                           std::nullopt, {});
}

// The four arguments replace the current values and are not merged with them: an empty list clears
// what this context held. Date, zone, name and tool settings carry over, so the date is not read
// anew.
RunnerUserContext RunnerUserContext::copy(std::vector<std::string> mentionedConnectors,
                                          std::vector<std::string> noteIds,
                                          std::optional<model::AnsweredNotePart> answering,
                                          std::vector<RunnerStoredMention> mentions) const {
  return RunnerUserContext(localDate_, timeZone_, preferredName_, webTools_, deviceTools_,
                           std::move(mentionedConnectors), std::move(noteIds), std::move(answering),
                           std::move(mentions));
}

// Date and zone are always written; other keys appear only when they say something.
Json RunnerUserContext::toJson() const {
  Json out = Json::object();
  out["local_date"] = localDate_;
  out["time_zone"] = timeZone_;
  if (preferredName_) out["preferred_name"] = *preferredName_;
  // Written only when off, so a missing key stands for web tools being on.
  if (!webTools_) out["web_tools"] = false;
  if (!deviceTools_.empty()) {
    Json tools = Json::array();
    // The set iterates in sorted order without duplicates, so equal sets give equal arrays.
    for (RunnerDeviceTool tool : deviceTools_) tools.push_back(std::string(wire(tool)));
    out["device_tools"] = std::move(tools);
  }
  if (!mentionedConnectors_.empty()) out["mentioned_connectors"] = mentionedConnectors_;
  if (!mentions_.empty()) {
    Json list = Json::array();
    for (const auto& m : mentions_) list.push_back(encodeWire(m));
    out["mentions"] = std::move(list);
  }
  if (!noteIds_.empty()) out["note_ids"] = noteIds_;
  if (answering_) {
    Json part = Json::object();
    // Only the two ids of the answered part are sent.
    part["note_id"] = answering_->noteId();
    part["part_id"] = answering_->partId();
    out["answering"] = std::move(part);
  }
  return out;
}

}  // namespace vorla::runner
