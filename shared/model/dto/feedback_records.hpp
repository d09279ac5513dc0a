/*
 * Describes the feedback request as nested value records, with the matching schemas for JSON. A
 * request may hold a response report, which in turn may hold generation metadata and a trace; each
 * of these steps is optional, so general feedback carries none of them. The schemas are declared
 * from the innermost record outwards, and FeedbackData stands apart as the answer. The records do
 * no checking of their own: whoever fills them in has to keep the members consistent with each
 * other.
 */
#pragma once
// What the app posts to the backend's feedback function (general feedback, or a report on one
// reply with its generation facts and trace) and what the function answers. Keys are the
// fields' camelCase names. Nothing is redacted: the request is the user's own report.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

struct FeedbackGenerationMetadataDto {
  std::string modelId;
  std::string modelDisplayName;
  std::optional<std::string> modelRevision;
  std::optional<std::string> runtimeProviderId;
  std::optional<std::string> runtimeDiagnostics;
  std::optional<std::string> backend;
  std::string responseStyle;
  bool thinkingEnabled = false;
  // A required key, unlike the five tool lists at the end of this record, so an empty list still
  // has to be present in the JSON.
  std::vector<std::string> usedTools;
  // The three measurements are optional so that "not known" stays distinct from a real 0.
  std::optional<std::int32_t> outputTokens;
  std::optional<std::int64_t> timeToFirstTokenMs;
  // Compared as a double by the defaulted equality: a NaN here makes the record unequal even to a
  // copy of itself. A rate computed over zero elapsed time could bring one in.
  std::optional<double> tokensPerSecond;
  // The key is required and the member starts at 0, so a caller that forgets to set it produces a
  // record that looks complete but holds 0.
  std::int64_t generatedAt = 0;
  bool stoppedEarly = false;
  bool backfilled = false;
  std::string systemPromptVersion;
  std::optional<std::string> agentStopReason;
  // For this list and the four after it, the key is optional but the member is a plain vector.
  // Empty therefore covers both "no such tools" and "nothing was recorded". The lists are
  // independent, and nothing checks that a tool in one also appears in another.
  std::vector<std::string> offeredTools;
  std::vector<std::string> authoredTools;
  std::vector<std::string> executedTools;
  std::vector<std::string> failedTools;
  std::vector<std::string> rejectedTools;

  bool operator==(const FeedbackGenerationMetadataDto&) const = default;
};
// Twenty-two members are listed by name here and again in the schema. A member missing from the
// schema would still compile and compare, but would not reach the JSON.
BOOST_DESCRIBE_STRUCT(FeedbackGenerationMetadataDto, (),
                      (modelId, modelDisplayName, modelRevision, runtimeProviderId, runtimeDiagnostics, backend,
                       responseStyle, thinkingEnabled, usedTools, outputTokens, timeToFirstTokenMs, tokensPerSecond,
                       generatedAt, stoppedEarly, backfilled, systemPromptVersion, agentStopReason, offeredTools,
                       authoredTools, executedTools, failedTools, rejectedTools))

struct FeedbackGenerationTraceDto {
  std::string traceId;
  // Carried as one string value, not as nested JSON: quotes and line breaks inside it are escaped
  // when the request is written, and a reader has to parse the text a second time.
  std::string jsonl;

  bool operator==(const FeedbackGenerationTraceDto&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedbackGenerationTraceDto, (), (traceId, jsonl))

struct FeedbackResponseReportDto {
  std::string reason;
  std::optional<std::string> note;
  std::string prompt;
  std::string response;
  std::string rating;
  // Independent of generationTrace: a report may carry either one, both or neither.
  std::optional<FeedbackGenerationMetadataDto> generationMetadata;
  std::optional<FeedbackGenerationTraceDto> generationTrace;

  bool operator==(const FeedbackResponseReportDto&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedbackResponseReportDto, (),
                      (reason, note, prompt, response, rating, generationMetadata, generationTrace))

struct FeedbackRequest {
  // Optional in the schema with this initial value, so a request read without the key counts as
  // general feedback.
  std::string kind = "general";
  std::string description;
  std::optional<std::string> email;
  std::string platform;
  std::string appVersion;
  std::string osVersion;
  std::string deviceModel;
  std::optional<std::string> modelInfo;
  std::optional<std::string> settingsSummary;
  std::optional<std::string> conversation;
  // Not linked to kind: filling in the report leaves kind at "general" until the caller changes
  // it.
  std::optional<FeedbackResponseReportDto> responseReport;

  bool operator==(const FeedbackRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedbackRequest, (),
                      (kind, description, email, platform, appVersion, osVersion, deviceModel, modelInfo,
                       settingsSummary, conversation, responseReport))

struct FeedbackData {
  // Both members are required keys, so an answer that lacks either one does not decode into this
  // record.
  std::string identifier;
  std::string url;

  bool operator==(const FeedbackData&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedbackData, (), (identifier, url))

inline auto jsonSchema(std::type_identity<FeedbackGenerationMetadataDto>) {
  using namespace codec;
  using M = FeedbackGenerationMetadataDto;
  // The strings and flags without std::optional are required, and so are usedTools and
  // generatedAt. Changing a member to std::optional therefore means changing its field call here
  // too.
  return recordSchema<M>(
      "model.dto.FeedbackGenerationMetadataDto",  //
      requiredField("modelId", &M::modelId), requiredField("modelDisplayName", &M::modelDisplayName),
      optionalField("modelRevision", &M::modelRevision), optionalField("runtimeProviderId", &M::runtimeProviderId),
      optionalField("runtimeDiagnostics", &M::runtimeDiagnostics), optionalField("backend", &M::backend),
      requiredField("responseStyle", &M::responseStyle), requiredField("thinkingEnabled", &M::thinkingEnabled),
      requiredField("usedTools", &M::usedTools), optionalField("outputTokens", &M::outputTokens),
      optionalField("timeToFirstTokenMs", &M::timeToFirstTokenMs),
      optionalField("tokensPerSecond", &M::tokensPerSecond), requiredField("generatedAt", &M::generatedAt),
      requiredField("stoppedEarly", &M::stoppedEarly), requiredField("backfilled", &M::backfilled),
      requiredField("systemPromptVersion", &M::systemPromptVersion),
      optionalField("agentStopReason", &M::agentStopReason), optionalField("offeredTools", &M::offeredTools),
      optionalField("authoredTools", &M::authoredTools), optionalField("executedTools", &M::executedTools),
      optionalField("failedTools", &M::failedTools), optionalField("rejectedTools", &M::rejectedTools));
}

inline auto jsonSchema(std::type_identity<FeedbackGenerationTraceDto>) {
  using namespace codec;
  using T = FeedbackGenerationTraceDto;
  return recordSchema<T>("model.dto.FeedbackGenerationTraceDto",  //
                         requiredField("traceId", &T::traceId), requiredField("jsonl", &T::jsonl));
}

inline auto jsonSchema(std::type_identity<FeedbackResponseReportDto>) {
  using namespace codec;
  using R = FeedbackResponseReportDto;
  // note, generationMetadata and generationTrace may be left out; reason, prompt, response and
  // rating must be present, though an empty string is accepted by the type.
  return recordSchema<R>("model.dto.FeedbackResponseReportDto",  //
                         requiredField("reason", &R::reason), optionalField("note", &R::note),
                         requiredField("prompt", &R::prompt), requiredField("response", &R::response),
                         requiredField("rating", &R::rating),
                         optionalField("generationMetadata", &R::generationMetadata),
                         optionalField("generationTrace", &R::generationTrace));
}

inline auto jsonSchema(std::type_identity<FeedbackRequest>) {
  using namespace codec;
  using R = FeedbackRequest;
  // The platform, version and device strings are required, so the caller has to supply them for
  // general feedback as well as for a report on a reply.
  return recordSchema<R>(
      "model.dto.FeedbackRequest",  //
      optionalField("kind", &R::kind), requiredField("description", &R::description),
      optionalField("email", &R::email), requiredField("platform", &R::platform),
      requiredField("appVersion", &R::appVersion), requiredField("osVersion", &R::osVersion),
      requiredField("deviceModel", &R::deviceModel), optionalField("modelInfo", &R::modelInfo),
      optionalField("settingsSummary", &R::settingsSummary), optionalField("conversation", &R::conversation),
      optionalField("responseReport", &R::responseReport));
}

inline auto jsonSchema(std::type_identity<FeedbackData>) {
  using namespace codec;
  return recordSchema<FeedbackData>("model.dto.FeedbackData",  //
                                    requiredField("identifier", &FeedbackData::identifier),
                                    requiredField("url", &FeedbackData::url));
}

}  // namespace vorla::model::dto
