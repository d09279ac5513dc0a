#pragma once
// What the runner is told about the user's situation with every message: date and zone,
// preferred name, web and device tools, referred connectors and notes, the answered note part
// and the connector mentions in the text.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

// Prints "RunnerUserContext(REDACTED)". Construction and `copy` throw IllegalArgumentError
// "Failed requirement." for more than four note ids, a repeated one, or an answered part whose
// note is not among them.
class RunnerUserContext {
 public:
  using IsSecret = void;
  static constexpr std::size_t MAX_NOTE_IDS = 4;

  RunnerUserContext(std::string localDate, std::string timeZone, std::optional<std::string> preferredName,
                    bool webTools, std::set<RunnerDeviceTool> deviceTools, std::vector<std::string> mentionedConnectors,
                    std::vector<std::string> noteIds, std::optional<model::AnsweredNotePart> answering,
                    std::vector<RunnerStoredMention> mentions);

  // The everyday part: none when the zone's id does not fit the pattern; a refused preferred
  // name is dropped.
  static std::optional<RunnerUserContext> current(const std::optional<std::string>& preferredName,
                                                  platform::Instant now, const platform::TimeZone& timeZone,
                                                  bool webTools, std::set<RunnerDeviceTool> deviceTools);
  // The zone's id when it fits the pattern.
  static std::optional<std::string> deviceTimeZone(const platform::TimeZone& timeZone = platform::currentTimeZone());
  // "^[A-Za-z0-9/_+:-]{1,64}$".
  static bool fitsTimeZonePattern(std::string_view id);

  // The same with the message's parts filled in; the invariants apply.
  RunnerUserContext copy(std::vector<std::string> mentionedConnectors, std::vector<std::string> noteIds,
                         std::optional<model::AnsweredNotePart> answering,
                         std::vector<RunnerStoredMention> mentions) const;

  // The "user_context" object, keys in their fixed order, each only when it says something.
  Json toJson() const;

  const std::string& localDate() const { return localDate_; }
  const std::string& timeZone() const { return timeZone_; }
  const std::optional<std::string>& preferredName() const { return preferredName_; }
  bool webTools() const { return webTools_; }
  const std::set<RunnerDeviceTool>& deviceTools() const { return deviceTools_; }
  const std::vector<std::string>& mentionedConnectors() const { return mentionedConnectors_; }
  const std::vector<std::string>& noteIds() const { return noteIds_; }
  const std::optional<model::AnsweredNotePart>& answering() const { return answering_; }
  const std::vector<RunnerStoredMention>& mentions() const { return mentions_; }

  bool operator==(const RunnerUserContext&) const = default;
  std::string toText() const { return "RunnerUserContext(REDACTED)"; }

 private:
  std::string localDate_;
  std::string timeZone_;
  std::optional<std::string> preferredName_;
  bool webTools_;
  std::set<RunnerDeviceTool> deviceTools_;
  std::vector<std::string> mentionedConnectors_;
  std::vector<std::string> noteIds_;
  std::optional<model::AnsweredNotePart> answering_;
  std::vector<RunnerStoredMention> mentions_;
};

}  // namespace vorla::runner
