#pragma once
// What is kept about one generated reply, and the small vocabularies around it: how a
// generation ends, how an unfinished reply can be recovered, and the response styles.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::model {

// How a generation ended. The id is the stored form ("finish_reason" of stored generation facts).
enum class GenerationFinishReason {
  COMPLETED,
  MANUAL_STOP,
  CONVERSATION_SWITCH,
  APP_BACKGROUND,
  APP_TERMINATION,
  MEMORY_PRESSURE,
  PROVIDER_FAILURE,
  SPEND_CAP,
  CONTEXT_LIMIT,
  TOOL_BUDGET,
  PROVIDER_UNAVAILABLE,
  PROVIDER_BUSY,
  PROVIDER_UNAUTHORIZED,
  PROVIDER_DEADLINE,
  ACCESS_REVOKED,
  MAX_TOKENS,
};
BOOST_DESCRIBE_ENUM(GenerationFinishReason, COMPLETED, MANUAL_STOP, CONVERSATION_SWITCH, APP_BACKGROUND,
                    APP_TERMINATION, MEMORY_PRESSURE, PROVIDER_FAILURE, SPEND_CAP, CONTEXT_LIMIT, TOOL_BUDGET,
                    PROVIDER_UNAVAILABLE, PROVIDER_BUSY, PROVIDER_UNAUTHORIZED, PROVIDER_DEADLINE, ACCESS_REVOKED,
                    MAX_TOKENS)

const std::vector<GenerationFinishReason>& allGenerationFinishReasons();
std::string_view id(GenerationFinishReason reason);
// Exact, case-sensitive match; absent when nothing matches. Callers choose the fallback.
std::optional<GenerationFinishReason> generationFinishReasonFromId(std::optional<std::string_view> id);

// What the interface offers for a reply that did not finish normally.
enum class ReplyRecoveryAction { CONTINUE, TRY_AGAIN, NONE };
BOOST_DESCRIBE_ENUM(ReplyRecoveryAction, CONTINUE, TRY_AGAIN, NONE)

enum class ReplyRecoveryKind {
  MANUALLY_STOPPED,
  CONVERSATION_SWITCHED,
  BACKGROUND_INTERRUPTED,
  APP_TERMINATED,
  MEMORY_PRESSURE_INTERRUPTED,
  PROVIDER_FAILED,
  SPEND_CAP,
  CONTEXT_LIMIT,
  TOOL_BUDGET,
  PROVIDER_UNAVAILABLE,
  PROVIDER_BUSY,
  PROVIDER_UNAUTHORIZED,
  PROVIDER_DEADLINE,
  ACCESS_REVOKED,
  REPLY_LIMIT_REACHED,
};
BOOST_DESCRIBE_ENUM(ReplyRecoveryKind, MANUALLY_STOPPED, CONVERSATION_SWITCHED, BACKGROUND_INTERRUPTED, APP_TERMINATED,
                    MEMORY_PRESSURE_INTERRUPTED, PROVIDER_FAILED, SPEND_CAP, CONTEXT_LIMIT, TOOL_BUDGET, PROVIDER_UNAVAILABLE,
                    PROVIDER_BUSY, PROVIDER_UNAUTHORIZED, PROVIDER_DEADLINE, ACCESS_REVOKED, REPLY_LIMIT_REACHED)

const std::vector<ReplyRecoveryKind>& allReplyRecoveryKinds();
ReplyRecoveryAction action(ReplyRecoveryKind kind);
bool isFailure(ReplyRecoveryKind kind);
// The recovery kind a finish reason stands for; COMPLETED has none.
std::optional<ReplyRecoveryKind> recoveryKindFor(GenerationFinishReason reason);

enum class ResponseStyle { PRECISE, BALANCED, CREATIVE };
BOOST_DESCRIBE_ENUM(ResponseStyle, PRECISE, BALANCED, CREATIVE)

inline constexpr ResponseStyle kDefaultResponseStyle = ResponseStyle::BALANCED;
const std::vector<ResponseStyle>& allResponseStyles();
std::string_view id(ResponseStyle style);
// The sampling temperature the style stands for.
float temperature(ResponseStyle style);
// Exact match; anything else, or no id, gives the default style.
ResponseStyle responseStyleFromId(std::optional<std::string_view> id);

// The facts of one generated reply.
struct GenerationMetadata {
  std::string generationId;
  std::string modelId;
  std::string modelDisplayName;
  std::optional<std::string> modelRevision;
  std::optional<std::string> runtimeProviderId;
  std::optional<std::string> runtimeDiagnostics;
  std::optional<std::string> backend;
  std::string responseStyle;
  bool thinkingEnabled = false;
  std::vector<std::string> usedTools;
  std::vector<std::string> offeredTools;
  std::vector<std::string> authoredTools;
  std::vector<std::string> executedTools;
  std::vector<std::string> failedTools;
  std::vector<std::string> rejectedTools;
  std::optional<std::string> agentStopReason;
  std::optional<std::int32_t> outputTokens;
  std::optional<std::int64_t> timeToFirstTokenMs;
  std::optional<double> tokensPerSecond;
  std::int64_t generatedAt = 0;
  bool stoppedEarly = false;
  GenerationFinishReason finishReason = GenerationFinishReason::COMPLETED;
  bool backfilled = false;
  std::string sessionId;
  std::string systemPromptVersion;

  bool operator==(const GenerationMetadata&) const = default;
};
BOOST_DESCRIBE_STRUCT(GenerationMetadata, (),
                      (generationId, modelId, modelDisplayName, modelRevision, runtimeProviderId, runtimeDiagnostics,
                       backend, responseStyle, thinkingEnabled, usedTools, offeredTools, authoredTools, executedTools,
                       failedTools, rejectedTools, agentStopReason, outputTokens, timeToFirstTokenMs, tokensPerSecond,
                       generatedAt, stoppedEarly, finishReason, backfilled, sessionId, systemPromptVersion))

}  // namespace vorla::model
