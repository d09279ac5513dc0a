#pragma once
// The kinds of space records, with the one-byte codes written into record headers.

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <optional>

namespace vorla::encryption {

enum class SpaceRecordKind {
  CONVERSATION = 1,
  MESSAGE_EVENT = 2,
  TASK = 3,
  MEMORY = 4,
  ATTACHMENT = 5,
  TOOL_RESULT = 6,
  PRIVATE_CONVERSATION = 7,
  CONVERSATION_METADATA = 8,
  DEVICE_LABEL = 9,
  INVITATION = 10,
  CONVERSATION_SUMMARY = 11,
  NOTE = 12,
  PUSH_TOKEN = 13,
  HOME = 14,
  SUGGESTED_UPDATE = 15,
  SHARED_CHANGE = 16,
  AGENT_NAME = 17,
  CONVERSATION_ORIGIN = 18,
  CONVERSATION_READ_STATE = 19,
  ACTION_PROPOSAL = 20,
};
BOOST_DESCRIBE_ENUM(SpaceRecordKind, CONVERSATION, MESSAGE_EVENT, TASK, MEMORY, ATTACHMENT, TOOL_RESULT,
                    PRIVATE_CONVERSATION, CONVERSATION_METADATA, DEVICE_LABEL, INVITATION, CONVERSATION_SUMMARY, NOTE,
                    PUSH_TOKEN, HOME, SUGGESTED_UPDATE, SHARED_CHANGE, AGENT_NAME, CONVERSATION_ORIGIN,
                    CONVERSATION_READ_STATE, ACTION_PROPOSAL)

// The wire code; only its low 8 bits are written.
constexpr std::int32_t wireValue(SpaceRecordKind kind) { return static_cast<std::int32_t>(kind); }

// The kind of a wire code, absent for a code no kind has.
constexpr std::optional<SpaceRecordKind> spaceRecordKindFromWire(std::int32_t wire) {
  if (wire < 1 || wire > 20) return std::nullopt;
  return static_cast<SpaceRecordKind>(wire);
}

}  // namespace vorla::encryption
