#include "shared/model/generation_metadata.hpp"

namespace vorla::model {

namespace {

struct FinishReasonEntry {
  GenerationFinishReason reason;
  std::string_view id;
};

constexpr FinishReasonEntry kFinishReasons[] = {
    {GenerationFinishReason::COMPLETED, "completed"},
    {GenerationFinishReason::MANUAL_STOP, "manual_stop"},
    {GenerationFinishReason::CONVERSATION_SWITCH, "conversation_switch"},
    {GenerationFinishReason::APP_BACKGROUND, "app_background"},
    {GenerationFinishReason::APP_TERMINATION, "app_termination"},
    {GenerationFinishReason::MEMORY_PRESSURE, "memory_pressure"},
    {GenerationFinishReason::PROVIDER_FAILURE, "provider_failure"},
    {GenerationFinishReason::SPEND_CAP, "spend_cap"},
    {GenerationFinishReason::CONTEXT_LIMIT, "context_limit"},
    {GenerationFinishReason::TOOL_BUDGET, "tool_budget"},
    {GenerationFinishReason::PROVIDER_UNAVAILABLE, "provider_unavailable"},
    {GenerationFinishReason::PROVIDER_BUSY, "provider_busy"},
    {GenerationFinishReason::PROVIDER_UNAUTHORIZED, "provider_unauthorized"},
    {GenerationFinishReason::PROVIDER_DEADLINE, "provider_deadline"},
    {GenerationFinishReason::ACCESS_REVOKED, "access_revoked"},
    {GenerationFinishReason::MAX_TOKENS, "max_tokens"},
};

struct RecoveryEntry {
  ReplyRecoveryKind kind;
  GenerationFinishReason standsFor;
  ReplyRecoveryAction action;
  bool isFailure;
};

constexpr RecoveryEntry kRecoveryKinds[] = {
    {ReplyRecoveryKind::MANUALLY_STOPPED, GenerationFinishReason::MANUAL_STOP, ReplyRecoveryAction::CONTINUE, false},
    {ReplyRecoveryKind::CONVERSATION_SWITCHED, GenerationFinishReason::CONVERSATION_SWITCH,
     ReplyRecoveryAction::CONTINUE, false},
    {ReplyRecoveryKind::BACKGROUND_INTERRUPTED, GenerationFinishReason::APP_BACKGROUND, ReplyRecoveryAction::CONTINUE,
     false},
    {ReplyRecoveryKind::APP_TERMINATED, GenerationFinishReason::APP_TERMINATION, ReplyRecoveryAction::CONTINUE, false},
    {ReplyRecoveryKind::MEMORY_PRESSURE_INTERRUPTED, GenerationFinishReason::MEMORY_PRESSURE,
     ReplyRecoveryAction::CONTINUE, false},
    {ReplyRecoveryKind::PROVIDER_FAILED, GenerationFinishReason::PROVIDER_FAILURE, ReplyRecoveryAction::TRY_AGAIN,
     true},
    {ReplyRecoveryKind::SPEND_CAP, GenerationFinishReason::SPEND_CAP, ReplyRecoveryAction::NONE, true},
    {ReplyRecoveryKind::CONTEXT_LIMIT, GenerationFinishReason::CONTEXT_LIMIT, ReplyRecoveryAction::NONE, true},
    {ReplyRecoveryKind::TOOL_BUDGET, GenerationFinishReason::TOOL_BUDGET, ReplyRecoveryAction::NONE, true},
    {ReplyRecoveryKind::PROVIDER_UNAVAILABLE, GenerationFinishReason::PROVIDER_UNAVAILABLE,
     ReplyRecoveryAction::TRY_AGAIN, true},
    {ReplyRecoveryKind::PROVIDER_BUSY, GenerationFinishReason::PROVIDER_BUSY, ReplyRecoveryAction::TRY_AGAIN, true},
    {ReplyRecoveryKind::PROVIDER_UNAUTHORIZED, GenerationFinishReason::PROVIDER_UNAUTHORIZED,
     ReplyRecoveryAction::TRY_AGAIN, true},
    {ReplyRecoveryKind::PROVIDER_DEADLINE, GenerationFinishReason::PROVIDER_DEADLINE, ReplyRecoveryAction::TRY_AGAIN,
     true},
    {ReplyRecoveryKind::ACCESS_REVOKED, GenerationFinishReason::ACCESS_REVOKED, ReplyRecoveryAction::NONE, false},
    {ReplyRecoveryKind::REPLY_LIMIT_REACHED, GenerationFinishReason::MAX_TOKENS, ReplyRecoveryAction::CONTINUE, true},
};

const RecoveryEntry& entryOf(ReplyRecoveryKind kind) {
  for (const auto& entry : kRecoveryKinds) {
    if (entry.kind == kind) return entry;
  }
  return kRecoveryKinds[0];  // unreachable: every kind has an entry
}

struct StyleEntry {
  ResponseStyle style;
  std::string_view id;
  float temperature;
};

constexpr StyleEntry kStyles[] = {
    {ResponseStyle::PRECISE, "precise", 0.3f},
    {ResponseStyle::BALANCED, "balanced", 0.7f},
    {ResponseStyle::CREATIVE, "creative", 1.0f},
};

}  // namespace

const std::vector<GenerationFinishReason>& allGenerationFinishReasons() {
  static const std::vector<GenerationFinishReason> all = [] {
    std::vector<GenerationFinishReason> out;
    for (const auto& entry : kFinishReasons) out.push_back(entry.reason);
    return out;
  }();
  return all;
}

std::string_view id(GenerationFinishReason reason) {
  for (const auto& entry : kFinishReasons) {
    if (entry.reason == reason) return entry.id;
  }
  return {};
}

std::optional<GenerationFinishReason> generationFinishReasonFromId(std::optional<std::string_view> id) {
  if (!id) return std::nullopt;
  for (const auto& entry : kFinishReasons) {
    if (entry.id == *id) return entry.reason;
  }
  return std::nullopt;
}

const std::vector<ReplyRecoveryKind>& allReplyRecoveryKinds() {
  static const std::vector<ReplyRecoveryKind> all = [] {
    std::vector<ReplyRecoveryKind> out;
    for (const auto& entry : kRecoveryKinds) out.push_back(entry.kind);
    return out;
  }();
  return all;
}

ReplyRecoveryAction action(ReplyRecoveryKind kind) { return entryOf(kind).action; }

bool isFailure(ReplyRecoveryKind kind) { return entryOf(kind).isFailure; }

std::optional<ReplyRecoveryKind> recoveryKindFor(GenerationFinishReason reason) {
  for (const auto& entry : kRecoveryKinds) {
    if (entry.standsFor == reason) return entry.kind;
  }
  return std::nullopt;
}

const std::vector<ResponseStyle>& allResponseStyles() {
  static const std::vector<ResponseStyle> all = {ResponseStyle::PRECISE, ResponseStyle::BALANCED,
                                                 ResponseStyle::CREATIVE};
  return all;
}

std::string_view id(ResponseStyle style) {
  for (const auto& entry : kStyles) {
    if (entry.style == style) return entry.id;
  }
  return {};
}

float temperature(ResponseStyle style) {
  for (const auto& entry : kStyles) {
    if (entry.style == style) return entry.temperature;
  }
  return 0.7f;
}

ResponseStyle responseStyleFromId(std::optional<std::string_view> id) {
  if (!id) return kDefaultResponseStyle;
  for (const auto& entry : kStyles) {
    if (entry.id == *id) return entry.style;
  }
  return kDefaultResponseStyle;
}

}  // namespace vorla::model
