#pragma once
// The small checks the runner client's commands share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/failures.hpp"
#include "shared/runner/field_rules.hpp"
#include "shared/runner/runner_reply.hpp"

namespace vorla::runner::client {

using checks::protocolFailure;
using checks::require;

inline void check(bool condition) {
  if (!condition) protocolFailure();
}
inline bool isSafePositive(std::int64_t value) { return value >= 1 && value <= kLargestSafeInteger; }
inline bool isSafeCount(std::int64_t value) { return value >= 0 && value <= kLargestSafeInteger; }

// {"operation", "version": 2} to which a command adds its own keys; the four agent commands
// carry no version.
inline Json plainCommand(std::string_view operation, bool versioned = true) {
  Json command = Json::object();
  command["operation"] = std::string(operation);
  if (versioned) command["version"] = 2;
  return command;
}

// The member a reply check expects, else PROTOCOL.
template <class Kind>
const Kind& expectKind(const RunnerReply& reply) {
  const auto* member = std::get_if<Kind>(&reply);
  if (!member) protocolFailure();
  return *member;
}

// The receipt of a mutating command, its root-record revision taken from the reply: the same
// command, a revision above the expected one, a canonical turn (the requested one when given).
RunnerCommandReceipt checkedReceipt(const RunnerReply& reply, std::string_view commandId,
                                    std::int64_t expectedRevision,
                                    std::optional<std::string_view> turnId = std::nullopt);

}  // namespace vorla::runner::client
