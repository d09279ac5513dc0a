#include "shared/model/feedback.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/core/values.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/model/runtime_diagnostics.hpp"

namespace vorla::model {

namespace {

constexpr std::pair<HumanRatingValue, std::string_view> kRatingIds[] = {
    {HumanRatingValue::UP, "up"},
    {HumanRatingValue::DOWN, "down"},
};

constexpr std::pair<ResponseReportReason, std::string_view> kReasonIds[] = {
    {ResponseReportReason::INCORRECT, "incorrect"},
    {ResponseReportReason::DID_NOT_FOLLOW_REQUEST, "did_not_follow_request"},
    {ResponseReportReason::OUTDATED, "outdated"},
    {ResponseReportReason::OTHER, "other"},
};

std::string joined(const std::vector<std::string>& values) { return fmt::format("{}", fmt::join(values, ", ")); }

std::string joinedOrNone(const std::vector<std::string>& values) {
  std::string text = joined(values);
  return text.empty() ? "None recorded" : text;
}

}  // namespace

std::string_view id(HumanRatingValue value) {
  for (const auto& [entry, text] : kRatingIds) {
    if (entry == value) return text;
  }
  return {};
}

std::optional<HumanRatingValue> humanRatingValueFromId(std::optional<std::string_view> id) {
  if (!id) return std::nullopt;
  for (const auto& [entry, text] : kRatingIds) {
    if (text == *id) return entry;
  }
  return std::nullopt;
}

std::string_view id(ResponseReportReason reason) {
  for (const auto& [entry, text] : kReasonIds) {
    if (entry == reason) return text;
  }
  return {};
}

std::optional<ResponseReportReason> responseReportReasonFromId(std::optional<std::string_view> id) {
  if (!id) return std::nullopt;
  for (const auto& [entry, text] : kReasonIds) {
    if (text == *id) return entry;
  }
  return std::nullopt;
}

std::vector<MetadataField> DiagnosticsSnapshot::toFields() const {
  return {
      {"Platform", platform},  {"App version", appVersion}, {"OS", osVersion},
      {"Device", deviceModel}, {"Model", modelInfo},        {"Settings", settingsSummary},
  };
}

std::vector<MetadataField> toReportFields(const GenerationMetadata& m) {
  std::vector<MetadataField> rows;
  auto add = [&rows](std::string label, std::string value) { rows.push_back({std::move(label), std::move(value)}); };
  add("Response model", m.modelDisplayName);
  add("Model ID", m.modelId);
  if (m.modelRevision) add("Model revision", *m.modelRevision);
  if (m.runtimeProviderId) add("Runtime provider", *m.runtimeProviderId);
  if (auto diagnostics = sanitizedRuntimeDiagnostics(m.runtimeDiagnostics)) {
    add("Runtime diagnostics (safe subset)", *diagnostics);
  }
  if (m.backend) add("Backend", *m.backend);
  add("Response style", m.responseStyle);
  add("Thinking", m.thinkingEnabled ? "Enabled" : "Disabled");
  add("Offered tools", joinedOrNone(m.offeredTools));
  add("Authored tools", joinedOrNone(m.authoredTools));
  add("Executed tools", joinedOrNone(m.executedTools));
  if (!m.failedTools.empty()) add("Failed tools", joined(m.failedTools));
  if (!m.rejectedTools.empty()) add("Rejected tools", joined(m.rejectedTools));
  if (m.agentStopReason) add("Agent stop", *m.agentStopReason);
  if (!m.usedTools.empty()) add("Tools", joined(m.usedTools));
  if (m.outputTokens) add("Output tokens", fmt::format("{}", *m.outputTokens));
  if (m.timeToFirstTokenMs) add("Time to first token", fmt::format("{} ms", *m.timeToFirstTokenMs));
  if (m.tokensPerSecond) add("Tokens per second", platform::doubleText(*m.tokensPerSecond));
  add("Generated", formatRelativeTimestampNow(m.generatedAt));
  add("Stopped early", m.stoppedEarly ? "Yes" : "No");
  if (m.backfilled) add("Backfilled", "Yes");
  add("Prompt version", m.systemPromptVersion);
  return rows;
}

}  // namespace vorla::model
