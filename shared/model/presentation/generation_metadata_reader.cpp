/*
 * Builds one metadata record from a JSON body in two phases. The required values are read first,
 * and the first one missing ends the parse with no record; only then are the fields filled, with
 * optional ones left to defaults or fallbacks. Two of those fallbacks lean on earlier results: the
 * finish reason on the early-stop flag, and the session id on the generation id check.
 */
#include "shared/model/presentation/generation_metadata_reader.hpp"

#include <algorithm>

#include "shared/model/agent_tools.hpp"
#include "shared/model/presentation/stored_values.hpp"
#include "shared/model/runtime_diagnostics.hpp"

namespace vorla::model {

namespace {

using codec::Json;

constexpr std::string_view kDefaultSystemPromptVersion = "chat-system-v1";

// Older replies name the web search "research".
std::vector<std::string> toolList(const Json& body, std::string_view key) {
  std::vector<std::string> out;
  for (auto& id : stored::textList(body, key)) {
    // Renaming comes before the duplicate check, so a list holding both "research" and the current
    // web search id keeps a single entry, at the place of the first.
    if (id == "research") id = AgentTools::instance().WEB_SEARCH().id;
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  }
  return out;
}

// Key order is precedence. A key whose value is blank counts as absent, so the search moves on to
// the next one.
std::optional<std::string> firstNonBlank(const Json& body, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    if (auto value = stored::nonBlankText(body, key)) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<GenerationMetadata> parseGenerationMetadata(const Json& body) {
  GenerationMetadata metadata;
  // Accepts either key, since older events store the id under the second name.
  auto generationId = firstNonBlank(body, {"generation_id", "quality_response_id"});
  if (!generationId) return std::nullopt;
  auto modelId = stored::nonBlankText(body, "model_id");
  if (!modelId) return std::nullopt;
  auto modelDisplayName = stored::nonBlankText(body, "model_display_name");
  if (!modelDisplayName) return std::nullopt;
  auto responseStyle = stored::nonBlankText(body, "response_style");
  if (!responseStyle) return std::nullopt;
  auto generatedAt = stored::decimal64(body, "generated_at");
  if (!generatedAt) return std::nullopt;

  metadata.generationId = std::move(*generationId);
  metadata.modelId = std::move(*modelId);
  metadata.modelDisplayName = std::move(*modelDisplayName);
  metadata.modelRevision = stored::nonBlankText(body, "model_revision");
  metadata.runtimeProviderId = stored::nonBlankText(body, "runtime_provider_id");
  if (auto diagnostics = stored::nonBlankText(body, "runtime_diagnostics")) {
    // Diagnostics go through the sanitizer before they enter the record; the stored text is not
    // copied in directly.
    metadata.runtimeDiagnostics = sanitizedRuntimeDiagnostics(std::string_view(*diagnostics));
  }
  metadata.backend = stored::nonBlankText(body, "backend");
  metadata.responseStyle = std::move(*responseStyle);
  metadata.thinkingEnabled = stored::exactFlag(body, "thinking_enabled").value_or(false);
  metadata.usedTools = toolList(body, "used_tools");
  metadata.agentStopReason = stored::nonBlankText(body, "agent_stop_reason");
  metadata.offeredTools = toolList(body, "offered_tools");
  metadata.authoredTools = toolList(body, "authored_tools");
  metadata.executedTools = toolList(body, "executed_tools");
  metadata.failedTools = toolList(body, "failed_tools");
  metadata.rejectedTools = stored::textList(body, "rejected_tools");
  metadata.outputTokens = stored::decimal32(body, "output_tokens");
  metadata.timeToFirstTokenMs = stored::decimal64(body, "time_to_first_token_ms");
  metadata.tokensPerSecond = stored::floatingPoint(body, "tokens_per_second");
  metadata.generatedAt = *generatedAt;
  // Must be set before the finish reason below, which reads it.
  metadata.stoppedEarly = stored::exactFlag(body, "stopped_early").value_or(false);
  auto finishReasonId = stored::nonBlankText(body, "finish_reason");
  // An absent id and an unrecognised one both end up as no reason, and so take the same fallback.
  auto finishReason = finishReasonId ? generationFinishReasonFromId(std::string_view(*finishReasonId)) : std::nullopt;
  // A recognised stored reason wins even if it disagrees with the flag. Without one, stopped_early
  // true gives MANUAL_STOP, and false or absent gives COMPLETED.
  metadata.finishReason = finishReason.value_or(metadata.stoppedEarly ? GenerationFinishReason::MANUAL_STOP
                                                                      : GenerationFinishReason::COMPLETED);
  metadata.backfilled = stored::exactFlag(body, "backfilled").value_or(false);
  // The dereference relies on the generation id check above: that check found one of the last two
  // keys non-blank, so this search finds a value too. Dropping those keys here, or relaxing that
  // check, would break this. A reply stored without a session thus uses its own generation id as
  // the session id.
  metadata.sessionId = *firstNonBlank(body, {"session_id", "quality_session_id", "generation_id", "quality_response_id"});
  metadata.systemPromptVersion =
      stored::nonBlankText(body, "system_prompt_version").value_or(std::string(kDefaultSystemPromptVersion));
  return metadata;
}

}  // namespace vorla::model
