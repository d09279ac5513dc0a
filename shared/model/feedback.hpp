#pragma once
// A user's rating of a reply, reports about bad replies, and the labelled rows the feedback
// form shows about the device and about a reported reply.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/generation_metadata.hpp"

namespace vorla::model {

enum class HumanRatingValue { UP, DOWN };
BOOST_DESCRIBE_ENUM(HumanRatingValue, UP, DOWN)

std::string_view id(HumanRatingValue value);
// Exact match, or absent.
std::optional<HumanRatingValue> humanRatingValueFromId(std::optional<std::string_view> id);

struct HumanRating {
  HumanRatingValue value = HumanRatingValue::UP;
  std::int64_t ratedAt = 0;  // milliseconds since the epoch

  bool operator==(const HumanRating&) const = default;
};
BOOST_DESCRIBE_STRUCT(HumanRating, (), (value, ratedAt))

enum class ResponseReportReason { INCORRECT, DID_NOT_FOLLOW_REQUEST, OUTDATED, OTHER };
BOOST_DESCRIBE_ENUM(ResponseReportReason, INCORRECT, DID_NOT_FOLLOW_REQUEST, OUTDATED, OTHER)

std::string_view id(ResponseReportReason reason);
// Exact match, or absent.
std::optional<ResponseReportReason> responseReportReasonFromId(std::optional<std::string_view> id);

// A filed report; identifier and url are what the feedback service returned for it.
struct ResponseReport {
  ResponseReportReason reason = ResponseReportReason::OTHER;
  std::optional<std::string> note;
  std::int64_t submittedAt = 0;
  std::string identifier;
  std::string url;

  bool operator==(const ResponseReport&) const = default;
};
BOOST_DESCRIBE_STRUCT(ResponseReport, (), (reason, note, submittedAt, identifier, url))

// What a report form needs about the reply being reported.
struct ResponseReportContext {
  std::string conversationId;
  std::string messageId;
  std::string prompt;
  std::string response;
  HumanRatingValue rating = HumanRatingValue::DOWN;
  std::optional<GenerationMetadata> generationMetadata;
  std::optional<std::string> generationTraceJsonl;

  bool operator==(const ResponseReportContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(ResponseReportContext, (),
                      (conversationId, messageId, prompt, response, rating, generationMetadata, generationTraceJsonl))

struct ResponseExchange {
  std::string currentPrompt;
  std::string answer;

  bool operator==(const ResponseExchange&) const = default;
};
BOOST_DESCRIBE_STRUCT(ResponseExchange, (), (currentPrompt, answer))

// One labelled row of the feedback form; the value is already formatted for display.
struct MetadataField {
  std::string label;
  std::string value;

  bool operator==(const MetadataField&) const = default;
};
BOOST_DESCRIBE_STRUCT(MetadataField, (), (label, value))

struct DiagnosticsSnapshot {
  std::string platform;
  std::string appVersion;
  std::string osVersion;
  std::string deviceModel;
  std::string modelInfo;
  std::string settingsSummary;

  // Always six rows: Platform, App version, OS, Device, Model, Settings.
  std::vector<MetadataField> toFields() const;

  bool operator==(const DiagnosticsSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(DiagnosticsSnapshot, (),
                      (platform, appVersion, osVersion, deviceModel, modelInfo, settingsSummary))

// The rows that describe how a reply was generated. The "Generated" row is relative to the
// current time of the system clock.
std::vector<MetadataField> toReportFields(const GenerationMetadata& metadata);

}  // namespace vorla::model
